// Drives the pointer and the keyboard of a compositor for the end-to-end
// tests, as a person would: a virtual pointer and a virtual keyboard on
// wlroots, KWin's fake input on KWin. Reads one command a line from
// standard input and answers "ok" once the compositor has handled it:
//   move X Y          move to desktop position (X, Y), logical, to 1/256 pixel
//   press | release   the left button
//   key CODE down|up  a key by its evdev code
//   desktop W H       the desktop's logical size is now W x H (an output came)
// Usage: wl-drive DESKTOP_WIDTH DESKTOP_HEIGHT (the desktop's logical size)
#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kLeftButton = 0x110;
// wlroots turns a virtual pointer's fraction of the desktop back into a
// position in floating point, which may fall a hair short of it (101 comes
// back as 100.99999999999999), and libwayland 1.23 truncates the positions
// that clients get to 1/256 pixel where 1.21 rounded them: a whole step
// back, onto the pixel before at a pixel's edge. The pointer is aimed one of
// these subpixels past the position instead, which every client sees as the
// position itself.
constexpr int kSubpixels = 65536;
// Must stay an array: SendKeymap takes its length with sizeof, which also counts the terminating
// NUL.
constexpr char kKeymap[] = "xkb_keymap {\n"
                           "  xkb_keycodes { include \"evdev+aliases(qwerty)\" };\n"
                           "  xkb_types { include \"complete\" };\n"
                           "  xkb_compat { include \"complete\" };\n"
                           "  xkb_symbols { include \"pc+us+inet(evdev)\" };\n"
                           "};\n";

// What the registry offered. A member stays null when the compositor doesn't advertise that
// interface, and MakeInput picks the kind of input by these nulls.
struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    org_kde_kwin_fake_input* fakeInput = nullptr;
};

// KWin's fake input of version 4 moves the pointer to absolute positions
// and presses keys.
constexpr std::uint32_t kFakeInputVersion = 4;

// Runs once for each advertised global, while main waits in its first roundtrip. Binding a version
// higher than the advertised one is a protocol error that ends the connection, so fake input is
// bound only where its version reaches kFakeInputVersion; the others need just version 1.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
    auto* globals = static_cast<Globals*>(data);
    // A std::string makes the comparisons below compare text instead of pointers.
    const std::string which = interface;
    // The first seat advertised wins; later ones are ignored.
    if (which == wl_seat_interface.name && !globals->seat)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (which == zwlr_virtual_pointer_manager_v1_interface.name)
        globals->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (which == zwp_virtual_keyboard_manager_v1_interface.name)
        globals->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (which == org_kde_kwin_fake_input_interface.name && version >= kFakeInputVersion)
        globals->fakeInput = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
            registry, name, &org_kde_kwin_fake_input_interface, kFakeInputVersion));
}

void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// Event timestamp in milliseconds from the monotonic clock: 12 s and 345678901 ns give 12345. The
// cast keeps the low 32 bits, so the value wraps after about 49.7 days.
std::uint32_t Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// The pointer and keyboard that the commands drive.
class Input {
  public:
    virtual ~Input() = default;
    virtual void Move(double x, double y) = 0;
    virtual void Button(bool pressed) = 0;
    virtual void Key(std::uint32_t code, bool pressed) = 0;
    virtual void SetDesktop(std::uint32_t width, std::uint32_t height) = 0;
};

