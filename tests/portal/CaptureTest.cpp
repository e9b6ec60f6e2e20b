// The PipeWire consumer against test producers on a private PipeWire: the
// frames it keeps, pixel for pixel, in every format it takes and turned as
// the desktop turns them; buffers that only move the pointer; a format that
// changes; a producer that stalls.
#include "screen/portal/PipeWireCapture.h"
#include "tests/portal/support/PrivateSession.h"
#include "tests/portal/support/TestProducer.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <utility>

namespace {

// Every pixel differs from its neighbours.
std::uint32_t Pattern(int x, int y) {
    return std::uint32_t((x * 7) & 0xFF) << 16 | std::uint32_t((y * 5) & 0xFF) << 8 |
           std::uint32_t((x + y) & 0xFF);
}

std::uint32_t Shifted(int x, int y) {
    return Pattern(x + 1, y + 3) ^ 0x808080u;
}

class CaptureTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session.Start()) << session.Error(); }

    // A capture of the producers' nodes, once every producer streams.
    void Capture(std::vector<TestProducer*> producers) {
        std::vector<std::uint32_t> nodes;
        for (TestProducer* producer : producers) {
            const auto node = producer->NodeId();
            ASSERT_TRUE(node);
            nodes.push_back(*node);
        }
        store = std::make_shared<FrameStore>(nodes.size());
        capture = PipeWireCapture::Open(-1, nodes, store);
        ASSERT_TRUE(capture);
        for (TestProducer* producer : producers)
            ASSERT_TRUE(PollUntil([&] { return producer->Streaming(); }));
    }

    // Sends until the store holds a frame newer than before, as the first
    // buffers may go out before the consumer takes them.
    bool Deliver(TestProducer& producer, std::size_t monitor, const TestProducer::Pattern& pattern,
                 std::optional<TestProducer::Cursor> cursor) {
        return PollUntil([&] {
            const std::uint64_t before = store->LatestFrameSerial();
            producer.SendFrame(pattern, cursor);
            return PollUntil([&] { return store->TakeNewest(monitor, front); }, 200) ||
                   store->LatestFrameSerial() > before;
        });
    }

    void ExpectPixels(const Frame& frame, int width, int height,
                      const TestProducer::Pattern& pattern) {
        ASSERT_EQ(frame.rect.width, width);
        ASSERT_EQ(frame.rect.height, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(frame.Pixel(x, y), 0xFF000000u | pattern(x, y)) << x << "," << y;
    }

    PrivateSession session;
    std::shared_ptr<FrameStore> store;
    std::unique_ptr<PipeWireCapture> capture;
    Frame front;
};

TEST_F(CaptureTest, FramesArriveExactInEveryPixelOrder) {
    for (const spa_video_format format : {SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx,
                                          SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_xBGR}) {
        SCOPED_TRACE(format);
        TestProducer producer(67, 41, format);
        ASSERT_NO_FATAL_FAILURE(Capture({&producer}));
        front = Frame();
        ASSERT_TRUE(Deliver(producer, 0, Pattern, TestProducer::Cursor{3, 4}));
        ExpectPixels(front, 67, 41, Pattern);
        const CursorReport cursor = store->Cursor(0);
        EXPECT_TRUE(cursor.onMonitor);
        EXPECT_EQ(cursor.x, 3);
        EXPECT_EQ(cursor.y, 4);
        capture.reset();
    }
}

// Each 10-bit level's 8 high bits are the pattern's, the two below them
// not zero for most pixels.
TEST_F(CaptureTest, TenBitFramesArriveExactInEveryLayout) {
    for (const spa_video_format format :
         {SPA_VIDEO_FORMAT_xRGB_210LE, SPA_VIDEO_FORMAT_xBGR_210LE, SPA_VIDEO_FORMAT_RGBx_102LE,
          SPA_VIDEO_FORMAT_BGRx_102LE, SPA_VIDEO_FORMAT_ARGB_210LE, SPA_VIDEO_FORMAT_ABGR_210LE,
          SPA_VIDEO_FORMAT_RGBA_102LE, SPA_VIDEO_FORMAT_BGRA_102LE}) {
        SCOPED_TRACE(format);
        TestProducer producer(67, 41, format);
        ASSERT_NO_FATAL_FAILURE(Capture({&producer}));
        ASSERT_TRUE(PollUntil([&] { return producer.FormatAgreed(); }));
        front = Frame();
        ASSERT_TRUE(Deliver(producer, 0, Pattern, std::nullopt));
        ExpectPixels(front, 67, 41, Pattern);
        capture.reset();
    }
}

