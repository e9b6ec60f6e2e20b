#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

// The floor of a live zoom sample's capture: a screen-cast consumer with its
// own stream on its own PipeWire thread that, for each buffer with pixels,
// reads only the 105 x 73 pixels around the pointer (where the buffer's
// cursor metadata last put it; the middle until then) from the mapped
// buffer through its stride, and gives the buffer back at once.
class BareCastConsumer {
  public:
    // The name of the consumer's PipeWire thread, to read its CPU time by.
    static constexpr const char* kThreadName = "bare-consumer";

    // Connects to the PipeWire daemon of this session and to `node`; nothing
    // when PipeWire cannot be reached.
    static std::unique_ptr<BareCastConsumer> Open(std::uint32_t node);
    ~BareCastConsumer();
    BareCastConsumer(const BareCastConsumer&) = delete;
    BareCastConsumer& operator=(const BareCastConsumer&) = delete;

    // Buffers with pixels read so far.
    std::uint64_t Frames() const { return frames_.load(); }

    // For the PipeWire callbacks, which run on the consumer's thread.
    struct Stream;
    void NoteFrame(std::uint32_t blockSum) {
        sum_.fetch_xor(blockSum, std::memory_order_relaxed);
        frames_.fetch_add(1);
    }

  private:
    BareCastConsumer() = default;
    bool Connect(std::uint32_t node);

    std::unique_ptr<Stream> stream_;
    std::atomic<std::uint64_t> frames_{0};
    // What the reads found, kept so that they are not optimised away.
    std::atomic<std::uint32_t> sum_{0};
};
