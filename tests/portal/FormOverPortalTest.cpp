// The window over the portal source: drags that sample the cast's frames,
// a producer that stalls while the window keeps going, a live view that
// catches up with a pointer at rest, a cast without pictures, a cast that
// the desktop ends during a drag, clicks quicker than the cast's start, and
// a settings file that the portal leaves alone.
#include "PortalFixture.h"
#include "tests/window/BoxRecorder.h"
#include "ui/TForm1.h"
#include "ui/TGui.h"
#include "ui/TPaintBox.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

class FormOverPortalTest : public PortalTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PortalTest::SetUp());
        ASSERT_TRUE(folder.isValid());
        savedSettingsPath = SettingsPath;
        SettingsPath = folder.filePath("settings.ini");
        monitor = &AddMonitor(0, 0, 800, 600);
        ASSERT_NO_FATAL_FAILURE(StartSource());
        ASSERT_NO_FATAL_FAILURE(Grant());
    }
    void TearDown() override {
        form.reset();
        SettingsPath = savedSettingsPath;
        PortalTest::TearDown();
    }

    // The window of a new run, over a new source that finds the stored
    // permission.
    void ShowForm() {
        ASSERT_NO_FATAL_FAILURE(StartSource());
        screen = source.get();
        form = std::make_unique<TForm1>(std::move(source));
        form->show();
    }

    void SetSnap(bool on) {
        AppSystemOptions options = form->Options;
        options.Snap = on;
        form->ApplyOptions(options);
    }

    void Press(TPaintBox* viewer, double x, double y) {
        viewer->OnMouseDown(viewer, Qt::LeftButton, {}, WindowEvent(x, y));
    }
    void Move(TPaintBox* viewer, double x, double y) {
        viewer->OnMouseMove(viewer, {}, WindowEvent(x, y));
    }
    void Release(TPaintBox* viewer, double x, double y) {
        viewer->OnMouseUp(viewer, Qt::LeftButton, {}, WindowEvent(x, y));
    }

    // Frames with the pointer at the press, (130, 90) on the desktop for a
    // press at (30, 40), until the window's source has one.
    void SendFramesOfThePress() {
        ASSERT_TRUE(WaitFor([&] { return screen->Capturing() && monitor->Streaming(); }));
        ASSERT_TRUE(WaitFor([&] {
            monitor->SendFrame([](int x, int y) { return MonitorPattern(x, y); },
                               TestProducer::Cursor{130, 90});
            return screen->EveryMonitorShown();
        }));
    }

    static Image Around(int x, int y, std::uint32_t tint = 0) {
        Image image(105, 73);
        for (int row = 0; row < 73; ++row)
            for (int column = 0; column < 105; ++column)
                image.SetPixel(column, row,
                               0xFF000000u |
                                   (MonitorPattern(x - 52 + column, y - 36 + row) ^ tint));
        return image;
    }
    // The zoom as a live drag shows it, with the mark at its centre.
    static Image Marked(Image image) {
        image.SetPixel(52, 36, image.Pixel(52, 36) ^ 0x00FFFFFFu);
        return image;
    }

    // Counts the source's news to the window.
    void CountUpdates() {
        screen->OnUpdate = [this, windows = screen->OnUpdate] {
            ++updates;
            windows();
        };
    }

    bool UndoEnabled() const { return form->Function_Undo_MItem->isEnabled(); }

    QByteArray ReadSettings() const {
        QFile file(SettingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    QTemporaryDir folder;
    QString savedSettingsPath;
    TestProducer* monitor = nullptr;
    PortalScreenSource* screen = nullptr;
    std::unique_ptr<TForm1> form;
    int updates = 0;
    BoxRecorder recorder;
};

TEST_F(FormOverPortalTest, AColourDragPicksTheCastsPixelUnderThePointerAtTheRelease) {
    ASSERT_NO_FATAL_FAILURE(ShowForm());
    SetSnap(true);
    Press(form->PaintBox3, 30, 40);
    ASSERT_EQ(form->DragSource, form->PaintBox3);
    ASSERT_NO_FATAL_FAILURE(SendFramesOfThePress());
    Move(form->PaintBox3, 400.5, 300.25);
    Release(form->PaintBox3, 401.25, 301.5);
    EXPECT_EQ(form->DragSource, nullptr);
    EXPECT_EQ(form->Current->GetColour(1), MonitorColour(501, 351));
    EXPECT_TRUE(WaitFor([&] { return portal->SessionsOpen() == 0; }));
    EXPECT_FALSE(screen->Capturing());
}

TEST_F(FormOverPortalTest, AStalledCastNeverHoldsTheWindowAndTheZoomShowsItsNewestFrame) {
    ASSERT_NO_FATAL_FAILURE(ShowForm());
    SetSnap(false);
    Press(form->PaintBox1, 30, 40);
    ASSERT_NO_FATAL_FAILURE(SendFramesOfThePress());
    // The producer sends nothing more: moves read its newest frame, and the
    // release's wait for a fresh one ends at its bound.
    for (int step = 0; step < 50; ++step) {
        Move(form->PaintBox1, 10 + step, 20);
        ASSERT_EQ(form->ViewerCaptured, true);
    }
    Image marked = Around(110 + 49, 70);
    marked.SetPixel(52, 36, marked.Pixel(52, 36) ^ 0x00FFFFFFu);
    EXPECT_EQ(form->Current->GetBitmap(), marked);
    SetSnap(true);
    Release(form->PaintBox1, 200, 100);
    EXPECT_EQ(form->DragSource, nullptr);
    EXPECT_EQ(form->Current->GetBitmap(), Around(300, 150));
}

// The pointer rests where the move's frame did not show it yet: the frame
// that does comes without a pointer event, and the zoom shows it; later
// frames at rest, 60 a second, wake the window no more.
TEST_F(FormOverPortalTest, ALiveZoomCatchesUpWithAPointerAtRestAndIsNotWokenOnceCurrent) {
    ASSERT_NO_FATAL_FAILURE(ShowForm());
    SetSnap(false);
    Press(form->PaintBox1, 30, 40);
    ASSERT_NO_FATAL_FAILURE(SendFramesOfThePress());
    // One more frame, sent again only if it was lost, that an event where
    // the pointer is shows: then no earlier frame is on its way.
    ASSERT_TRUE(WaitFor([&] {
        monitor->SendFrame([](int x, int y) { return MonitorPattern(x, y) ^ 0x030303; },
                           TestProducer::Cursor{130, 90});
        return QTest::qWaitFor(
            [&] {
                Move(form->PaintBox1, 30, 40);
                return form->Current->GetBitmap() == Marked(Around(130, 90, 0x030303));
            },
            2000);
    }));
    CountUpdates();
    Move(form->PaintBox1, 60, 70);
    ASSERT_EQ(form->Current->GetBitmap(), Marked(Around(160, 120, 0x030303)));

    ASSERT_TRUE(monitor->SendFrame([](int x, int y) { return MonitorPattern(x, y) ^ 0x010101; },
                                   TestProducer::Cursor{160, 120}));
    ASSERT_TRUE(
        WaitFor([&] { return form->Current->GetBitmap() == Marked(Around(160, 120, 0x010101)); }));
    QCoreApplication::processEvents();
    const int caughtUp = updates;
    monitor->Tick([](int x, int y, int) { return MonitorPattern(x, y) ^ 0x020202; },
                  TestProducer::Cursor{160, 120});
    const int frames = monitor->FramesSent();
    ASSERT_TRUE(WaitFor([&] { return monitor->FramesSent() >= frames + 30; }));
    monitor->Tick(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, caughtUp);
    EXPECT_EQ(form->Current->GetBitmap(), Marked(Around(160, 120, 0x010101)));
    Release(form->PaintBox1, 60, 70);
}

// The order in which the cast reports a live drag's moves: `lag` moves
// after the window has each (-1: before it), from move `first` on (0: the
// pointer held still at the press is reported), and always the rest.
struct CastOrder {
    const char* name;
    int lag;
    int first;
};

// Live drags (Snap off), in turn on the zoom viewer and on slot 1, moved in
// equal steps and left resting, each on a pixel of its own: along equal
// steps a report paired with an event one move off explains the path as
// well as the right pairing does.
class LiveDragTest : public FormOverPortalTest {
  protected:
    struct Drag {
        TPaintBox* viewer;
        double pressX, pressY;
        int stepX, stepY;
        int moves;
    };

    // The window's client area is at (200, 100) on the desktop, so that
    // every drag's zoom lies on the monitor.
    static TestProducer::Cursor ReportOf(const Drag& drag, int move) {
        return {int(200 + drag.pressX) + move * drag.stepX,
                int(100 + drag.pressY) + move * drag.stepY};
    }

    // A frame with the pointer at `cursor`, sent again only if it was lost,
    // until the window's source has its report.
    void SendReport(TestProducer::Cursor cursor) {
        ASSERT_TRUE(WaitFor([&] {
            monitor->SendFrame([](int x, int y) { return MonitorPattern(x, y); }, cursor);
            return QTest::qWaitFor(
                [&] {
                    const CursorReport report = screen->NewestReport(0);
                    return report.onMonitor && report.x == cursor.x && report.y == cursor.y;
                },
                2000);
        })) << cursor.x
            << "," << cursor.y;
    }

    void MoveAndReport(const Drag& drag, const CastOrder& order) {
        Press(drag.viewer, drag.pressX, drag.pressY);
        ASSERT_TRUE(WaitFor([&] { return screen->Capturing() && monitor->Streaming(); }));
        const auto reported = [&](int move) {
            return move >= order.first && move >= 0 && move <= drag.moves;
        };
        for (int event = 0; event <= drag.moves; ++event) {
            if (event > 0) {
                if (order.lag < 0 && reported(event)) {
                    ASSERT_NO_FATAL_FAILURE(SendReport(ReportOf(drag, event)));
                }
                Move(drag.viewer, drag.pressX + event * drag.stepX,
                     drag.pressY + event * drag.stepY);
            }
            // Ahead of the window, the cast can report the press only once
            // it came.
            const int shown = order.lag >= 0 ? event - order.lag : event == 0 ? 0 : -1;
            if (reported(shown)) {
                ASSERT_NO_FATAL_FAILURE(SendReport(ReportOf(drag, shown)));
            }
        }
        for (int move = drag.moves - order.lag + 1; move <= drag.moves; ++move)
            ASSERT_NO_FATAL_FAILURE(SendReport(ReportOf(drag, move)));
    }

    // The drag's viewer shows the pixel at `rest`, with the mark while the
    // drag holds the zoom.
    bool Shows(const Drag& drag, TestProducer::Cursor rest, bool held) const {
        if (drag.viewer == form->PaintBox3)
            return form->Current->GetColour(1) == MonitorColour(rest.x, rest.y);
        const Image around = Around(rest.x, rest.y);
        return form->Current->GetBitmap() == (held ? Marked(around) : around);
    }
};

TEST_F(LiveDragTest, EveryLiveDragShowsThePixelWhereThePointerRestsWhateverTheCastsOrder) {
    ASSERT_NO_FATAL_FAILURE(ShowForm());
    SetSnap(false);
    const CastOrder orders[] = {
        {"in step, the press reported", 0, 0},
        {"one move behind, the press reported", 1, 0},
        {"one move behind from the first move", 1, 1},
        {"two moves behind from the first move", 2, 1},
        {"one move ahead, the press reported", -1, 0},
        {"one move ahead from the first move", -1, 1},
    };
    const std::pair<int, int> steps[] = {{50, 0}, {0, 40}, {30, 40}, {-24, 32}};
    int drags = 0;
    for (const CastOrder& order : orders)
        for (const auto& [stepX, stepY] : steps)
            for (TPaintBox* viewer : {form->PaintBox1, form->PaintBox3}) {
                const double pressX = viewer == form->PaintBox1 ? 40 + drags % 20 : 200;
                const double pressY = viewer == form->PaintBox1 ? 30 : 40 + drags % 20;
                const Drag drag{viewer, pressX, pressY, stepX, stepY, 4 + drags % 3};
                SCOPED_TRACE(::testing::Message()
                             << order.name << ", " << (viewer == form->PaintBox1 ? "zoom" : "slot")
                             << " drag by " << drag.moves << " x " << stepX << "," << stepY);
                ++drags;
                ASSERT_NO_FATAL_FAILURE(MoveAndReport(drag, order));
                const TestProducer::Cursor rest = ReportOf(drag, drag.moves);
                EXPECT_TRUE(QTest::qWaitFor([&] { return Shows(drag, rest, true); }, 5000))
                    << "at rest";
                Release(viewer, pressX + drag.moves * stepX, pressY + drag.moves * stepY);
                EXPECT_TRUE(Shows(drag, rest, false)) << "released";
                ASSERT_TRUE(WaitFor([&] { return portal->SessionsOpen() == 0; }));
            }
}

TEST_F(FormOverPortalTest, AHeldDragOverACastWithoutPicturesSaysWhyOnceAndChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(ShowForm());
    SetSnap(false);
    const Image before = form->Current->GetBitmap();
    Press(form->PaintBox1, 30, 40);
    ASSERT_TRUE(WaitFor([&] { return screen->Capturing() && monitor->Streaming(); }));
    ASSERT_TRUE(WaitFor([&] {
        return !recorder.boxes.empty() || !monitor->SendCursorOnly(TestProducer::Cursor{130, 90});
    }));
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, "Screen sampling is not available on this desktop.\n"
                                      "The desktop sends no picture of the screen.");
    EXPECT_EQ(form->DragSource, nullptr);
    EXPECT_EQ(form->Current->GetBitmap(), before);
    EXPECT_FALSE(UndoEnabled());
}

