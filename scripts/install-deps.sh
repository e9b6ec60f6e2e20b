#!/usr/bin/env bash
# Installs the Debian packages a task needs; does nothing when all are present.
# Usage: install-deps.sh build|package|gtest|test|bench|fuzz|helpcheck|root ...
set -euo pipefail

# The packages whose names differ between releases, chosen by the release this
# machine runs. KDE's screen chooser needs QML modules that Debian does not pull
# in (Qt 5's on Debian 12, Qt 6's from Debian 13 on), some of them only in
# plasma-workspace. Releases after 13 take 13's names.
release=$(. /etc/os-release && echo "${VERSION_ID:-}")
case "$release" in
12) kde_chooser="qtwayland5 qml-module-org-kde-kirigami2 qml-module-qtquick-controls2
        qml-module-qtquick-layouts qml-module-qtgraphicaleffects
        qml-module-org-kde-kquickcontrolsaddons qml-module-org-kde-pipewire plasma-workspace" ;;
*) kde_chooser="qml6-module-org-kde-kirigami qml6-module-qtquick-controls
        qml6-module-qtquick-layouts qml6-module-qtquick-templates qml6-module-qtquick-window
        qml6-module-qtqml-workerscript qml6-module-qt5compat-graphicaleffects
        qml6-module-org-kde-kquickcontrolsaddons qml6-module-org-kde-pipewire plasma-workspace" ;;
esac

packages_for() {
    case "$1" in
    build) echo cmake ninja-build g++ make pkg-config qt6-base-dev libxcb1-dev libxcb-randr0-dev \
        libxcb-xinput-dev libxcb-xfixes0-dev qt6-qpa-plugins adwaita-icon-theme \
        libwayland-dev libwayland-bin wayland-protocols qt6-wayland ;;
    package) echo dpkg-dev file appstream ;;
    gtest) echo libgtest-dev ;;
    test) echo $(packages_for gtest) xvfb xauth xdotool xclip x11-xserver-utils x11-utils fonts-dejavu-core \
        desktop-file-utils chromium openbox xfwm4 xfconf dbus-daemon sway swaybg grim xwayland \
        weston adwaita-icon-theme lintian appstream man-db $(packages_for package) ;;
    bench) echo libbenchmark-dev libxcb-xtest0-dev xvfb xauth x11-xserver-utils fonts-dejavu-core \
        sway swaybg grim ;;
    fuzz) echo clang libclang-rt-dev ;;
    helpcheck) echo chromium ;;
    root) echo mmdebstrap git ;;
    *) echo "unknown package set: $1" >&2; return 1 ;;
    esac
}

# Screen sampling through the desktop portal on Wayland: PipeWire and Qt's
# D-Bus module to build, and KWin's fake-input protocol for the test client
# that drives KWin; for the tests and benchmarks a private session bus,
# PipeWire with its session manager, and headless mutter with a native
# Wayland client; for the end-to-end tests the desktop portal with the
# backends of GNOME, of wlroots desktops and of KDE Plasma on KWin.
portal_packages_for() {
    case "$1" in
    build) echo libpipewire-0.3-dev plasma-wayland-protocols ;;
    test) echo dbus-daemon dbus-session-bus-common pipewire-bin wireplumber mutter \
        libgl1-mesa-dri qt6-wayland xdg-desktop-portal xdg-desktop-portal-gnome \
        xdg-desktop-portal-gtk xdg-desktop-portal-wlr xdg-desktop-portal-kde kwin-wayland \
        $kde_chooser ;;
    bench) echo dbus-daemon dbus-session-bus-common pipewire-bin wireplumber ;;
    esac
}

wanted=()
for set in "$@"; do
    for p in $(packages_for "$set") $(portal_packages_for "$set"); do wanted+=("$p"); done
done

missing=()
for p in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
