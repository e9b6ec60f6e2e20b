/*
 * Turns caught signals into a callback run by the event loop. The handler puts a byte into a
 * non-blocking pipe whose ends are file-level variables; a socket notifier on the read end empties
 * the pipe, then calls back. Unless CatchTerminationSignals has made the pipe first, a listener
 * gets no notifier and stays idle.
 */
#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int CaughtSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's ends; -1 until the handlers are installed.
int signalReadEnd = -1;
int signalWriteEnd = -1;

// Async-signal-safe: one write, errno as it was. A full pipe already holds a
// byte that will wake the loop.
extern "C" void WriteSignalByte(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
    errno = savedErrno;
}
} // namespace

void CatchTerminationSignals() {
    int ends[2];
    if (signalReadEnd >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Both ends are stored before sigaction, so the handler never writes to -1.
    signalReadEnd = ends[0];
    signalWriteEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = WriteSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : CaughtSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationListener::TerminationListener(std::function<void()> onSignal)
    : onSignal_(std::move(onSignal)) {
    if (signalReadEnd < 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(signalReadEnd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationListener::Drain);
}

TerminationListener::~TerminationListener() = default;

void TerminationListener::Drain() {
    char bytes[64];
    // Reading until the pipe is empty merges several signals into one call.
    while (::read(signalReadEnd, bytes, sizeof bytes) > 0) {
    }
    onSignal_();
}
