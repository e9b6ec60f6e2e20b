// The window over the portal source: drags that sample the cast's frames,
// a producer that stalls while the window keeps going, and a settings file
// that the portal leaves alone.
#include "PortalFixture.h"
#include "ui/TGui.h"
#include "ui/TForm1.h"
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

    static Image Around(int x, int y) {
        Image image(105, 73);
        for (int row = 0; row < 73; ++row)
            for (int column = 0; column < 105; ++column)
                image.SetPixel(column, row,
                               0xFF000000u | MonitorPattern(x - 52 + column, y - 36 + row));
        return image;
    }

    QByteArray ReadSettings() const {
        QFile file(SettingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    QTemporaryDir folder;
    QString savedSettingsPath;
    TestProducer* monitor = nullptr;
    PortalScreenSource* screen = nullptr;
    std::unique_ptr<TForm1> form;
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
