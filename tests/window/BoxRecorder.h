/*
 * Filters the application's events for a message box being shown, stores its texts and icon, and
 * has OK clicked from the event loop.
 */
#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <vector>

// Records every message box that opens and closes it with OK.
class BoxRecorder : public QObject {
  public:
    BoxRecorder() { qApp->installEventFilter(this); }
    struct Box {
        QString text;
        QString caption;
        QMessageBox::Icon icon;
    };
    std::vector<Box> boxes;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            boxes.push_back({box->text(), box->windowTitle(), box->icon()});
            // The click waits until the Show event is done, and is dropped if the box dies first.
            QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
        }
        return false;
    }
};
