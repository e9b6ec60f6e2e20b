// Drives the pointer and the keyboard of a wlroots compositor for the
// end-to-end tests, as a person would: a virtual pointer and a virtual
// keyboard. Reads one command a line from standard input and answers "ok"
// once the compositor has handled it:
//   move X Y          move to desktop position (X, Y), logical, quarter pixels
//   press | release   the left button
//   key CODE down|up  a key by its evdev code
// Usage: wl-drive DESKTOP_WIDTH DESKTOP_HEIGHT (the desktop's logical size)
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kLeftButton = 0x110;
constexpr int kSubpixels = 4;
constexpr char kKeymap[] = "xkb_keymap {\n"
                           "  xkb_keycodes { include \"evdev+aliases(qwerty)\" };\n"
                           "  xkb_types { include \"complete\" };\n"
                           "  xkb_compat { include \"complete\" };\n"
                           "  xkb_symbols { include \"pc+us+inet(evdev)\" };\n"
                           "};\n";

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    const std::string which = interface;
    if (which == wl_seat_interface.name && !globals->seat)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (which == zwlr_virtual_pointer_manager_v1_interface.name)
        globals->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (which == zwp_virtual_keyboard_manager_v1_interface.name)
        globals->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

bool SendKeymap(zwp_virtual_keyboard_v1* keyboard) {
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    const std::size_t size = sizeof kKeymap;
    if (fd < 0 || write(fd, kKeymap, size) != ssize_t(size))
        return false;
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   std::uint32_t(size));
    close(fd);
    return true;
}

std::uint32_t Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: wl-drive DESKTOP_WIDTH DESKTOP_HEIGHT\n";
        return 2;
    }
    const std::uint32_t width = std::uint32_t(std::stoul(argv[1])) * kSubpixels;
    const std::uint32_t height = std::uint32_t(std::stoul(argv[2])) * kSubpixels;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::cerr << "no Wayland display\n";
        return 1;
    }
    Globals globals;
    wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.seat || !globals.pointers || !globals.keyboards) {
        std::cerr << "the compositor offers no virtual pointer or keyboard\n";
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);
    zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.keyboards, globals.seat);
    if (!SendKeymap(keyboard))
        return 1;
    wl_display_roundtrip(display);
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "move") {
            double x = 0, y = 0;
            words >> x >> y;
            zwlr_virtual_pointer_v1_motion_absolute(
                pointer, Now(), std::uint32_t(std::lround(x * kSubpixels)),
                std::uint32_t(std::lround(y * kSubpixels)), width, height);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command == "press" || command == "release") {
            zwlr_virtual_pointer_v1_button(pointer, Now(), kLeftButton,
                                           command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                              : WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command == "key") {
            std::uint32_t code = 0;
            std::string state;
            words >> code >> state;
            zwp_virtual_keyboard_v1_key(keyboard, Now(), code,
                                        state == "down" ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                        : WL_KEYBOARD_KEY_STATE_RELEASED);
        } else {
            std::cout << "unknown command" << std::endl;
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            std::cout << "broken" << std::endl;
            return 1;
        }
        std::cout << "ok" << std::endl;
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_disconnect(display);
    return 0;
}
