// Shows a window titled TITLE whose every pixel differs from its
// neighbours, for the end-to-end tests to sample, and hides the pointer over
// it, or with "arrow" shows the cursor theme's arrow there as an ordinary
// program does. The buffer of PIXEL_WIDTH x PIXEL_HEIGHT is shown WIDTH x
// HEIGHT logical pixels large, so that on a scaled output each physical
// pixel can show a pixel of its own. With "translucent" the pattern lets
// the desktop show through: blended by the compositor, its colours have more
// bits than the pattern's on an output that keeps more. Prints "shown" once
// the compositor has the first frame; runs until killed.
// Usage: wl-pattern TITLE WIDTH HEIGHT PIXEL_WIDTH PIXEL_HEIGHT [arrow|translucent]
#include "tests/e2e/wayland/Pattern.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>
#include <wayland-cursor.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Window {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wp_viewporter* viewporter = nullptr;
    wl_surface* surface = nullptr;
    wl_buffer* buffer = nullptr;
    bool configured = false;
    // The arrow's picture and surface, when the pointer shows over the window.
    wl_cursor_image* arrow = nullptr;
    wl_surface* arrowSurface = nullptr;
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    auto* window = static_cast<Window*>(data);
    const std::string which = interface;
    if (which == wl_compositor_interface.name)
        window->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (which == wl_shm_interface.name)
        window->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (which == wl_seat_interface.name && !window->seat)
        window->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (which == xdg_wm_base_interface.name)
        window->wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (which == wp_viewporter_interface.name)
        window->viewporter = static_cast<wp_viewporter*>(
            wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

void Ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {Ping};

void Configure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto* window = static_cast<Window*>(data);
    xdg_surface_ack_configure(surface, serial);
    wl_surface_attach(window->surface, window->buffer, 0, 0);
    wl_surface_damage(window->surface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(window->surface);
    window->configured = true;
}
const xdg_surface_listener kSurfaceListener = {Configure};

void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void ToplevelClose(void*, xdg_toplevel*) {}
// Bound at version 1: the later events never come.
const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, nullptr, nullptr};

// No cursor image over the pattern, so that no capture shows one, unless
// the window shows the arrow.
void Enter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface*, wl_fixed_t,
           wl_fixed_t) {
    const auto* window = static_cast<const Window*>(data);
    if (!window->arrow) {
        wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
        return;
    }
    wl_pointer_set_cursor(pointer, serial, window->arrowSurface,
                          std::int32_t(window->arrow->hotspot_x),
                          std::int32_t(window->arrow->hotspot_y));
}
void Leave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void Motion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void Button(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void Axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
const wl_pointer_listener kPointerListener = {Enter,   Leave,   Motion,  Button, Axis,
                                              nullptr, nullptr, nullptr, nullptr, nullptr};

// A seat gets its pointer when a pointer device appears.
void Capabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    static wl_pointer* pointer = nullptr;
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !pointer) {
        pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(pointer, &kPointerListener, data);
    }
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {Capabilities, SeatName};

// Premultiplied, as wl_shm's ARGB8888 is.
std::uint32_t Translucent(std::uint32_t pixel) {
    constexpr std::uint32_t kAlpha = 0xA0;
    const auto channel = [&](int shift) { return ((pixel >> shift & 0xFF) * kAlpha + 127) / 255; };
    return kAlpha << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

wl_buffer* PatternBuffer(wl_shm* shm, int width, int height, bool translucent) {
    const int stride = width * 4;
    const std::size_t size = std::size_t(stride) * std::size_t(height);
    const int fd = memfd_create("pattern", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0)
        return nullptr;
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED)
        return nullptr;
    auto* pixels = static_cast<std::uint32_t*>(data);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y * width + x] =
                translucent ? Translucent(PatternPixel(x, y)) : PatternPixel(x, y);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(size));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride,
                                  translucent ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

// The theme's arrow (XCURSOR_THEME, 24 pixels) on a surface of its own.
bool LoadArrow(Window& window) {
    wl_cursor_theme* theme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), 24, window.shm);
    wl_cursor* arrow = theme ? wl_cursor_theme_get_cursor(theme, "left_ptr") : nullptr;
    if (!arrow || arrow->image_count == 0)
        return false;
    window.arrow = arrow->images[0];
    window.arrowSurface = wl_compositor_create_surface(window.compositor);
    wl_surface_attach(window.arrowSurface, wl_cursor_image_get_buffer(window.arrow), 0, 0);
    wl_surface_damage(window.arrowSurface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(window.arrowSurface);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool showsArrow = argc == 7 && std::string(argv[6]) == "arrow";
    const bool translucent = argc == 7 && std::string(argv[6]) == "translucent";
    if (argc != 6 && !showsArrow && !translucent) {
        std::cerr << "usage: wl-pattern TITLE WIDTH HEIGHT PIXEL_WIDTH PIXEL_HEIGHT "
                     "[arrow|translucent]\n";
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    Window window;
    wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, &window);
    wl_display_roundtrip(display);
    if (!window.compositor || !window.shm || !window.wmBase || !window.viewporter)
        return 1;
    if (showsArrow && !LoadArrow(window))
        return 1;
    xdg_wm_base_add_listener(window.wmBase, &kWmBaseListener, nullptr);
    if (window.seat)
        wl_seat_add_listener(window.seat, &kSeatListener, &window);
    window.buffer = PatternBuffer(window.shm, std::stoi(argv[4]), std::stoi(argv[5]), translucent);
    if (!window.buffer)
        return 1;
    window.surface = wl_compositor_create_surface(window.compositor);
    wp_viewport* viewport = wp_viewporter_get_viewport(window.viewporter, window.surface);
    wp_viewport_set_destination(viewport, std::stoi(argv[2]), std::stoi(argv[3]));
    xdg_surface* surface = xdg_wm_base_get_xdg_surface(window.wmBase, window.surface);
    xdg_surface_add_listener(surface, &kSurfaceListener, &window);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(surface);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, nullptr);
    xdg_toplevel_set_title(toplevel, argv[1]);
    wl_surface_commit(window.surface);
    while (!window.configured && wl_display_dispatch(display) >= 0) {
    }
    wl_display_roundtrip(display);
    std::cout << "shown" << std::endl;
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
