#pragma once
#include <QApplication>

// Shows the error box of an error that escaped, with the program's name as
// caption; a full stop is appended to a message that does not end in one.
void ShowException(const QString& message);

// The application object. An error escaping an event handler is shown in
// the error box and the event loop goes on.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
