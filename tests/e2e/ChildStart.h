#pragma once
// Starting the helper programs of the end-to-end tests: the display
// servers, the program itself and the command-line clients.
#include <string>
#include <sys/types.h>
#include <vector>

// TMPDIR, or /tmp.
std::string TemporaryFolder();

// The null-terminated array of char pointers that exec and spawn take; it
// points into `strings`, which must outlive it.
std::vector<char*> ExecPointers(std::vector<std::string>& strings);

// The standard streams of a child (-1: the test's own), the folder it
// starts in (none: the test's own), and whether it leads a process group of
// its own, so that what it starts can be ended with it.
struct ChildIo {
    int input = -1;
    int output = -1;
    int error = -1;
    const char* folder = nullptr;
    bool ownGroup = false;
};

// Forks and execs `args` with exactly `environment`; the child dies with
// the test process. -1 when the fork failed; a child that cannot exec ends
// with status 127.
pid_t StartChild(std::vector<std::string> args, std::vector<std::string> environment,
                 const ChildIo& io);
