/*
 * Passes frames and pointer reports between two threads by swapping whole frames under a short
 * lock. One counter numbers every publication, and waiting, taking and news all work by comparing
 * serials against it. A watch fires once: the publication that satisfies it switches it off under
 * the lock, and the listener runs after the lock is released. Letting go of buffers uses a second
 * lock, which readers hold for as long as they look at pixels.
 */
#include "screen/portal/FrameStore.h"

#include <algorithm>
#include <utility>

namespace {

// Buffer number 0 marks a frame that shows no buffer, so forgetting never empties it.
bool ShowsBufferBefore(const Frame& frame, std::uint64_t number) {
    return frame.inBuffer.buffer != 0 && frame.inBuffer.buffer < number;
}

} // namespace

FrameStore::FrameStore(std::size_t monitors) : slots_(monitors) {}

Frame& FrameStore::Writable(std::size_t monitor) {
    return slots_[monitor].writable;
}

void FrameStore::Publish(std::size_t monitor, const std::optional<PointerSeen>& pointer) {
    bool news = false;
    {
        const std::lock_guard lock(mutex_);
        Slot& slot = slots_[monitor];
        // Stamped before the swap, so the serial travels with the frame. The report recorded below
        // gets the same number.
        slot.writable.serial = ++serial_;
        frameSerial_ = slot.frameSerial = serial_;
        std::swap(slot.writable, slot.ready);
        const bool moved = pointer && RecordReport(slot, *pointer);
        // IsNews ends the watch when it says yes, so the order and the short circuit matter: a
        // frame and a report that are both wanted still give one call.
        news = IsNews(monitor < wanted_.frames.size() && wanted_.frames[monitor], wanted_.after) ||
               (moved && IsNews(ReportWanted(monitor), wanted_.reportsAfter));
    }
    published_.notify_all();
    // Called without the lock, so that the listener may call back into methods that take it.
    if (news)
        listener_();
}

void FrameStore::PublishCursor(std::size_t monitor, bool onMonitor, int x, int y) {
    bool news = false;
    {
        const std::lock_guard lock(mutex_);
        // Only the general serial advances. frameSerial_ stays, so those waiting for pixels are
        // not satisfied by a report and need no wake-up.
        ++serial_;
        news = RecordReport(slots_[monitor], {onMonitor, x, y}) &&
               IsNews(ReportWanted(monitor), wanted_.reportsAfter);
    }
    if (news)
        listener_();
}

void FrameStore::ForgetBuffers(std::size_t monitor, std::uint64_t number) {
    // Waiting for the reader comes first, while mutex_ is still free, so publishing on other
    // threads or queries are not held up meanwhile.
    const std::lock_guard reading(reading_);
    const std::lock_guard lock(mutex_);
    Slot& slot = slots_[monitor];
    // The maximum keeps the limit from falling when a smaller number comes later. Forgetting up to
    // 4 sets it to 5, so a frame showing buffer 4 is emptied and one showing 5 stays. The reader's
    // own frames are out of reach here and are emptied by LockForReading.
    slot.firstBufferKept = std::max(slot.firstBufferKept, number + 1);
    for (Frame* frame : {&slot.writable, &slot.ready})
        if (ShowsBufferBefore(*frame, slot.firstBufferKept))
            *frame = Frame();
}

bool FrameStore::RecordReport(Slot& slot, const PointerSeen& pointer) {
    const CursorReport& last = slot.cursor;
    // Decided before the assignment below, as `last` refers to the record being overwritten. A
    // monitor's first report always counts as a move; later ones off the monitor count only when
    // the pointer has just left, whatever their coordinates.
    const bool moved = slot.cursorMoved == 0 || pointer.onMonitor != last.onMonitor ||
                       (pointer.onMonitor && (pointer.x != last.x || pointer.y != last.y));
    slot.cursor = {pointer.onMonitor, pointer.x, pointer.y, serial_};
    if (moved)
        slot.cursorMoved = serial_;
    return moved;
}

bool FrameStore::ReportWanted(std::size_t monitor) const {
    // Reads the report just recorded, so RecordReport has to run first. A pointer leaving the
    // monitor is a move but not a wanted one.
    return monitor < wanted_.reports.size() && wanted_.reports[monitor] &&
           slots_[monitor].cursor.onMonitor;
}

bool FrameStore::IsNews(bool wanted, std::uint64_t after) {
    if (!watching_ || !wanted || serial_ <= after || !listener_)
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
        wanted_ = wanted;
        // If something wanted is already there, the watch never starts and the listener is called
        // below instead, so no publication can slip between checking and watching.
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
        // A list shorter than the number of monitors leaves the rest unwanted.
        if (i < wanted.frames.size() && wanted.frames[i] && slot.frameSerial > wanted.after)
            return true;
        if (i < wanted.reports.size() && wanted.reports[i] && slot.cursor.onMonitor &&
            slot.cursorMoved > wanted.reportsAfter)
            return true;
    }
    return false;
}

void FrameStore::StopNews() {
    // A publication that has already claimed the watch may still call the listener after this
    // returns, since that call is made outside the lock.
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
    // After a swap `ready` holds the older frame: with 7 ready and 5 in front, the first call
    // takes 7 and a second finds 5 <= 7 and returns false.
    if (ready.serial <= front.serial)
        return false;
    std::swap(ready, front);
    return true;
}

std::unique_lock<std::mutex> FrameStore::LockForReading(std::vector<Frame>& frames) {
    // This lock alone is enough to read firstBufferKept, which is written only under both. The
    // caller must keep the returned lock while reading, as releasing it lets ForgetBuffers
    // proceed.
    std::unique_lock reading(reading_);
    for (std::size_t i = 0; i < frames.size() && i < slots_.size(); ++i)
        if (ShowsBufferBefore(frames[i], slots_[i].firstBufferKept))
            frames[i] = Frame();
    return reading;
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

bool FrameStore::WaitForFrameOn(std::size_t monitor, std::uint64_t serial,
                                std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // Every monitor's publication wakes this wait, so the condition checks this monitor's own
    // serial. At the deadline the result is that condition's final value.
    return published_.wait_until(lock, deadline,
                                 [&] { return slots_[monitor].frameSerial > serial; });
}
