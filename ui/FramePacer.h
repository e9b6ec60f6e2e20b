#pragma once
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QWidget;

// Holds a window's repaints to one pass per display frame. Qt paints every
// change that reached the window since the last pass in one go, with one
// flush, when the window receives its update request; the pacer lets the
// first request after a quiet frame through at once and holds later ones to
// the end of the frame. So a drag samples at every pointer event while the
// window paints at the display's rate, and the last change of a drag is
// painted at the end of its frame.
class FramePacer : public QObject {
  public:
    // A frame lasts `frameNanoseconds`, or with 0 one refresh of the
    // window's screen.
    explicit FramePacer(QWidget* window, qint64 frameNanoseconds = 0);

    // Asks for a pass that first runs `BeforePass`: for changes whose own
    // drawing is worth doing only once per frame.
    void RequestPass();
    std::function<void()> BeforePass;

    // Paints a held pass now (tests read what the window shows).
    void PaintHeld();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    qint64 FrameNanoseconds() const;
    void Prepare();
    void Paint();

    QWidget* window_;
    qint64 frameNanoseconds_;
    QElapsedTimer sinceFrame_;
    QBasicTimer frameEnd_;
    bool passRequested_ = false;
};
