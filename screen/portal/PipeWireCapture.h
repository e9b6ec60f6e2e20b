#pragma once
#include "screen/portal/FrameStore.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// Frames of screen-cast nodes, received on a PipeWire thread of their own:
// one stream per monitor, shared-memory buffers only, 32-bit pixels without
// alpha, and the pointer position from each buffer's cursor metadata. Every
// buffer with pixels replaces the monitor's frame in the store, which reads
// it where it lies, turned back when its metadata says the desktop turns it;
// the capture keeps such a buffer from the producer until no frame of the
// store shows it. A producer with too few buffers for that has its frames
// copied. A buffer without pixels only moves the pointer, and goes back at
// once.
class PipeWireCapture {
  public:
    // Connects over `remoteFd` (the capture owns it from here on; -1 for the
    // PipeWire daemon of this session) and opens one stream per node, in the
    // order of `nodes`, which is the order of the store's monitors. Nothing
    // when PipeWire cannot be reached.
    static std::unique_ptr<PipeWireCapture>
    Open(int remoteFd, const std::vector<std::uint32_t>& nodes, std::shared_ptr<FrameStore> store);
    ~PipeWireCapture();
    PipeWireCapture(const PipeWireCapture&) = delete;
    PipeWireCapture& operator=(const PipeWireCapture&) = delete;

    // Frames will no longer be read: every buffer that the store's frames
    // show goes back to its producer, and those frames are emptied. The
    // producer takes one back each cycle of its graph, so the capture
    // should live on for RetireTime(), or the buffers stay lost to a node
    // that outlives it. A capture destroyed while it holds buffers retires
    // and waits that long first.
    // True when it held any buffer.
    bool Retire();
    // A few frames at the producers' rate, within bounds.
    std::chrono::microseconds RetireTime() const;

    // The connection broke, a stream failed or its node went away: no further
    // frames will come.
    bool Stopped() const { return stopped_.load(); }
    // The frame interval that the producers announced, in microseconds; 0
    // while unknown.
    int FrameIntervalMicroseconds() const { return frameInterval_.load(); }

    // For the PipeWire callbacks, which run on the capture's thread.
    struct Loop;
    struct Monitor;
    FrameStore& Store() { return *store_; }
    void NoteStopped() {
        if (!stopped_.exchange(true))
            store_->TellStopped();
    }
    void NoteNodeRemoved(std::uint32_t node);
    void NoteFormat(int intervalMicroseconds) { frameInterval_ = intervalMicroseconds; }

  private:
    PipeWireCapture() = default;
    bool Connect(int remoteFd, const std::vector<std::uint32_t>& nodes);
    void OpenStream(std::size_t index, std::uint32_t node);

    std::shared_ptr<FrameStore> store_;
    std::unique_ptr<Loop> loop_;
    std::vector<std::unique_ptr<Monitor>> monitors_;
    std::atomic<bool> stopped_{false};
    std::atomic<int> frameInterval_{0};
};
