#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

// A screen-cast node of a test: a PipeWire video source on a thread of its
// own that sends frames the test describes, in shared memory, with the
// pointer in each buffer's cursor metadata and how the desktop turns the
// buffers in their video-transform metadata, as a desktop's cast does. The
// graph's clock runs it at 60 cycles a second; a frame goes out in the
// cycle after it was asked for.
class TestProducer {
  public:
    struct Cursor {
        int x = 0;
        int y = 0;
    };
    // 0xRRGGBB of the pixel at (x, y).
    using Pattern = std::function<std::uint32_t(int x, int y)>;

    // `buffers`: how many the node offers at most.
    TestProducer(int width, int height, spa_video_format format = SPA_VIDEO_FORMAT_BGRx,
                 int buffers = 8);
    ~TestProducer();
    TestProducer(const TestProducer&) = delete;
    TestProducer& operator=(const TestProducer&) = delete;

    // The node's id once PipeWire made it; nothing when it failed.
    std::optional<std::uint32_t> NodeId();
    // A consumer is linked and takes buffers.
    bool Streaming();

    // Sends one buffer with the pattern's pixels and the pointer on this
    // monitor at `cursor`, or off it when nothing; returns once it is queued
    // or false when no buffer came free (no consumer).
    bool SendFrame(const Pattern& pattern, std::optional<Cursor> cursor);
    // A buffer without pixels that only moves the pointer.
    bool SendCursorOnly(std::optional<Cursor> cursor);
    // The transform that every later buffer says the desktop applies to it;
    // the pattern is the buffer's, as it lies in memory.
    void SetTransform(spa_meta_videotransform_value transform);
    // Offers only this size and format from now on; the consumer is asked
    // to take the new format.
    void ChangeFormat(int width, int height, spa_video_format format);
    // A frame in every cycle of the graph, 60 a second, from `pattern`,
    // which gets the frame's number, with the pointer at `cursor`; an empty
    // pattern stops them.
    using TickPattern = std::function<std::uint32_t(int x, int y, int frame)>;
    void Tick(TickPattern pattern, std::optional<Cursor> cursor = std::nullopt);
    int FramesSent() const;
    // Cycles of the graph that the node ran so far.
    int Cycles();
    // Whether the consumer agreed on the offered format.
    bool FormatAgreed();

    struct State;

  private:
    bool Send(const std::function<void(struct spa_buffer&)>& fill);
    std::unique_ptr<State> state_;
};