TEST_F(CaptureTest, ABufferWithoutPixelsMovesThePointerAndKeepsTheFrame) {
    TestProducer producer(32, 16);
    ASSERT_NO_FATAL_FAILURE(Capture({&producer}));
    ASSERT_TRUE(Deliver(producer, 0, Pattern, TestProducer::Cursor{1, 2}));
    const std::uint64_t frameSerial = store->LatestFrameSerial();

    ASSERT_TRUE(producer.SendCursorOnly(TestProducer::Cursor{20, 9}));
    ASSERT_TRUE(PollUntil([&] { return store->Cursor(0).x == 20; }));
    EXPECT_EQ(store->Cursor(0).y, 9);
    EXPECT_EQ(store->LatestFrameSerial(), frameSerial);
    EXPECT_FALSE(store->TakeNewest(0, front));
    ExpectPixels(front, 32, 16, Pattern);

    ASSERT_TRUE(producer.SendCursorOnly(std::nullopt));
    ASSERT_TRUE(PollUntil([&] { return !store->Cursor(0).onMonitor; }));
    EXPECT_EQ(store->LatestFrameSerial(), frameSerial);
}

TEST_F(CaptureTest, AChangedFormatGivesFramesOfTheNewSizeAndOrder) {
    TestProducer producer(40, 30, SPA_VIDEO_FORMAT_BGRx);
    ASSERT_NO_FATAL_FAILURE(Capture({&producer}));
    ASSERT_TRUE(Deliver(producer, 0, Pattern, std::nullopt));
    ExpectPixels(front, 40, 30, Pattern);

    producer.ChangeFormat(52, 20, SPA_VIDEO_FORMAT_xBGR);
    ASSERT_TRUE(PollUntil([&] { return producer.FormatAgreed() && producer.Streaming(); }));
    ASSERT_TRUE(PollUntil([&] {
        Deliver(producer, 0, Shifted, std::nullopt);
        return front.rect.width == 52;
    }));
    ExpectPixels(front, 52, 20, Shifted);
}

// The frame that the GUI holds reads a buffer in place, which the stream
// lets go of when it takes the new format: it is emptied, not read.
TEST_F(CaptureTest, AFrameHeldAcrossANewFormatIsEmptiedBeforeItIsRead) {
    TestProducer producer(40, 30, SPA_VIDEO_FORMAT_BGRx);
    ASSERT_NO_FATAL_FAILURE(Capture({&producer}));
    std::vector<Frame> frames(1);
    ASSERT_TRUE(Deliver(producer, 0, Pattern, std::nullopt));
    frames[0] = front;
    producer.ChangeFormat(52, 20, SPA_VIDEO_FORMAT_xBGR);
    ASSERT_TRUE(PollUntil([&] { return producer.FormatAgreed() && producer.Streaming(); }));
    ASSERT_TRUE(Deliver(producer, 0, Shifted, std::nullopt));
    front = Frame();
    const auto reading = store->LockForReading(frames);
    EXPECT_TRUE(frames[0].Empty());
}

// The frame taken stays exact while more frames than the producer has
// buffers go out, and none of them waits for a buffer: the store's frames
// read buffers in place and keep them from the producer where it has five or
// more, and are copies where it cannot spare the buffers for that.
TEST_F(CaptureTest, AFrameTakenStaysExactWhileTheProducerSendsMore) {
    for (const auto& [buffers, inPlace] : {std::pair{8, true}, {5, true}, {4, false}}) {
        SCOPED_TRACE(buffers);
        TestProducer producer(24, 12, SPA_VIDEO_FORMAT_BGRx, buffers);
        ASSERT_NO_FATAL_FAILURE(Capture({&producer}));
        ASSERT_TRUE(Deliver(producer, 0, Pattern, std::nullopt));
        EXPECT_EQ(front.inBuffer.data != nullptr, inPlace);
        for (int i = 0; i < 12; ++i) {
            const std::uint64_t before = store->LatestFrameSerial();
            ASSERT_TRUE(producer.SendFrame(Shifted, std::nullopt)) << i;
            ASSERT_TRUE(PollUntil([&] { return store->LatestFrameSerial() > before; }, 2000)) << i;
        }
        ExpectPixels(front, 24, 12, Pattern);
        ASSERT_TRUE(store->TakeNewest(0, front));
        ExpectPixels(front, 24, 12, Shifted);
        capture.reset();
        front = Frame();
    }
}

