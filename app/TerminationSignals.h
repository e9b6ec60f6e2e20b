#pragma once
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT end the program through its normal shut-down
// instead of at once: their handler only writes a byte into a pipe, and the
// event loop, watching the pipe, runs the shut-down.

// Installs the handlers. Called first thing, so that a signal is never lost;
// one arriving before anybody listens waits in the pipe.
void CatchTerminationSignals();

// Calls onSignal from the event loop (nested loops of modal boxes included)
// for signals caught since the last call.
class TerminationListener : public QObject {
  public:
    explicit TerminationListener(std::function<void()> onSignal);
    ~TerminationListener() override;

  private:
    void Drain();

    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
