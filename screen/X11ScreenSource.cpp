#include "screen/X11ScreenSource.h"

#include "screen/ScreenClip.h"
#include "screen/XcbOwned.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>
#include <utility>

namespace {

template <typename T> using Owned = XcbOwned<T>;

// Where one colour channel sits in a pixel value, read from a visual's mask.
struct Channel {
    int shift = 0;
    int bits = 0;

    static std::optional<Channel> FromMask(std::uint32_t mask) {
        if (mask == 0)
            return std::nullopt;
        Channel channel;
        while (!((mask >> channel.shift) & 1u))
            ++channel.shift;
        while (channel.shift + channel.bits < 32 && ((mask >> (channel.shift + channel.bits)) & 1u))
            ++channel.bits;
        const bool contiguous =
            (std::uint64_t(mask) >> channel.shift) == (1ull << channel.bits) - 1;
        if (!contiguous || channel.bits > 16)
            return std::nullopt;
        return channel;
    }

    // The channel of `value` scaled to 0..255.
    std::uint32_t Level(std::uint32_t value) const {
        const std::uint32_t level = (value >> shift) & ((1u << bits) - 1);
        if (bits >= 8)
            return level >> (bits - 8);
        const std::uint32_t top = (1u << bits) - 1;
        return (level * 255 + top / 2) / top;
    }
};

// How the server lays out the pixels of a ZPixmap image of the root window.
struct PixelLayout {
    int bytesPerPixel = 4;
    bool msbFirst = false;
    Channel red;
    Channel green;
    Channel blue;

    // Bytes B, G, R, X: the layout of nearly every 24- and 32-bit screen,
    // which a straight row copy handles.
    bool IsXrgb8888() const {
        return bytesPerPixel == 4 && !msbFirst && red.shift == 16 && red.bits == 8 &&
               green.shift == 8 && green.bits == 8 && blue.shift == 0 && blue.bits == 8;
    }

    std::uint32_t Load(const std::uint8_t* bytes) const {
        std::uint32_t value = 0;
        for (int i = 0; i < bytesPerPixel; ++i) {
            const int byte = msbFirst ? i : bytesPerPixel - 1 - i;
            value = (value << 8) | bytes[byte];
        }
        return value;
    }

    std::uint32_t ImagePixel(std::uint32_t value) const {
        return 0xFF000000u | (red.Level(value) << 16) | (green.Level(value) << 8) |
               blue.Level(value);
    }
};

const xcb_screen_t* ScreenOf(const xcb_setup_t* setup, int number) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (; screens.rem > 0 && number > 0; --number)
        xcb_screen_next(&screens);
    return screens.rem > 0 ? screens.data : nullptr;
}

const xcb_visualtype_t* VisualOf(const xcb_screen_t* screen, xcb_visualid_t id) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == id)
                return visuals.data;
        }
    }
    return nullptr;
}

const xcb_format_t* FormatOf(const xcb_setup_t* setup, std::uint8_t depth) {
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
         xcb_format_next(&formats)) {
        if (formats.data->depth == depth)
            return formats.data;
    }
    return nullptr;
}

// Only true-colour screens hold their colours in the pixel values; any other
// visual would need its colour map, so its pixels are not read at all.
std::optional<PixelLayout> LayoutOf(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    const xcb_visualtype_t* visual = VisualOf(screen, screen->root_visual);
    const xcb_format_t* format = FormatOf(setup, screen->root_depth);
    if (!visual || !format || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
        return std::nullopt;
    const int bitsPerPixel = format->bits_per_pixel;
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return std::nullopt;
    const std::uint64_t masks =
        std::uint64_t(visual->red_mask) | visual->green_mask | visual->blue_mask;
    const auto red = Channel::FromMask(visual->red_mask);
    const auto green = Channel::FromMask(visual->green_mask);
    const auto blue = Channel::FromMask(visual->blue_mask);
    if (!red || !green || !blue || (masks >> bitsPerPixel) != 0)
        return std::nullopt;
    return PixelLayout{bitsPerPixel / 8, setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST, *red,
                       *green, *blue};
}

// The scanlines of an image reply, checked against the size requested.
struct ReplyRows {
    const std::uint8_t* bytes = nullptr;
    std::size_t stride = 0;

    static std::optional<ReplyRows> Of(const xcb_get_image_reply_t& reply, const VisiblePart& part,
                                       const PixelLayout& layout) {
        const int length = xcb_get_image_data_length(&reply);
        const std::size_t stride = std::size_t(length) / std::size_t(part.height);
        if (length <= 0 || stride < std::size_t(part.width) * std::size_t(layout.bytesPerPixel))
            return std::nullopt;
        return ReplyRows{xcb_get_image_data(&reply), stride};
    }

    const std::uint8_t* Row(int row) const { return bytes + std::size_t(row) * stride; }
};

void CopyXrgbRow(const std::uint8_t* from, std::uint32_t* to, int width) {
    for (int x = 0; x < width; ++x, from += 4)
        to[x] = 0xFF000000u | std::uint32_t(from[0]) | (std::uint32_t(from[1]) << 8) |
                (std::uint32_t(from[2]) << 16);
}

void CopyMaskedRow(const std::uint8_t* from, std::uint32_t* to, int width,
                   const PixelLayout& layout) {
    for (int x = 0; x < width; ++x, from += layout.bytesPerPixel)
        to[x] = layout.ImagePixel(layout.Load(from));
}

} // namespace

