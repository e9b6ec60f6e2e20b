#include "app/TApplication.h"
#include "app/TGui.h"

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
