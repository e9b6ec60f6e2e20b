// Drawing of the zoom viewer, the slot swatches, the graph and the colour
// text. Images are drawn when the data changes; paint handlers only copy.
#include "model/ViewerDrawing.h"
#include "ui/QtConversions.h"
#include "ui/TForm1.h"
#include "ui/TPaintBox.h"

#include <QLineEdit>
#include <QPainter>

namespace {
PixelRect RelativeBounds(const QWidget* control, const QWidget* origin) {
    const QRect g = control->geometry();
    const QPoint o = origin->geometry().topLeft();
    return {g.left() - o.x(), g.top() - o.y(), g.left() + g.width() - o.x(),
            g.top() + g.height() - o.y()};
}
} // namespace

// The enlargement is computed at the screen's physical resolution, so a
// scaled display still shows sharp blocks.
void TForm1::PaintBox1Paint(TPaintBox* Sender, QPainter& Canvas) {
    const qreal ratio = Sender->devicePixelRatioF();
    const Image& view = PaintBox1Picture.Draw(Current->GetBitmap(), Sender->width(),
                                           Sender->height(), ZoomFactor(Options.Zoom), ratio);
    QImage shown = QImageOf(view);
    shown.setDevicePixelRatio(ratio);
    Canvas.drawImage(QPointF(0, 0), shown);
}

void TForm1::PaintBox2Paint(TPaintBox*, QPainter& Canvas) {
    Canvas.drawImage(QPoint(0, 0), QImageOf(*SwatchBitmap));
}

void TForm1::PaintBox5Paint(TPaintBox*, QPainter& Canvas) {
    Canvas.drawImage(QPoint(0, 0), QImageOf(*GraphBitmap));
}

void TForm1::ToggleCentreMark() {
    ToggleCentrePixel(Current->GetBitmap());
}

// Changes are painted in the window's next pass (see FramePacer).
void TForm1::RepaintViewer() {
    PaintBox1->update();
}

// Only the slots whose colour changed are painted again.
void TForm1::RefreshColour() {
    ColourUnshown = false;
    const auto viewers = SlotViewers();
    std::array<PixelRect, 3> slotRects;
    std::array<TColor, 3> colours;
    for (std::size_t slot = 0; slot < viewers.size(); ++slot) {
        slotRects[slot] = RelativeBounds(viewers[slot], PaintBox2);
        colours[slot] = Current->GetColour(int(slot));
    }
    const PixelRect changed = SwatchBitmapDrawn.Draw(*SwatchBitmap, slotRects, colours);
    if (changed.Width() > 0)
        PaintBox2->update(changed.left, changed.top, changed.Width(), changed.Height());
    // The graph's own visibility, not the window's: it is drawn before the
    // window is first shown.
    if (!PaintBox5->isHidden()) {
        DrawGraph(*GraphBitmap, Current->GetActiveColour(),
                  ColourOf(palette().color(QPalette::Window)));
        PaintBox5->update();
    }
    QString text;
    FormatColour(Current->GetActiveColour(), text);
    Edit1->setText(text);
    // Unlike selectAll(), this does not lay the text out a second time.
    Edit1->setSelection(0, int(text.size()));
    DescribeColours();
}