struct X11ScreenSource::Server {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    std::uint8_t depth = 0;
    int width = 0;
    int height = 0;
    std::optional<PixelLayout> layout;
    bool xwayland = false;

    explicit Server(xcb_connection_t* openConnection) : connection(openConnection) {}
    ~Server() { xcb_disconnect(connection); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    static std::unique_ptr<Server> Connect(const std::string& displayName) {
        int screenNumber = 0;
        auto server = std::make_unique<Server>(
            xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber));
        if (xcb_connection_has_error(server->connection))
            return nullptr;
        const xcb_setup_t* setup = xcb_get_setup(server->connection);
        const xcb_screen_t* screen = ScreenOf(setup, screenNumber);
        if (!screen)
            return nullptr;
        server->root = screen->root;
        server->depth = screen->root_depth;
        server->width = screen->width_in_pixels;
        server->height = screen->height_in_pixels;
        server->layout = LayoutOf(setup, screen);
        server->xwayland = server->HasExtension("XWAYLAND") || server->HasXwaylandOutputs();
        server->WatchRootSize();
        return server;
    }

    bool HasExtension(const std::string& name) const {
        const auto cookie = xcb_query_extension(connection, std::uint16_t(name.size()), name.c_str());
        const Owned<xcb_query_extension_reply_t> reply{
            xcb_query_extension_reply(connection, cookie, nullptr)};
        return reply && reply->present;
    }

    // Xwayland before 23.1 has no extension of its own, but names its
    // RandR outputs XWAYLAND0, XWAYLAND1, ...
    bool HasXwaylandOutputs() const {
        const Owned<xcb_randr_get_screen_resources_current_reply_t> resources{
            xcb_randr_get_screen_resources_current_reply(
                connection, xcb_randr_get_screen_resources_current(connection, root), nullptr)};
        if (!resources)
            return false;
        const xcb_randr_output_t* outputs =
            xcb_randr_get_screen_resources_current_outputs(resources.get());
        const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
        for (int i = 0; i < count; ++i) {
            const Owned<xcb_randr_get_output_info_reply_t> info{xcb_randr_get_output_info_reply(
                connection, xcb_randr_get_output_info(connection, outputs[i], XCB_CURRENT_TIME),
                nullptr)};
            if (!info)
                continue;
            const std::string_view name(
                reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                std::size_t(xcb_randr_get_output_info_name_length(info.get())));
            if (name.rfind("XWAYLAND", 0) == 0)
                return true;
        }
        return false;
    }

    // The root window changes size when the screen is reconfigured; its
    // ConfigureNotify events keep the clipping right without a request per call.
    void WatchRootSize() {
        const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &events);
    }

    // Takes in the events that xcb has queued while it read replies; reading
    // the socket for more would cost system calls on every operation, and
    // a change of size reaches the queue ahead of the reply that follows it.
    // False when the connection has broken.
    bool TakeQueuedEvents() {
        while (Owned<xcb_generic_event_t> event{xcb_poll_for_queued_event(connection)}) {
            if ((event->response_type & 0x7F) != XCB_CONFIGURE_NOTIFY)
                continue;
            const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event.get());
            if (configure->window == root) {
                width = configure->width;
                height = configure->height;
            }
        }
        return !xcb_connection_has_error(connection);
    }

    struct Read {
        VisiblePart part;
        Owned<xcb_get_image_reply_t> reply;
    };

    // Reads the part of the rectangle that lies on the screen. When the
    // reply brought news that the screen changed size, the rectangle is
    // clipped and read again.
    Read ReadVisible(int left, int top, int areaWidth, int areaHeight) {
        Read read;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int oldWidth = width;
            const int oldHeight = height;
            read.part = ClipToScreen(left, top, areaWidth, areaHeight, width, height);
            read.reply = read.part.Empty() ? nullptr : GetImage(read.part);
            TakeQueuedEvents();
            if (width == oldWidth && height == oldHeight)
                break;
        }
        return read;
    }

    Owned<xcb_get_image_reply_t> GetImage(const VisiblePart& part) const {
        const auto cookie =
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                          std::int16_t(part.screenLeft), std::int16_t(part.screenTop),
                          std::uint16_t(part.width), std::uint16_t(part.height), ~0u);
        xcb_generic_error_t* error = nullptr;
        Owned<xcb_get_image_reply_t> reply{xcb_get_image_reply(connection, cookie, &error)};
        std::free(error);
        if (!reply || reply->depth != depth)
            return nullptr;
        return reply;
    }
};

