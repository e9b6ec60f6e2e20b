#include "screen/portal/FrameStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <thread>
#include <utility>

namespace {

// A 2 x 1 frame whose pixels are 0x112233 and 0x445566 in the given order.
void WriteTwoPixels(Frame& frame, PixelOrder order) {
    frame.Reshape({0, 0, 2, 1}, order);
    // The row is picked by the enumerator's numeric value, so the rows must stay in the order of
    // PixelOrder. The filler byte is 0xEE, not 0xFF, so that a reader passing it through as alpha
    // fails the tests, which expect 0xFF on top.
    const std::array<std::array<std::uint8_t, 8>, 4> bytes = {{
        {0x33, 0x22, 0x11, 0xEE, 0x66, 0x55, 0x44, 0xEE}, // BGRx
        {0x11, 0x22, 0x33, 0xEE, 0x44, 0x55, 0x66, 0xEE}, // RGBx
        {0xEE, 0x11, 0x22, 0x33, 0xEE, 0x44, 0x55, 0x66}, // xRGB
        {0xEE, 0x33, 0x22, 0x11, 0xEE, 0x66, 0x55, 0x44}, // xBGR
    }};
    const auto& source = bytes[std::size_t(order)];
    frame.bytes.assign(source.begin(), source.end());
}

TEST(FrameStoreTest, EveryPixelOrderReadsAsTheSameColours) {
    for (const PixelOrder order :
         {PixelOrder::BGRx, PixelOrder::RGBx, PixelOrder::xRGB, PixelOrder::xBGR}) {
        Frame frame;
        WriteTwoPixels(frame, order);
        EXPECT_EQ(frame.Pixel(0, 0), 0xFF112233u) << int(order);
        EXPECT_EQ(frame.Pixel(1, 0), 0xFF445566u) << int(order);
        std::array<std::uint32_t, 2> row{};
        frame.CopyRow(0, 0, 2, row.data());
        EXPECT_EQ(row, (std::array<std::uint32_t, 2>{0xFF112233u, 0xFF445566u})) << int(order);
    }
}

TEST(FrameStoreTest, TheGuiTakesOnlyNewerFramesAndKeepsItsOwnBetweenPublications) {
    FrameStore store(2);
    Frame front;
    EXPECT_FALSE(store.TakeNewest(0, front));
    EXPECT_TRUE(front.Empty());

    WriteTwoPixels(store.Writable(0), PixelOrder::BGRx);
    store.Publish(0);
    ASSERT_TRUE(store.TakeNewest(0, front));
    EXPECT_EQ(front.Pixel(1, 0), 0xFF445566u);
    // Nothing was published since the last take: the call reports false and must leave the
    // reader's pixels as they were.
    EXPECT_FALSE(store.TakeNewest(0, front));
    EXPECT_EQ(front.Pixel(1, 0), 0xFF445566u);

    // The writer fills its own frame while the GUI reads the one it took.
    WriteTwoPixels(store.Writable(0), PixelOrder::RGBx);
    // Byte 4 starts the second pixel, and in RGBx that is its red: 0x445566 becomes 0x995566. The
    // frame already taken must not show it.
    store.Writable(0).bytes[4] = 0x99;
    EXPECT_EQ(front.Pixel(1, 0), 0xFF445566u);
    store.Publish(0);
    ASSERT_TRUE(store.TakeNewest(0, front));
    EXPECT_EQ(front.Pixel(1, 0), 0xFF995566u);

    Frame other;
    // Both publications were for monitor 0, so monitor 1 still has nothing to take.
    EXPECT_FALSE(store.TakeNewest(1, other));
}

TEST(FrameStoreTest, PointerReportsKeepTheFrameAndCountAsPublications) {
    FrameStore store(1);
    WriteTwoPixels(store.Writable(0), PixelOrder::BGRx);
    store.Publish(0);
    const std::uint64_t frameSerial = store.LatestFrameSerial();
    store.PublishCursor(0, true, 7, 9);
    const CursorReport report = store.Cursor(0);
    EXPECT_TRUE(report.onMonitor);
    EXPECT_EQ(report.x, 7);
    EXPECT_EQ(report.y, 9);
    EXPECT_GT(report.serial, frameSerial);
    EXPECT_EQ(store.LatestSerial(), report.serial);
    EXPECT_EQ(store.LatestFrameSerial(), frameSerial);
    Frame front;
    // The frame is still there to take after the report, and carries the serial of its own
    // publication, not the report's later one.
    ASSERT_TRUE(store.TakeNewest(0, front));
    EXPECT_EQ(front.serial, frameSerial);
}

// A sample woken by the frame of a buffer finds the buffer's report too.
TEST(FrameStoreTest, AFrameAndThePointerOfItsBufferAreOnePublication) {
    FrameStore store(1);
    WriteTwoPixels(store.Writable(0), PixelOrder::BGRx);
    store.Publish(0, PointerSeen{true, 7, 9});
    const CursorReport report = store.Cursor(0);
    EXPECT_TRUE(report.onMonitor);
    EXPECT_EQ(report.x, 7);
    EXPECT_EQ(report.y, 9);
    EXPECT_EQ(report.serial, store.LatestFrameSerial());
    EXPECT_EQ(store.LatestSerial(), store.LatestFrameSerial());
}

TEST(FrameStoreTest, WaitingForAFreshFrameEndsAtThePublicationOrAtTheDeadline) {
    FrameStore store(1);
    // Already reached when the wait looks at it, so the call returns at once instead of blocking.
    const auto past = std::chrono::steady_clock::now();
    EXPECT_FALSE(store.WaitForFrameAfter(0, past));

    // The frame may arrive before or during the wait below; both must end it with true. The hour
    // only bounds a failing run.
    std::thread writer([&store] {
        WriteTwoPixels(store.Writable(0), PixelOrder::BGRx);
        store.Publish(0);
    });
    EXPECT_TRUE(
        store.WaitForFrameAfter(0, std::chrono::steady_clock::now() + std::chrono::hours(1)));
    writer.join();

    // A pointer report is no fresh frame.
    const std::uint64_t serial = store.LatestFrameSerial();
    store.PublishCursor(0, true, 1, 1);
    EXPECT_FALSE(store.WaitForFrameAfter(serial, std::chrono::steady_clock::now()));
}

// Two monitors; the GUI thread wants frames of monitor 1 and reports on
// monitor 0 newer than the store's serial when it began to watch.
class FrameStoreNewsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store.SetNewsListener([this] { ++told; });
        WriteTwoPixels(store.Writable(0), PixelOrder::BGRx);
        store.Publish(0);
        store.PublishCursor(1, true, 1, 1);
        wanted.after = wanted.reportsAfter = store.LatestSerial();
        wanted.frames = {false, true};
        wanted.reports = {true, false};
    }

    void PublishFrame(std::size_t monitor) {
        WriteTwoPixels(store.Writable(monitor), PixelOrder::BGRx);
        store.Publish(monitor);
    }

    FrameStore store{2};
    NewsWanted wanted;
    // A plain int is enough: these tests publish on their own thread and expect the listener to
    // have run when the call returns.
    int told = 0;
};