// A node outlives the captures of several drags: each capture, retired and
// left to live a few cycles or simply destroyed, gives its buffers back, so
// the producer never runs short.
TEST_F(CaptureTest, RetiredCapturesLeaveTheProducerEveryBuffer) {
    TestProducer producer(16, 8);
    for (int drag = 0; drag < 8; ++drag) {
        ASSERT_NO_FATAL_FAILURE(Capture({&producer}));
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_TRUE(Deliver(producer, 0, frame % 2 ? Shifted : Pattern, std::nullopt))
                << drag << " " << frame;
        if (drag % 2 == 0) {
            EXPECT_TRUE(capture->Retire());
            const int retiredAt = producer.Cycles();
            ASSERT_TRUE(PollUntil([&] { return producer.Cycles() > retiredAt + 6; }));
        }
        capture.reset();
        front = Frame();
    }
}

// A buffer of 7 x 4 pixels that the desktop turns or mirrors: the frame
// shows the monitor as the desktop does, each of its pixels the buffer's
// pixel that the transform puts there.
TEST_F(CaptureTest, TurnedAndMirroredBuffersGiveFramesAsTheDesktopShowsThem) {
    struct Case {
        spa_meta_videotransform_value transform;
        int width, height;
        std::function<std::pair<int, int>(int x, int y)> bufferPixel;
    };
    const Case cases[] = {
        // The monitor's left column is the buffer's bottom row.
        {SPA_META_TRANSFORMATION_90, 4, 7,
         [](int x, int y) {
             return std::pair{y, 3 - x};
         }},
        // Its left column is the buffer's top row, right to left.
        {SPA_META_TRANSFORMATION_270, 4, 7,
         [](int x, int y) {
             return std::pair{6 - y, x};
         }},
        {SPA_META_TRANSFORMATION_180, 7, 4,
         [](int x, int y) {
             return std::pair{6 - x, 3 - y};
         }},
        // Mirrored left to right.
        {SPA_META_TRANSFORMATION_Flipped, 7, 4,
         [](int x, int y) {
             return std::pair{6 - x, y};
         }},
        // Mirrored, then turned: rows and columns trade places.
        {SPA_META_TRANSFORMATION_Flipped90, 4, 7,
         [](int x, int y) {
             return std::pair{y, x};
         }},
        {SPA_META_TRANSFORMATION_None, 7, 4,
         [](int x, int y) {
             return std::pair{x, y};
         }},
    };
    TestProducer producer(7, 4);
    ASSERT_NO_FATAL_FAILURE(Capture({&producer}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        producer.SetTransform(c.transform);
        ASSERT_TRUE(PollUntil([&] {
            Deliver(producer, 0, Pattern, std::nullopt);
            return front.rect.width == c.width && front.rect.height == c.height &&
                   front.Pixel(0, 0) == (0xFF000000u | std::apply(Pattern, c.bufferPixel(0, 0)));
        }));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(front.Pixel(x, y), 0xFF000000u | std::apply(Pattern, c.bufferPixel(x, y)))
                    << x << "," << y;
    }
}

TEST_F(CaptureTest, AStalledProducerLeavesTheNewestFrameAndAWaitThatEnds) {
    TestProducer producer(16, 16);
    ASSERT_NO_FATAL_FAILURE(Capture({&producer}));
    ASSERT_TRUE(Deliver(producer, 0, Pattern, std::nullopt));
    const std::uint64_t serial = store->LatestFrameSerial();
    // Nothing more is sent: taking is immediate and finds nothing newer, and
    // a bounded wait ends at its deadline.
    EXPECT_FALSE(store->TakeNewest(0, front));
    EXPECT_FALSE(store->WaitForFrameAfter(serial, std::chrono::steady_clock::now() +
                                                      std::chrono::milliseconds(30)));
    ExpectPixels(front, 16, 16, Pattern);
    EXPECT_FALSE(capture->Stopped());
}

TEST_F(CaptureTest, AProducerThatGoesAwayStopsTheCapture) {
    auto producer = std::make_unique<TestProducer>(16, 16);
    ASSERT_NO_FATAL_FAILURE(Capture({producer.get()}));
    ASSERT_TRUE(Deliver(*producer, 0, Pattern, std::nullopt));
    producer.reset();
    EXPECT_TRUE(PollUntil([&] { return capture->Stopped(); }));
}

} // namespace
