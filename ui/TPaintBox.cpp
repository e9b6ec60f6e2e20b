#include "TPaintBox.h"
#include "TPaintBoxAccessible.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {
    // Moves are reported without a button held too, as a running drag whose
    // release went astray still follows the pointer.
    setMouseTracking(true);
    InstallTPaintBoxAccessibility();
}

PointerEvent TPaintBox::PointerOf(const QMouseEvent& event) const {
    // The scene position is the window's, kept to the platform's precision;
    // the widget position is rounded to whole logical pixels on its way.
    const QPointF inWindow = event.scenePosition();
    const QPointF global = event.globalPosition();
    const QScreen* screen = this->screen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    return {inWindow.x(), inWindow.y(), global.x(),       global.y(),
            double(origin.x()), double(origin.y()), devicePixelRatioF(), std::nullopt};
}

void TPaintBox::paintEvent(QPaintEvent*) {
    if (!OnPaint)
        return;
    QPainter canvas(this);
    OnPaint(this, canvas);
}

// Handlers are called through a copy: a handler may detach itself.
template <typename Handler, typename... Args>
static void Call(const Handler& handler, Args... args) {
    if (handler) {
        Handler copy = handler;
        copy(args...);
    }
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
    event->accept();
    Call(OnMouseDown, this, event->button(), event->modifiers(), PointerOf(*event));
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    Call(OnMouseMove, this, event->modifiers(), PointerOf(*event));
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    Call(OnMouseUp, this, event->button(), event->modifiers(), PointerOf(*event));
}

// Qt reports a double-click as press, release, double-click, release; the
// handlers expect the notification followed by a second press. Only the left
// button's double-click is a notification; others are plain second presses.
void TPaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton)
        Call(OnDblClick, this);
    Call(OnMouseDown, this, event->button(), event->modifiers(), PointerOf(*event));
}
