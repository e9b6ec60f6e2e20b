#pragma once
#include "screen/Frame.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// Where the cast last reported the pointer on one monitor, in frame pixels.
struct CursorReport {
    bool onMonitor = false;
    int x = 0;
    int y = 0;
    std::uint64_t serial = 0;
};

// The publications that the GUI thread wants to hear of, newer than `after`:
// frames of the monitors marked in `frames`, and reports that put the
// pointer on one of the monitors marked in `reports`.
struct NewsWanted {
    std::uint64_t after = 0;
    std::vector<bool> frames;
    std::vector<bool> reports;
};

// The newest frame and pointer report of every captured monitor, handed from
// the capture thread to the GUI thread.
//
// The exchange: each monitor has three frames. The capture thread owns one
// and fills it without a lock; publishing swaps it with the shared "ready"
// frame under the lock. The GUI thread owns another; taking swaps it with
// "ready" when that is newer. The lock is held for a swap of two vectors
// and a counter, so neither thread ever waits for the other's copying, and
// the GUI thread never waits on the capture during a move.
class FrameStore {
  public:
    explicit FrameStore(std::size_t monitors);

    std::size_t Monitors() const { return slots_.size(); }

    // Capture thread: fill Writable(monitor), then Publish(monitor).
    Frame& Writable(std::size_t monitor);
    void Publish(std::size_t monitor);
    // A report without pixels: the monitor's frame stays as it was.
    void PublishCursor(std::size_t monitor, bool onMonitor, int x, int y);

    // GUI thread: makes `front` the newest frame of the monitor when a newer
    // one was published than the one it holds; true when it did.
    bool TakeNewest(std::size_t monitor, Frame& front);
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
        // The serial of the monitor's newest frame, which the GUI thread may
        // have taken out of `ready`.
        std::uint64_t frameSerial = 0;
    };

    // Under the lock: whether a publication is news; ends the watch if so.
    bool IsNews(bool wanted);
    // Under the lock.
    bool Published(const NewsWanted& wanted) const;

    mutable std::mutex mutex_;
    std::condition_variable published_;
    std::vector<Slot> slots_;
    std::uint64_t serial_ = 0;
    std::uint64_t frameSerial_ = 0;
    std::function<void()> listener_;
    bool watching_ = false;
    NewsWanted wanted_;
};
