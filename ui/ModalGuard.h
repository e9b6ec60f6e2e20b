#pragma once
#include <QObject>

// Keeps pointer events from the widgets it watches while a modal window (a
// message box or the colour dialog) is open. The window system blocks the
// windows behind a modal one, but a press, move or release that reaches a
// viewer all the same must not start a drag or ask for the colour dialog
// from inside the dialog's own loop.
class ModalGuard : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
