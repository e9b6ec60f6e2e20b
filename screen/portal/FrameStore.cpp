/*
 * Hands frames and pointer reports from the capture thread to the GUI thread by swapping, with one
 * counter numbering both kinds of publication. Publish and PublishCursor take the next serial
 * under the lock, then wake waiters or call the listener as needed. WatchNews arms a single call
 * of the listener, and the publication that triggers it disarms the watch. The listener runs
 * outside the lock, so it may call back into the store.
 */
#include "screen/portal/FrameStore.h"

#include <utility>

FrameStore::FrameStore(std::size_t monitors) : slots_(monitors) {}

Frame& FrameStore::Writable(std::size_t monitor) {
    return slots_[monitor].writable;
}

void FrameStore::Publish(std::size_t monitor) {
    bool news = false;
    {
        const std::lock_guard lock(mutex_);
        Slot& slot = slots_[monitor];
        slot.writable.serial = ++serial_;
        // Kept apart from the frame, because TakeNewest can swap an older frame into `ready`.
        frameSerial_ = slot.frameSerial = serial_;
        // A ready frame that was not taken comes back as the next one to fill, so its picture is
        // dropped.
        std::swap(slot.writable, slot.ready);
        news = IsNews(monitor < wanted_.frames.size() && wanted_.frames[monitor]);
    }
    published_.notify_all();
    if (news)
        listener_();
}

void FrameStore::PublishCursor(std::size_t monitor, bool onMonitor, int x, int y) {
    bool news = false;
    {
        const std::lock_guard lock(mutex_);
        slots_[monitor].cursor = {onMonitor, x, y, ++serial_};
        news = IsNews(onMonitor && monitor < wanted_.reports.size() && wanted_.reports[monitor]);
    }
    if (news)
        listener_();
}

bool FrameStore::IsNews(bool wanted) {
    // Expects `serial_` to be the publication just made. Clearing the watch here, under the lock,
    // keeps a second publication from calling the listener again.
    if (!watching_ || !wanted || serial_ <= wanted_.after || !listener_)
        return false;
    watching_ = false;
    return true;
}

void FrameStore::SetNewsListener(std::function<void()> listener) {
    listener_ = std::move(listener);
}

// What was published before the watch began is news too.
void FrameStore::WatchNews(const NewsWanted& wanted) {
    bool news = false;
    {
        const std::lock_guard lock(mutex_);
        wanted_.after = wanted.after;
        wanted_.frames = wanted.frames;
        wanted_.reports = wanted.reports;
        // Checking and arming under one lock leaves no gap in which a publication could go
        // unnoticed. If something wanted is already there, the watch stays off and the call is
        // made below.
        watching_ = !Published(wanted_);
        news = !watching_ && listener_;
    }
    if (news)
        listener_();
}

bool FrameStore::HasNews(const NewsWanted& wanted) const {
    const std::lock_guard lock(mutex_);
    return Published(wanted);
}

bool FrameStore::Published(const NewsWanted& wanted) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        if (i < wanted.frames.size() && wanted.frames[i] && slot.frameSerial > wanted.after)
            return true;
        if (i < wanted.reports.size() && wanted.reports[i] && slot.cursor.onMonitor &&
            slot.cursor.serial > wanted.after)
            return true;
    }
    return false;
}

void FrameStore::StopNews() {
    const std::lock_guard lock(mutex_);
    watching_ = false;
}

void FrameStore::TellStopped() {
    if (listener_)
        listener_();
}

bool FrameStore::TakeNewest(std::size_t monitor, Frame& front) {
    const std::lock_guard lock(mutex_);
    Frame& ready = slots_[monitor].ready;
    // With front at 5 and ready at 8 the swap leaves front at 8 and ready at 5, so the next call
    // returns false until a newer frame is published.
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
    // The condition is tested before sleeping and after each wake, so a frame published earlier
    // counts and a spurious wake does not.
    return published_.wait_until(lock, deadline, [&] { return frameSerial_ > serial; });
}

bool FrameStore::WaitForFrameOn(std::size_t monitor, std::uint64_t serial,
                                std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return published_.wait_until(lock, deadline,
                                 [&] { return slots_[monitor].frameSerial > serial; });
}
