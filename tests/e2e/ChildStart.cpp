/*
 * Starts a child process with fork and exec. The pointer arrays are built before the fork, because
 * allocating in the child of a threaded process can deadlock on a lock that another thread held.
 */
#include "tests/e2e/ChildStart.h"

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

std::vector<char*> ExecPointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Only async-signal-safe calls run between fork and exec.
pid_t StartChild(std::vector<std::string> args, std::vector<std::string> environment,
                 const ChildIo& io) {
    std::vector<char*> argv = ExecPointers(args);
    std::vector<char*> envp = ExecPointers(environment);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (io.ownGroup)
        setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that ends after the prctl call. If it ended earlier,
    // the child already has another parent, and it exits here instead of living on alone.
    if (getppid() != parent)
        _exit(127);
    if (io.folder && chdir(io.folder) != 0)
        _exit(127);
    for (const auto& [from, to] :
         {std::pair{io.input, STDIN_FILENO}, {io.output, STDOUT_FILENO}, {io.error, STDERR_FILENO}})
        if (from >= 0)
            dup2(from, to);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}
