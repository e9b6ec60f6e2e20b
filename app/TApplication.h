#pragma once
#include <QApplication>

// Shows the error box of an error that escaped, with the program's name as
// caption. A full stop is appended to a message whose last character sorts
// after the full stop, so a message ending in "." (or "!", ")", ...) stays.
void ShowException(const QString& message);

// Shows the error being handled, from inside a catch block: a standard
// exception with its message, anything else thrown with an empty text.
void ShowCurrentException();

// Settings for the window system that must be made before the application
// object exists.
void PrepareWindowSystem();

// The application object. An error escaping an event handler is shown in
// the error box and the event loop goes on.
class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
