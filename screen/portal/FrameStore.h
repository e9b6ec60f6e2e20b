#pragma once
#include "screen/Frame.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// Where a buffer of the cast shows the pointer, in frame pixels.
struct PointerSeen {
    bool onMonitor = false;
    int x = 0;
    int y = 0;
};

// Where the cast last reported the pointer on one monitor, in frame pixels.
struct CursorReport {
    bool onMonitor = false;
    int x = 0;
    int y = 0;
    std::uint64_t serial = 0;
};

// The publications that the GUI thread wants to hear of: frames newer than
// `after` of the monitors marked in `frames`, and reports newer than
// `reportsAfter` that move the pointer to another place on one of the
// monitors marked in `reports` (a report where the monitor's last one was
// tells nothing new).
struct NewsWanted {
    std::uint64_t after = 0;
    std::vector<bool> frames;
    std::uint64_t reportsAfter = 0;
    std::vector<bool> reports;
};

// The newest frame and pointer report of every captured monitor, handed from
// the capture thread to the GUI thread.
//
// The exchange: each monitor has three frames. The capture thread owns one
// and fills it without a lock; publishing swaps it with the shared "ready"
// frame under the lock. The GUI thread owns another; taking swaps it with
// "ready" when that is newer. The lock is held for a swap of two frames
// and a counter, so neither thread ever waits for the other's reading or
// writing, and the GUI thread never waits on the capture during a move.
//
// A frame that reads a capture's buffer in place (Frame::inBuffer) is one of
// the three: the frame that publishing hands back to the capture thread is
// the only one that shows its buffer, since the other two are "ready" and
// the GUI thread's own. The capture gives a buffer back to its producer only
// then, so no buffer that a frame shows is written meanwhile. A stream that
// renegotiates or stops lets go of its buffers, and their memory with them:
// the capture thread first forgets them, which waits for a read of the GUI
// thread in progress and empties every frame that shows one. The GUI thread
// reads frames only while it holds the lock for reading.
class FrameStore {
  public:
    explicit FrameStore(std::size_t monitors);

    std::size_t Monitors() const { return slots_.size(); }

    // Capture thread: fill Writable(monitor), then Publish(monitor), with
    // the pointer of the same buffer if it reports one: the frame and the
    // report are one publication, so that a sample woken by it finds both.
    // Writable(monitor) is then the frame that "ready" held.
    Frame& Writable(std::size_t monitor);
    void Publish(std::size_t monitor, const std::optional<PointerSeen>& pointer = std::nullopt);
    // A report without pixels: the monitor's frame stays as it was.
    void PublishCursor(std::size_t monitor, bool onMonitor, int x, int y);
    // The monitor's buffers numbered up to `number` are let go of.
    void ForgetBuffers(std::size_t monitor, std::uint64_t number);

    // GUI thread: makes `front` the newest frame of the monitor when a newer
    // one was published than the one it holds; true when it did.
    bool TakeNewest(std::size_t monitor, Frame& front);
    // Held while the GUI thread reads its frames, one per monitor; those
    // that show a buffer let go of are emptied first.
    [[nodiscard]] std::unique_lock<std::mutex> LockForReading(std::vector<Frame>& frames);
    CursorReport Cursor(std::size_t monitor) const;
    // The serial of the newest publication of any kind.
    std::uint64_t LatestSerial() const;
    // The serial of the newest frame with pixels.
    std::uint64_t LatestFrameSerial() const;
    // Waits until a frame with pixels newer than `serial` is published, or
    // until the deadline; true when one was.
    bool WaitForFrameAfter(std::uint64_t serial, std::chrono::steady_clock::time_point deadline);
    // The same for frames of one monitor; true at once when there is one.
    bool WaitForFrameOn(std::size_t monitor, std::uint64_t serial,
                        std::chrono::steady_clock::time_point deadline);

    // The listener is called once for each WatchNews, by the first
    // publication that the GUI thread wants (on the publishing thread, or
    // at once when one came before), and by every TellStopped. Set before
    // anything is published.
    void SetNewsListener(std::function<void()> listener);
    void WatchNews(const NewsWanted& wanted);
    void StopNews();
    // Whether a publication that `wanted` wants is there.
    bool HasNews(const NewsWanted& wanted) const;
    // The capture ended: no further publications will come.
    void TellStopped();

  private:
    struct Slot {
        Frame writable;
        Frame ready;
        CursorReport cursor;
        // The serial of the monitor's last report that moved the pointer.
        std::uint64_t cursorMoved = 0;
        // The serial of the monitor's newest frame, which the GUI thread may
        // have taken out of `ready`.
        std::uint64_t frameSerial = 0;
        // Frames that show a buffer numbered lower are empty; written under
        // both locks, read under either.
        std::uint64_t firstBufferKept = 0;
    };

    // Under the lock: whether a publication newer than `after` is news;
    // ends the watch if so.
    bool IsNews(bool wanted, std::uint64_t after);
    // Under the lock: whether the monitor's report is of a kind wanted.
    bool ReportWanted(std::size_t monitor) const;
    // Under the lock: records the report as the monitor's newest, of the
    // newest serial; true when it moved the pointer.
    bool RecordReport(Slot& slot, const PointerSeen& pointer);
    // Under the lock.
    bool Published(const NewsWanted& wanted) const;

    mutable std::mutex mutex_;
    // Taken before mutex_ where both are.
    std::mutex reading_;
    std::condition_variable published_;
    std::vector<Slot> slots_;
    std::uint64_t serial_ = 0;
    std::uint64_t frameSerial_ = 0;
    std::function<void()> listener_;
    bool watching_ = false;
    NewsWanted wanted_;
};
