#pragma once
// CPU time of processes and of their threads by name, read from /proc, in
// seconds: what a thread of its own costs, wherever it runs.
#include <string_view>
#include <sys/types.h>
#include <vector>

// The threads of process `pid` whose name (comm) is `name`.
std::vector<pid_t> ThreadsNamed(pid_t pid, std::string_view name);
// The CPU time that one thread of process `pid` has used; 0 once it is gone.
double ThreadCpuSeconds(pid_t pid, pid_t thread);
// The CPU time of the threads of process `pid` that are alive now.
double LiveThreadsCpuSeconds(pid_t pid);
