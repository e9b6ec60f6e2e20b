// A connection of a benchmark's own to the X display of the environment:
// the raw requests the baselines time, and the set-up of the desktop (root
// background, pointer) that the measured steps read.
#pragma once
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>

class RawConnection {
  public:
    RawConnection() : connection_(xcb_connect(nullptr, &screenNumber_)) {}
    ~RawConnection() { xcb_disconnect(connection_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Usable() const { return !xcb_connection_has_error(connection_) && Screen(); }

    const xcb_screen_t* Screen() const {
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int n = screenNumber_; n > 0 && screens.rem > 0; --n)
            xcb_screen_next(&screens);
        return screens.rem > 0 ? screens.data : nullptr;
    }

    // The top-left corner of a width x height rectangle centred on the screen.
    int CentredLeft(int width) const { return Screen()->width_in_pixels / 2 - width / 2; }
    int CentredTop(int height) const { return Screen()->height_in_pixels / 2 - height / 2; }

    bool GetImage(int left, int top, int width, int height) {
        xcb_get_image_reply_t* reply =
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                              Screen()->root, std::int16_t(left), std::int16_t(top),
                                              std::uint16_t(width), std::uint16_t(height), ~0u),
                                nullptr);
        benchmark::DoNotOptimize(reply);
        const bool read = reply != nullptr;
        std::free(reply);
        return read;
    }

    bool QueryPointer() {
        xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(
            connection_, xcb_query_pointer(connection_, Screen()->root), nullptr);
        benchmark::DoNotOptimize(reply);
        const bool read = reply != nullptr;
        std::free(reply);
        return read;
    }

    bool WarpPointer(int x, int y) {
        xcb_warp_pointer(connection_, XCB_NONE, Screen()->root, 0, 0, 0, 0, std::int16_t(x),
                         std::int16_t(y));
        return Sync();
    }

    // Tiles the root window's background with square cells of four pixel
    // values (top left, top right, bottom left, bottom right), the tile's
    // origin at the screen's, and shows it at once.
    bool TileRoot(const std::array<std::uint32_t, 4>& values, int cell) {
        const xcb_screen_t* screen = Screen();
        const xcb_pixmap_t tile = xcb_generate_id(connection_);
        xcb_create_pixmap(connection_, screen->root_depth, tile, screen->root,
                          std::uint16_t(2 * cell), std::uint16_t(2 * cell));
        const xcb_gcontext_t gc = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc, tile, 0, nullptr);
        for (int quarter = 0; quarter < 4; ++quarter) {
            xcb_change_gc(connection_, gc, XCB_GC_FOREGROUND, &values[std::size_t(quarter)]);
            const xcb_rectangle_t rect{std::int16_t(quarter % 2 * cell),
                                       std::int16_t(quarter / 2 * cell), std::uint16_t(cell),
                                       std::uint16_t(cell)};
            xcb_poly_fill_rectangle(connection_, tile, gc, 1, &rect);
        }
        xcb_change_window_attributes(connection_, screen->root, XCB_CW_BACK_PIXMAP, &tile);
        xcb_clear_area(connection_, 0, screen->root, 0, 0, 0, 0);
        xcb_free_gc(connection_, gc);
        xcb_free_pixmap(connection_, tile);
        return Sync();
    }

  private:
    // A round trip: every request sent before it has been carried out.
    bool Sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        return !xcb_connection_has_error(connection_);
    }

    int screenNumber_ = 0;
    xcb_connection_t* connection_;
};

// Times the raw read of the width x height rectangle centred on the screen.
inline void TimeRawGetImage(benchmark::State& state, int width, int height) {
    RawConnection raw;
    if (!raw.Usable()) {
        state.SkipWithError("no X display");
        return;
    }
    const int left = raw.CentredLeft(width);
    const int top = raw.CentredTop(height);
    for (auto _ : state) {
        if (!raw.GetImage(left, top, width, height)) {
            state.SkipWithError("xcb_get_image failed");
            break;
        }
    }
}