TEST_F(FrameStoreNewsTest, OnlyTheFirstPublicationWantedIsToldUntilTheNextWatch) {
    store.WatchNews(wanted);
    EXPECT_EQ(told, 0) << "nothing newer yet";
    PublishFrame(0);
    store.PublishCursor(1, true, 5, 5);
    store.PublishCursor(0, false, 0, 0);
    EXPECT_EQ(told, 0) << "frames of the other monitor, reports elsewhere or off it";
    EXPECT_FALSE(store.HasNews(wanted));
    PublishFrame(1);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(store.HasNews(wanted));
    PublishFrame(1);
    store.PublishCursor(0, true, 2, 2);
    EXPECT_EQ(told, 1);

    wanted.after = wanted.reportsAfter = store.LatestSerial();
    store.WatchNews(wanted);
    store.PublishCursor(0, true, 3, 3);
    EXPECT_EQ(told, 2);
}

// A cast repeats its report with every frame while the pointer rests.
TEST_F(FrameStoreNewsTest, OnlyAReportThatMovesThePointerIsNewsAndFramesCountFromTheirOwnSerial) {
    store.PublishCursor(0, true, 4, 4);
    const std::uint64_t reportSerial = store.LatestSerial();
    PublishFrame(1);
    wanted.reportsAfter = reportSerial;
    wanted.after = store.LatestSerial();
    store.WatchNews(wanted);
    store.PublishCursor(0, true, 4, 4);
    EXPECT_EQ(told, 0) << "the report where the last one was";
    EXPECT_FALSE(store.HasNews(wanted));
    EXPECT_EQ(store.Cursor(0).serial, store.LatestSerial()) << "yet it is the newest";
    store.PublishCursor(0, true, 4, 5);
    EXPECT_EQ(told, 1);

    // A frame whose buffer moves the pointer is told once.
    wanted.after = wanted.reportsAfter = store.LatestSerial();
    wanted.frames = {true, false};
    store.WatchNews(wanted);
    WriteTwoPixels(store.Writable(0), PixelOrder::BGRx);
    store.Publish(0, PointerSeen{true, 5, 5});
    EXPECT_EQ(told, 2);
    wanted.frames = {false, true};

    // A move; then a report that the GUI thread took, while the frame it
    // read is from before the move.
    const std::uint64_t move = store.LatestSerial();
    store.PublishCursor(0, true, 6, 6);
    wanted.after = move;
    wanted.reportsAfter = store.LatestSerial();
    store.WatchNews(wanted);
    EXPECT_EQ(told, 2) << "a report taken already";
    PublishFrame(1);
    EXPECT_EQ(told, 3) << "a frame since the move";
}

