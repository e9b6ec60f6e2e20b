#include "app/TApplication.h"
#include "ui/TGui.h"

#include <QMessageBox>

#include <exception>

void ShowException(const QString& message) {
    QString text = message;
    if (!text.isEmpty() && text.back() > QChar('.'))
        text += '.';
    QMessageBox box(QMessageBox::Critical, ProductName, text, QMessageBox::Ok);
    box.exec();
}

void ShowCurrentException() {
    try {
        throw;
    } catch (const std::exception& error) {
        ShowException(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowException(QString());
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}

// The window is small: sending its repaints over the X socket is cheaper than
// Qt's shared-memory upload, which waits on the server before every repaint
// and so slows each zoom step of a drag.
void PrepareWindowSystem() {
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}
