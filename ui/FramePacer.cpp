#include "ui/FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <cmath>

FramePacer::FramePacer(QWidget* window, qint64 frameNanoseconds)
    : window_(window), frameNanoseconds_(frameNanoseconds) {
    window_->installEventFilter(this);
}

// Qt posts no update request when nothing is marked dirty yet, so the
// pacer posts one of its own, once until the pass has run.
void FramePacer::RequestPass() {
    if (passRequested_)
        return;
    passRequested_ = true;
    QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest));
}

void FramePacer::PaintHeld() {
    QCoreApplication::sendPostedEvents(window_, QEvent::UpdateRequest);
    if (frameEnd_.isActive())
        Paint();
}

// A request that is held stays pending in Qt, which posts no other until a
// pass has run; the one sent at the frame's end paints everything since.
bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::UpdateRequest)
        return false;
    if (frameEnd_.isActive())
        return true;
    const qint64 frame = FrameNanoseconds();
    const qint64 elapsed = sinceFrame_.isValid() ? sinceFrame_.nsecsElapsed() : -1;
    if (elapsed < 0 || elapsed >= frame) {
        sinceFrame_.start();
        Prepare();
        return false;
    }
    const auto left = std::ceil(double(frame - elapsed) / 1e6);
    frameEnd_.start(int(left), Qt::PreciseTimer, this);
    return true;
}

void FramePacer::timerEvent(QTimerEvent* event) {
    if (event->timerId() == frameEnd_.timerId())
        Paint();
}

qint64 FramePacer::FrameNanoseconds() const {
    if (frameNanoseconds_ > 0)
        return frameNanoseconds_;
    const QScreen* screen = window_->screen();
    const qreal rate = screen ? screen->refreshRate() : 0;
    return qint64(1e9 / (rate >= 1 ? rate : 60));
}

// What `BeforePass` marks dirty joins the pass that is about to run.
void FramePacer::Prepare() {
    if (!passRequested_)
        return;
    passRequested_ = false;
    if (BeforePass)
        BeforePass();
}

// The pass starts a frame of its own: the request is let through.
void FramePacer::Paint() {
    frameEnd_.stop();
    sinceFrame_.invalidate();
    Prepare();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
}
