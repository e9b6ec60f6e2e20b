// The floor of a live drag: a bare xcb client that does only the work a
// sample cannot avoid, once per motion event of a drag that starts with a
// press in its window. "zoom" reads the 105 x 73 rectangle around the
// pointer and shows it in its window; "pixel" reads the pixel under it.
// It prints its window's id once the window is mapped, then serves events
// until its connection closes.
// Usage: live_drag_floor zoom|pixel LEFT TOP
#include "screen/ScreenClip.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kZoomWidth = 105;
constexpr int kZoomHeight = 73;

struct Floor {
    xcb_connection_t* connection = nullptr;
    const xcb_screen_t* screen = nullptr;
    xcb_window_t window = XCB_NONE;
    xcb_gcontext_t gc = XCB_NONE;
    bool shows = false;
    int width = 1;
    int height = 1;

    // Reads the rectangle centred on (x, y) and, for the zoom, shows it.
    void Sample(int x, int y) const {
        const VisiblePart part = ClipToScreen(x - width / 2, y - height / 2, width, height,
                                              screen->width_in_pixels, screen->height_in_pixels);
        if (part.Empty())
            return;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                          std::int16_t(part.screenLeft), std::int16_t(part.screenTop),
                          std::uint16_t(part.width), std::uint16_t(part.height), ~0u),
            nullptr);
        if (reply && shows) {
            xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc,
                          std::uint16_t(part.width), std::uint16_t(part.height),
                          std::int16_t(part.imageLeft), std::int16_t(part.imageTop), 0,
                          screen->root_depth, std::uint32_t(xcb_get_image_data_length(reply)),
                          xcb_get_image_data(reply));
            xcb_flush(connection);
        }
        std::free(reply);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "zoom") != 0 && std::strcmp(argv[1], "pixel") != 0)) {
        std::fprintf(stderr, "usage: %s zoom|pixel LEFT TOP\n", argv[0]);
        return 2;
    }
    Floor floor;
    floor.shows = std::strcmp(argv[1], "zoom") == 0;
    if (floor.shows) {
        floor.width = kZoomWidth;
        floor.height = kZoomHeight;
    }
    int screenNumber = 0;
    floor.connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(floor.connection)) {
        std::fprintf(stderr, "%s: no X display\n", argv[0]);
        return 1;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(floor.connection));
    for (; screenNumber > 0 && screens.rem > 0; --screenNumber)
        xcb_screen_next(&screens);
    floor.screen = screens.data;

    // Override-redirect: placed where asked, whatever manages the desktop.
    floor.window = xcb_generate_id(floor.connection);
    const std::uint32_t values[] = {floor.screen->black_pixel, 1,
                                    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                        XCB_EVENT_MASK_POINTER_MOTION};
    xcb_create_window(floor.connection, XCB_COPY_FROM_PARENT, floor.window, floor.screen->root,
                      std::int16_t(std::atoi(argv[2])), std::int16_t(std::atoi(argv[3])),
                      kZoomWidth, kZoomHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      floor.screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    floor.gc = xcb_generate_id(floor.connection);
    xcb_create_gc(floor.connection, floor.gc, floor.window, 0, nullptr);
    xcb_map_window(floor.connection, floor.window);
    std::free(xcb_get_input_focus_reply(floor.connection, xcb_get_input_focus(floor.connection),
                                        nullptr));
    std::printf("%u\n", floor.window);
    std::fflush(stdout);

    while (xcb_generic_event_t* event = xcb_wait_for_event(floor.connection)) {
        if ((event->response_type & 0x7F) == XCB_MOTION_NOTIFY) {
            const auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
            floor.Sample(motion->root_x, motion->root_y);
        }
        std::free(event);
    }
    xcb_disconnect(floor.connection);
    return 0;
}
