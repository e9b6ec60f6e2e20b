#include "screen/portal/FrameStore.h"

#include <utility>

FrameStore::FrameStore(std::size_t monitors) : slots_(monitors) {}

Frame& FrameStore::Writable(std::size_t monitor) {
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

bool FrameStore::TakeNewest(std::size_t monitor, Frame& front) {
    const std::lock_guard lock(mutex_);
    Frame& ready = slots_[monitor].ready;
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