// The desktop ends the cast while a live drag samples it: its stream's node
// goes (as mutter removes it before the portal closes the session), or the
// portal closes the session. The box gives the reason that the source gave
// when the cast stopped, and the drag changes nothing.
TEST_F(FormOverPortalTest, ACastThatTheDesktopEndsDuringADragSaysWhyAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    // The permission is kept when only the node goes, and forgotten when the
    // session closes: that case comes last.
    const Case cases[] = {
        {"its node goes",
         [&] {
             producers.clear();
             monitor = nullptr;
         }},
        {"the portal closes its session", [&] { portal->CloseSessionsByDesktop(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.boxes.clear();
        portal->monitors.clear();
        producers.clear();
        monitor = &AddMonitor(0, 0, 800, 600);
        ASSERT_NO_FATAL_FAILURE(ShowForm());
        SetSnap(false);
        const Image before = form->Current->GetBitmap();
        Press(form->PaintBox1, 30, 40);
        ASSERT_NO_FATAL_FAILURE(SendFramesOfThePress());
        Move(form->PaintBox1, 60, 70);
        ASSERT_TRUE(form->ViewerCaptured);
        c.end();
        ASSERT_TRUE(WaitFor([&] { return !recorder.boxes.empty(); }));
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].text.toStdString(),
                  "Screen sampling is not available on this desktop.\n"
                  "The desktop stopped sharing the screen.");
        EXPECT_EQ(form->DragSource, nullptr);
        EXPECT_EQ(form->Current->GetBitmap(), before);
        EXPECT_FALSE(UndoEnabled());
    }
}

// The release comes before the portal answered: the sample waits for the
// session, its stream and the first frame that places the window.
TEST_F(FormOverPortalTest, AQuickClickPicksThePixelOnceTheCastsFirstPictureCame) {
    ASSERT_NO_FATAL_FAILURE(ShowForm());
    SetSnap(true);
    monitor->Tick([](int x, int y, int) { return MonitorPattern(x, y); },
                  TestProducer::Cursor{130, 90});
    Press(form->PaintBox3, 30, 40);
    Release(form->PaintBox3, 30, 40);
    monitor->Tick(nullptr);
    EXPECT_EQ(form->DragSource, nullptr);
    EXPECT_EQ(form->Current->GetColour(1), MonitorColour(130, 90));
    EXPECT_TRUE(UndoEnabled());
    EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(FormOverPortalTest, AQuickClickThatGetsNoPictureChangesNothingAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* reason;
    };
    const Case cases[] = {
        {"silent", [] {}, "The desktop sends no picture of the screen."},
        {"refused",
         [&] {
             portal->ForgetTokens();
             portal->askUser = false;
             portal->answer = FakeAnswer::Refuse;
         },
         "The permission to share the screen was refused."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(ShowForm());
        recorder.boxes.clear();
        SetSnap(true);
        c.fault();
        const TColor before = form->Current->GetColour(1);
        Press(form->PaintBox3, 30, 40);
        Release(form->PaintBox3, 30, 40);
        EXPECT_EQ(form->DragSource, nullptr);
        EXPECT_EQ(form->Current->GetColour(1), before);
        EXPECT_FALSE(UndoEnabled());
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].text,
                  QString("Screen sampling is not available on this desktop.\n") + c.reason);
    }
}

TEST_F(FormOverPortalTest, ThePortalLeavesTheSettingsFileAsItWas) {
    const QByteArray settings = "[settings]\r\noptions=0,0,1,1,0,0,1,1,0\r\nothers=40,30,1,2,3\r\n";
    {
        QFile file(SettingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    ASSERT_NO_FATAL_FAILURE(ShowForm());
    const Image before = form->Current->GetBitmap();
    Press(form->PaintBox1, 30, 40);
    ASSERT_NO_FATAL_FAILURE(SendFramesOfThePress());
    Release(form->PaintBox1, 60, 40);
    // Where exactly it was taken is the subject of the tests above.
    EXPECT_FALSE(form->Current->GetBitmap() == before) << "the drag captured nothing";
    form.reset();
    EXPECT_EQ(ReadSettings(), settings);
    EXPECT_FALSE(StoredToken().empty());
}

} // namespace