// wlroots' virtual pointer, whose absolute positions are fractions of the
// desktop's size, and virtual keyboard.
class WlrootsInput final : public Input {
  public:
    // Needs the seat and both managers non-null, which MakeInput checks first. The keyboard isn't
    // usable yet: SendKeymap has to follow.
    WlrootsInput(const Globals& globals, std::uint32_t desktopWidth, std::uint32_t desktopHeight)
        : width_(desktopWidth * kSubpixels), height_(desktopHeight * kSubpixels),
          pointer_(zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers,
                                                                          globals.seat)),
          keyboard_(zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.keyboards,
                                                                            globals.seat)) {}
    // Sends requests, so the display must still be connected.
    ~WlrootsInput() override {
        zwp_virtual_keyboard_v1_destroy(keyboard_);
        zwlr_virtual_pointer_v1_destroy(pointer_);
    }
    // Hands the compositor the keymap through a file in memory. Must succeed before the first Key,
    // since the protocol makes a key without a keymap an error.
    bool SendKeymap() {
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        const std::size_t size = sizeof kKeymap;
        if (fd < 0 || write(fd, kKeymap, size) != ssize_t(size))
            return false;
        zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       std::uint32_t(size));
        // libwayland duplicates the descriptor when it queues the request, so ours can go before
        // anything is sent.
        close(fd);
        return true;
    }

    void Move(double x, double y) override {
        zwlr_virtual_pointer_v1_motion_absolute(
            pointer_, Now(), std::uint32_t(std::lround(x * kSubpixels) + 1),
            std::uint32_t(std::lround(y * kSubpixels) + 1), width_, height_);
        zwlr_virtual_pointer_v1_frame(pointer_);
    }
    void Button(bool pressed) override {
        zwlr_virtual_pointer_v1_button(pointer_, Now(), kLeftButton,
                                       pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                               : WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer_);
    }
    void Key(std::uint32_t code, bool pressed) override {
        zwp_virtual_keyboard_v1_key(keyboard_, Now(), code,
                                    pressed ? WL_KEYBOARD_KEY_STATE_PRESSED
                                            : WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    void SetDesktop(std::uint32_t width, std::uint32_t height) override {
        width_ = width * kSubpixels;
        height_ = height * kSubpixels;
    }

  private:
    std::uint32_t width_;
    std::uint32_t height_;
    zwlr_virtual_pointer_v1* pointer_;
    zwp_virtual_keyboard_v1* keyboard_;
};

// KWin's fake input, which takes desktop positions and the compositor's own
// keymap.
class KWinInput final : public Input {
  public:
    explicit KWinInput(org_kde_kwin_fake_input* input) : input_(input) {
        org_kde_kwin_fake_input_authenticate(input_, "wl-drive", "end-to-end tests");
    }
    void Move(double x, double y) override {
        org_kde_kwin_fake_input_pointer_motion_absolute(input_, wl_fixed_from_double(x),
                                                        wl_fixed_from_double(y));
    }
    void Button(bool pressed) override {
        org_kde_kwin_fake_input_button(input_, kLeftButton,
                                       pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                               : WL_POINTER_BUTTON_STATE_RELEASED);
    }
    void Key(std::uint32_t code, bool pressed) override {
        org_kde_kwin_fake_input_keyboard_key(
            input_, code, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    // Its positions do not depend on the desktop's size.
    void SetDesktop(std::uint32_t, std::uint32_t) override {}

  private:
    org_kde_kwin_fake_input* input_;
};

// Prefers the wlroots protocols, which need the seat and both managers together. When the keymap
// can't be sent the result is null, with no fallback to fake input.
std::unique_ptr<Input> MakeInput(const Globals& globals, std::uint32_t desktopWidth,
                                 std::uint32_t desktopHeight) {
    if (globals.seat && globals.pointers && globals.keyboards) {
        auto input = std::make_unique<WlrootsInput>(globals, desktopWidth, desktopHeight);
        return input->SendKeymap() ? std::move(input) : nullptr;
    }
    if (globals.fakeInput)
        return std::make_unique<KWinInput>(globals.fakeInput);
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: wl-drive DESKTOP_WIDTH DESKTOP_HEIGHT\n";
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::cerr << "no Wayland display\n";
        return 1;
    }
    Globals globals;
    wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    std::unique_ptr<Input> input =
        MakeInput(globals, std::uint32_t(std::stoul(argv[1])), std::uint32_t(std::stoul(argv[2])));
    if (!input) {
        std::cerr << "the compositor offers no virtual pointer and keyboard, nor fake input\n";
        return 1;
    }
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
            input->Move(x, y);
        } else if (command == "press" || command == "release") {
            input->Button(command == "press");
        } else if (command == "key") {
            std::uint32_t code = 0;
            std::string state;
            words >> code >> state;
            input->Key(code, state == "down");
        } else if (command == "desktop") {
            std::uint32_t width = 0, height = 0;
            words >> width >> height;
            input->SetDesktop(width, height);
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
    input.reset();
    wl_display_disconnect(display);
    return 0;
}
