#pragma once
#include "FormFixture.h"
#include "ui/TPaintBox.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>

#include <array>
#include <functional>
#include <ostream>
#include <vector>

// Everything a drag may change, taken apart so that two moments compare.
struct RecordState {
    Image image;
    std::array<TColor, 3> colours{};
    int active = -1;

    static RecordState Of(AppData& record) {
        return {record.GetBitmap(),
                {record.GetColour(0), record.GetColour(1), record.GetColour(2)},
                record.GetActive()};
    }
    bool operator==(const RecordState& o) const {
        return image == o.image && colours == o.colours && active == o.active;
    }
    bool operator!=(const RecordState& o) const { return !(*this == o); }
};

// Images print as their size and a checksum, with their centre pixel.
inline void PrintTo(const Image& image, std::ostream* out) {
    std::uint32_t sum = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            sum = sum * 31 + image.Pixel(x, y);
    *out << image.Width() << "x" << image.Height() << " sum " << std::hex << sum;
    if (!image.Empty())
        *out << " centre " << image.Pixel(image.Width() / 2, image.Height() / 2);
    *out << std::dec;
}

inline void PrintTo(const RecordState& state, std::ostream* out) {
    *out << "colours " << std::hex << state.colours[0] << ", " << state.colours[1] << ", "
         << state.colours[2] << std::dec << "; active " << state.active << "; image ";
    PrintTo(state.image, out);
}

// Counts the paint events and the area they painted, and remembers the key
// presses a widget receives.
class EventSpy : public QObject {
  public:
    explicit EventSpy(QObject* watched) { watched->installEventFilter(this); }
    int paints = 0;
    QRegion painted;
    std::vector<int> keyPresses;
    std::vector<int> keyReleases;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        else if (event->type() == QEvent::KeyPress)
            keyPresses.push_back(static_cast<QKeyEvent*>(event)->key());
        else if (event->type() == QEvent::KeyRelease)
            keyReleases.push_back(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
};

class DragTest : public FormTest {
  protected:
    void SetOptions(const std::function<void(AppSystemOptions&)>& change) {
        AppSystemOptions options = form->Options;
        change(options);
        form->ApplyOptions(options);
    }
    void SetSnap(bool on) {
        SetOptions([on](AppSystemOptions& o) { o.Snap = on; });
    }

    RecordState CurrentState() const { return RecordState::Of(*form->Current); }
    RecordState UndoState() const { return RecordState::Of(*form->UndoSnapshot); }
    bool UndoEnabled() const { return form->Function_Undo_MItem->isEnabled(); }
    bool RedoEnabled() const { return form->Function_Redo_MItem->isEnabled(); }

    // The screen's pixels around (x, y) as a capture holds them, without mark.
    Image CaptureAround(int x, int y) const {
        Image capture(105, 73);
        for (int row = 0; row < 73; ++row)
            for (int column = 0; column < 105; ++column)
                capture.SetPixel(column, row,
                                 PixelFromColour(PatternColour(x - 52 + column, y - 36 + row)));
        return capture;
    }
    static Image WithMark(Image image) {
        image.SetPixel(52, 36, image.Pixel(52, 36) ^ 0x00FFFFFFu);
        return image;
    }

    // The double-click notification and second press as Qt delivers them.
    static void SendDoubleClick(QWidget* viewer, Qt::MouseButton button = Qt::LeftButton) {
        const QPointF local(2, 2);
        QMouseEvent event(QEvent::MouseButtonDblClick, local, viewer->mapToGlobal(local), button,
                          button, {});
        QApplication::sendEvent(viewer, &event);
    }

    std::vector<TPaintBox*> Viewers() const {
        return {form->PaintBox1, form->PaintBox2, form->PaintBox3, form->PaintBox4};
    }

    // At rest every viewer takes presses only; the slot areas also take the
    // double-click notification.
    void ExpectRestHandlers() const {
        for (TPaintBox* viewer : Viewers()) {
            EXPECT_TRUE(viewer->OnMouseDown) << viewer->objectName().toStdString();
            EXPECT_FALSE(viewer->OnMouseMove);
            EXPECT_FALSE(viewer->OnMouseUp);
            EXPECT_EQ(bool(viewer->OnDblClick), viewer != form->PaintBox1);
        }
        EXPECT_EQ(form->DragSource, nullptr);
        EXPECT_FALSE(form->ViewerCaptured);
        EXPECT_FALSE(form->DragChanged);
    }

    // While a drag runs only its source follows moves and releases, and it
    // ignores presses.
    void ExpectDragHandlers(TPaintBox* source) const {
        EXPECT_EQ(form->DragSource, source);
        for (TPaintBox* viewer : Viewers()) {
            const bool isSource = viewer == source;
            EXPECT_EQ(bool(viewer->OnMouseDown), !isSource);
            EXPECT_EQ(bool(viewer->OnMouseMove), isSource);
            EXPECT_EQ(bool(viewer->OnMouseUp), isSource);
        }
    }
};

// A grabbed widget's pixel as a colour value.
inline TColor ColourAt(const QImage& image, int x, int y) {
    const QRgb rgb = image.pixel(x, y);
    return TColor(qRed(rgb)) | TColor(qGreen(rgb)) << 8 | TColor(qBlue(rgb)) << 16;
}