TEST_F(FrameStoreNewsTest, WhatCameBeforeTheWatchIsToldAtOnceAndAStoppedWatchHearsNothing) {
    PublishFrame(1);
    store.WatchNews(wanted);
    EXPECT_EQ(told, 1);

    wanted.after = wanted.reportsAfter = store.LatestSerial();
    store.WatchNews(wanted);
    store.StopNews();
    PublishFrame(1);
    EXPECT_EQ(told, 1);
    store.TellStopped();
    EXPECT_EQ(told, 2);
}

TEST(FrameStoreTest, WaitingForAMonitorsFrameCountsOnlyThatMonitorsFrames) {
    FrameStore store(2);
    WriteTwoPixels(store.Writable(0), PixelOrder::BGRx);
    store.Publish(0);
    const std::uint64_t serial = store.LatestSerial();
    Frame taken;
    ASSERT_TRUE(store.TakeNewest(0, taken));
    // A deadline in the past: only what is there already counts.
    const auto past = std::chrono::steady_clock::now();
    EXPECT_TRUE(store.WaitForFrameOn(0, serial - 1, past)) << "taken, yet newer than asked";
    EXPECT_FALSE(store.WaitForFrameOn(0, serial, past));
    WriteTwoPixels(store.Writable(1), PixelOrder::BGRx);
    store.Publish(1);
    store.PublishCursor(0, true, 1, 1);
    EXPECT_FALSE(store.WaitForFrameOn(0, serial, past));
    EXPECT_TRUE(store.WaitForFrameOn(1, serial, past));

    // Read before the writer starts, which may publish before the wait begins.
    const std::uint64_t before = store.LatestSerial();
    std::thread writer([&store] {
        WriteTwoPixels(store.Writable(0), PixelOrder::BGRx);
        store.Publish(0);
    });
    EXPECT_TRUE(
        store.WaitForFrameOn(0, before, std::chrono::steady_clock::now() + std::chrono::hours(1)));
    writer.join();
}

// The capture's side of frames read in place: it shows buffer n in its
// frame, publishes, and gives back the buffer of the frame handed back. In
// any order of publications and takes, the GUI's frame and "ready" show
// buffers still held, so no buffer is written while a frame shows it.
TEST(FrameStoreTest, ABufferReadInPlaceGoesBackOnlyOnceNoFrameShowsIt) {
    static const std::uint8_t pixels[8] = {};
    for (const std::string_view order : {"PTPPTPTTPPPT", "PPPPTTPT", "TPTPTPTP"}) {
        FrameStore store(1);
        std::vector<std::uint64_t> held;
        std::uint64_t next = 0;
        Frame front;
        for (const char step : order) {
            if (step == 'T') {
                store.TakeNewest(0, front);
            } else {
                store.Writable(0).ShowInPlace({pixels, 8, OutputTransform::Normal, ++next}, 2, 1,
                                              PixelOrder::BGRx);
                held.push_back(next);
                store.Publish(0);
                const std::uint64_t back = std::exchange(store.Writable(0).inBuffer.buffer, 0);
                if (back != 0) {
                    EXPECT_NE(back, front.inBuffer.buffer) << order;
                    held.erase(std::find(held.begin(), held.end(), back));
                }
            }
            const std::uint64_t shown = front.inBuffer.buffer;
            EXPECT_TRUE(shown == 0 || std::count(held.begin(), held.end(), shown) == 1) << order;
            EXPECT_LE(held.size(), 2u) << order;
        }
    }
}

// A stream that renegotiates lets go of its buffers and their memory: no
// frame that shows one is read after.
TEST(FrameStoreTest, FramesOfBuffersLetGoOfAreEmptiedBeforeTheGuiReads) {
    static const std::uint8_t pixels[8] = {0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0};
    FrameStore store(2);
    const auto publish = [&](std::size_t monitor, std::uint64_t buffer) {
        store.Writable(monitor).ShowInPlace({pixels, 8, OutputTransform::Normal, buffer}, 2, 1,
                                            PixelOrder::BGRx);
        store.Publish(monitor);
    };
    std::vector<Frame> frames(2);
    publish(0, 1);
    publish(1, 1);
    ASSERT_TRUE(store.TakeNewest(0, frames[0]));
    ASSERT_TRUE(store.TakeNewest(1, frames[1]));
    publish(0, 2);

    store.ForgetBuffers(0, 2);
    {
        const auto reading = store.LockForReading(frames);
        EXPECT_TRUE(frames[0].Empty());
        EXPECT_EQ(frames[1].Pixel(1, 0), 0xFF445566u) << "the other monitor's stays";
    }
    EXPECT_FALSE(store.TakeNewest(0, frames[0])) << "ready showed buffer 2";

    publish(0, 3);
    ASSERT_TRUE(store.TakeNewest(0, frames[0]));
    const auto reading = store.LockForReading(frames);
    EXPECT_EQ(frames[0].Pixel(0, 0), 0xFF112233u);
}

} // namespace