X11ScreenSource::X11ScreenSource(std::string displayName) : displayName_(std::move(displayName)) {}

X11ScreenSource::~X11ScreenSource() = default;

X11ScreenSource::Server* X11ScreenSource::Connected() {
    if (server_ && !server_->TakeQueuedEvents())
        server_.reset();
    if (!server_)
        server_ = Server::Connect(displayName_);
    return server_.get();
}

bool X11ScreenSource::IsXwayland() {
    const Server* server = Connected();
    return server && server->xwayland;
}

void X11ScreenSource::BeginDrag(const PointerEvent& press) {
    TrackPointer(press);
    unavailableReason_ = ProbeScreen();
}

// Qt hands on the root position divided by the scale and rounded to whole
// logical pixels, which names one physical pixel only at a scale of 1; at
// any other scale (602 at 1.5 arrives as 401, which 601 gives too) the
// position is asked of the server, unless the event came with its pixel.
void X11ScreenSource::TrackPointer(const PointerEvent& event) {
    if (event.physicalPixel)
        lastEvent_ = event.physicalPixel;
    else if (event.ratio == 1)
        lastEvent_ = PhysicalPixelOf(event);
    else
        lastEvent_.reset();
}

CaptureState X11ScreenSource::State() const {
    return unavailableReason_.empty() ? CaptureState::Ready : CaptureState::Unavailable;
}

std::string X11ScreenSource::UnavailableReason() const { return unavailableReason_; }

// One pixel read tells whether this server lets programs read its screen; a
// rootless Xwayland answers every read with an error, a rootful one with its
// own background instead of what the user sees.
std::string X11ScreenSource::ProbeScreen() {
    Server* server = Connected();
    if (!server)
        return "The X server cannot be reached.";
    if (server->xwayland)
        return "Xwayland does not show programs what is on the screen.";
    if (!server->layout)
        return "The X server's pixel format is not supported.";
    if (!server->ReadVisible(0, 0, 1, 1).reply)
        return "The X server does not let programs read the screen.";
    return {};
}

// Motion events at a scale of 1 hold the root position exactly, so only a
// sample that no such event prompted asks the server. A screen found
// unreadable at the press is not read during the drag: Xwayland may answer
// reads, with what the user does not see.
std::optional<ScreenPoint> X11ScreenSource::PointerPosition(PointerFrom from) {
    if (!unavailableReason_.empty())
        return std::nullopt;
    if (from == PointerFrom::LastEvent && lastEvent_)
        return lastEvent_;
    return QueryPointer();
}

std::optional<ScreenPoint> X11ScreenSource::QueryPointer() {
    Server* server = Connected();
    if (!server)
        return std::nullopt;
    xcb_connection_t* connection = server->connection;
    xcb_generic_error_t* error = nullptr;
    const Owned<xcb_query_pointer_reply_t> reply{
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, server->root), &error)};
    std::free(error);
    // On another screen of the display the root coordinates are not ours.
    if (!reply || !reply->same_screen)
        return std::nullopt;
    return ScreenPoint{reply->root_x, reply->root_y};
}

bool X11ScreenSource::CopyRect(int left, int top, Image& image, std::uint32_t fill) {
    Server* server = Connected();
    if (!server || !server->layout)
        return false;
    const PixelLayout& layout = *server->layout;
    // The server refuses a rectangle that reaches beyond the root window, so
    // only the visible part is asked for.
    const auto [part, reply] = server->ReadVisible(left, top, image.Width(), image.Height());
    if (part.Empty()) {
        image.Fill(fill);
        return true;
    }
    const auto rows = reply ? ReplyRows::Of(*reply, part, layout) : std::nullopt;
    if (!rows)
        return false;
    if (part.width != image.Width() || part.height != image.Height())
        image.Fill(fill);
    for (int row = 0; row < part.height; ++row) {
        std::uint32_t* to = image.Row(part.imageTop + row) + part.imageLeft;
        if (layout.IsXrgb8888())
            CopyXrgbRow(rows->Row(row), to, part.width);
        else
            CopyMaskedRow(rows->Row(row), to, part.width, layout);
    }
    return true;
}

std::optional<TColor> X11ScreenSource::ReadPixel(int x, int y) {
    Server* server = Connected();
    if (!server || !server->layout)
        return std::nullopt;
    const auto [part, reply] = server->ReadVisible(x, y, 1, 1);
    const auto rows = reply ? ReplyRows::Of(*reply, part, *server->layout) : std::nullopt;
    if (!rows)
        return std::nullopt;
    return ColourFromPixel(server->layout->ImagePixel(server->layout->Load(rows->Row(0))));
}
