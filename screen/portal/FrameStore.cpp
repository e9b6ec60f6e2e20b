#include "screen/portal/FrameStore.h"

#include <utility>

namespace {

// Byte offsets of red, green and blue within a pixel.
struct ChannelBytes {
    int red;
    int green;
    int blue;
};

constexpr ChannelBytes BytesOf(PixelOrder order) {
    switch (order) {
    case PixelOrder::BGRx:
        return {2, 1, 0};
    case PixelOrder::RGBx:
        return {0, 1, 2};
    case PixelOrder::xRGB:
        return {1, 2, 3};
    case PixelOrder::xBGR:
        return {3, 2, 1};
    }
    return {2, 1, 0};
}

std::uint32_t ImagePixelOf(const std::uint8_t* pixel, ChannelBytes at) {
    return 0xFF000000u | (std::uint32_t(pixel[at.red]) << 16) |
           (std::uint32_t(pixel[at.green]) << 8) | std::uint32_t(pixel[at.blue]);
}

} // namespace

std::uint32_t FramePixels::ImagePixel(int x, int y) const {
    const std::size_t index = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    return ImagePixelOf(bytes.data() + index, BytesOf(order));
}

void FramePixels::CopyRow(int x, int y, int count, std::uint32_t* to) const {
    const ChannelBytes at = BytesOf(order);
    const std::uint8_t* from =
        bytes.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    for (int i = 0; i < count; ++i, from += 4)
        to[i] = ImagePixelOf(from, at);
}

void FramePixels::Reshape(int newWidth, int newHeight, PixelOrder newOrder) {
    width = newWidth;
    height = newHeight;
    order = newOrder;
    bytes.resize(std::size_t(newWidth) * std::size_t(newHeight) * 4);
}

FrameStore::FrameStore(std::size_t monitors) : slots_(monitors) {}

FramePixels& FrameStore::Writable(std::size_t monitor) {
    return slots_[monitor].writable;
}

void FrameStore::Publish(std::size_t monitor) {
    {
        const std::lock_guard lock(mutex_);
        Slot& slot = slots_[monitor];
        slot.writable.serial = ++serial_;
        frameSerial_ = serial_;
        std::swap(slot.writable, slot.ready);
    }
    published_.notify_all();
}

void FrameStore::PublishCursor(std::size_t monitor, bool onMonitor, int x, int y) {
    const std::lock_guard lock(mutex_);
    slots_[monitor].cursor = {onMonitor, x, y, ++serial_};
}

bool FrameStore::TakeNewest(std::size_t monitor, FramePixels& front) {
    const std::lock_guard lock(mutex_);
    FramePixels& ready = slots_[monitor].ready;
    if (ready.serial <= front.serial)
        return false;
    std::swap(ready, front);
    return true;
}

CursorReport FrameStore::Cursor(std::size_t monitor) const {
    const std::lock_guard lock(mutex_);
    return slots_[monitor].cursor;
}

std::uint64_t FrameStore::LatestSerial() const {
    const std::lock_guard lock(mutex_);
    return serial_;
}

std::uint64_t FrameStore::LatestFrameSerial() const {
    const std::lock_guard lock(mutex_);
    return frameSerial_;
}

bool FrameStore::WaitForFrameAfter(std::uint64_t serial,
                                   std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return published_.wait_until(lock, deadline, [&] { return frameSerial_ > serial; });
}
