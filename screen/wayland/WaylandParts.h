#pragma once
// The parts of the Wayland channel that its two ways of capturing share:
// outputs and shared-memory buffers. Private to screen/wayland.
#include "screen/wayland/WaylandChannel.h"

#include "ext-image-capture-source-v1-client-protocol.h"
#include "ext-image-copy-capture-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

inline constexpr char kRefused[] = "The desktop refused to copy the screen.";
inline constexpr char kBroken[] = "The connection to the desktop broke.";

// Shared-memory formats name a little-endian 32-bit word from its high bits
// down: the bytes of the 8-bit ones lie in memory the other way round, while
// the 10-bit ones are words as PixelOrder names them.
inline PixelOrder OrderOf(std::uint32_t format) {
    switch (format) {
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
        return PixelOrder::RGBx;
    case WL_SHM_FORMAT_XRGB2101010:
    case WL_SHM_FORMAT_ARGB2101010:
        return PixelOrder::xRGB210LE;
    case WL_SHM_FORMAT_XBGR2101010:
    case WL_SHM_FORMAT_ABGR2101010:
        return PixelOrder::xBGR210LE;
    default:
        return PixelOrder::BGRx;
    }
}

// How much a capture wants a shared-memory format: 8-bit ones, whose every
// bit a frame keeps, before 10-bit ones; 0 for one it cannot read.
inline int Preference(std::uint32_t format) {
    switch (format) {
    case WL_SHM_FORMAT_XRGB8888:
    case WL_SHM_FORMAT_ARGB8888:
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
        return 2;
    case WL_SHM_FORMAT_XRGB2101010:
    case WL_SHM_FORMAT_ARGB2101010:
    case WL_SHM_FORMAT_XBGR2101010:
    case WL_SHM_FORMAT_ABGR2101010:
        return 1;
    default:
        return 0;
    }
}

inline bool Readable(std::uint32_t format) {
    return Preference(format) > 0;
}

struct WaylandChannel::Output {
    WaylandChannel* channel = nullptr;
    std::uint32_t name = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    DesktopRect logical;
    bool hasLogical = false;
    int pixelWidth = 0;
    int pixelHeight = 0;
    int transform = WL_OUTPUT_TRANSFORM_NORMAL;
    int scale = 1;
    // Its ext-image-copy-capture session and the pointer over it, where the
    // compositor offers them.
    std::unique_ptr<Session> session;
    std::unique_ptr<CursorWatch> cursor;

    // Out of line, where the session's parts are complete.
    Output();
    ~Output();

    OutputTransform Transform() const { return OutputTransform(transform & 7); }

    // The compositor has told its mode and, where it offers xdg-output, its
    // logical place, which follows the first `done`.
    bool Complete() const { return pixelWidth > 0 && pixelHeight > 0 && (hasLogical || !xdg); }

    // Without xdg-output, the logical size is the physical one divided by
    // the integer scale.
    OutputLayout Layout() const {
        const DesktopRect shown = BufferSizeOf(Transform(), pixelWidth, pixelHeight);
        DesktopRect place = logical;
        if (!hasLogical)
            place = {logical.left, logical.top, shown.width / scale, shown.height / scale};
        return {place, shown.width, shown.height,
                ScaleOfOutput(shown.width, shown.height, place.width, place.height)};
    }

    static void Geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t,
                         std::int32_t, std::int32_t, const char*, const char*,
                         std::int32_t transform) {
        auto* self = static_cast<Output*>(data);
        self->transform = transform;
        if (!self->hasLogical) {
            self->logical.left = x;
            self->logical.top = y;
        }
    }
    static void Mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                     std::int32_t height, std::int32_t) {
        auto* self = static_cast<Output*>(data);
        if (flags & WL_OUTPUT_MODE_CURRENT) {
            self->pixelWidth = width;
            self->pixelHeight = height;
        }
    }
    // Each `done` ends a set of changes, of the output's own events or of
    // its xdg-output's.
    void Settled() const {
        if (Complete())
            channel->TellOutputsChanged();
    }
    static void Done(void* data, wl_output*) { static_cast<Output*>(data)->Settled(); }
    static void Scale(void* data, wl_output*, std::int32_t factor) {
        static_cast<Output*>(data)->scale = std::max(factor, 1);
    }
    static void Name(void*, wl_output*, const char*) {}
    static void Description(void*, wl_output*, const char*) {}
    static constexpr wl_output_listener kListener = {Geometry, Mode, Done, Scale, Name, Description};

    static void LogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        auto* self = static_cast<Output*>(data);
        self->logical.left = x;
        self->logical.top = y;
        self->hasLogical = true;
    }
    static void LogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
        auto* self = static_cast<Output*>(data);
        self->logical.width = width;
        self->logical.height = height;
        self->hasLogical = true;
    }
    static void XdgDone(void* data, zxdg_output_v1*) { static_cast<Output*>(data)->Settled(); }
    static void XdgName(void*, zxdg_output_v1*, const char*) {}
    static void XdgDescription(void*, zxdg_output_v1*, const char*) {}
    static constexpr zxdg_output_v1_listener kXdgListener = {LogicalPosition, LogicalSize, XdgDone,
                                                             XdgName, XdgDescription};

    void WatchLogical(zxdg_output_manager_v1* manager) {
        if (!manager || xdg)
            return;
        xdg = zxdg_output_manager_v1_get_xdg_output(manager, output);
        zxdg_output_v1_add_listener(xdg, &kXdgListener, this);
    }
};

struct WaylandChannel::Buffer {
    wl_buffer* buffer = nullptr;
    void* data = MAP_FAILED;
    std::size_t size = 0;
    std::uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool busy = false;

    ~Buffer() {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (data != MAP_FAILED)
            munmap(data, size);
    }

    bool Create(wl_shm* shm) {
        size = std::size_t(stride) * std::size_t(height);
        const int fd = memfd_create("veltro-frame", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        if (ftruncate(fd, off_t(size)) == 0)
            data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data != MAP_FAILED) {
            wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(size));
            buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
            wl_shm_pool_destroy(pool);
        }
        close(fd);
        return buffer != nullptr;
    }

    // The pixels of `rect` of output `output`, which shows `shown` physical
    // pixels, that the buffer holds, where the buffer holds the part of the
    // output's own buffer at `corner`, which the transform turns to show the
    // desktop.
    Frame Extract(int output, DesktopRect shown, OutputTransform transform, DesktopRect corner,
                  DesktopRect rect, std::uint64_t serial, bool yInverted) const {
        Frame frame;
        frame.output = output;
        frame.serial = serial;
        ExtractFrame({static_cast<const std::uint8_t*>(data), stride, OrderOf(format),
                      {corner.left, corner.top, width, height}, yInverted},
                     transform, shown.width, shown.height, rect, frame);
        return frame;
    }
};

