// The pointer's shape during a sampling drag.
#include "model/DragCross.h"
#include "ui/QtConversions.h"
#include "ui/TForm1.h"
#include "ui/TPaintBox.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <cmath>

namespace {
// Qt 6.4 gives an X server the pixmap's pixels and the hot spot as they
// are, in device pixels, while on Wayland it takes the hot spot in the
// pixmap's logical pixels.
bool HotSpotInDevicePixels() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The cross drawn at the screen's own ratio, one picture pixel on one
// device pixel.
QCursor DragCross(double ratio) {
    const DragCrossShape shape = DragCrossShape::At(ratio);
    const Image cross = DrawDragCross(shape);
    // A copy: the pixmap may keep sharing the pixels, which end with `cross`.
    QPixmap pixmap = QPixmap::fromImage(QImageOf(cross, QImage::Format_ARGB32).copy());
    pixmap.setDevicePixelRatio(ratio);
    const int hotSpot =
        HotSpotInDevicePixels() ? shape.centre : int(std::lround(shape.centre / ratio));
    return QCursor(pixmap, hotSpot, hotSpot);
}
} // namespace

// The cross's clear middle shows the exact pixel that is sampled, and no
// compositor that paints the pointer into the screen paints over it. The
// pressed viewer holds the pointer's implicit grab until the release, so its
// cursor is shown over the whole screen; any end of the drag gives the
// normal pointer back at once, even while the button is still held.
void TForm1::ShowDragPointer(TPaintBox* viewer, bool dragging) {
    if (dragging)
        viewer->setCursor(DragCross(viewer->devicePixelRatioF()));
    else
        viewer->unsetCursor();
}
