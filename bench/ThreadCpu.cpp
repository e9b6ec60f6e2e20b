/*
 * Reads /proc afresh on each call and keeps nothing between calls, so the cost of a stretch of
 * work is the difference of two readings.
 */
#include "bench/ThreadCpu.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string TaskFolder(pid_t pid) {
    return "/proc/" + std::to_string(pid) + "/task";
}

// schedstat's first field: nanoseconds on a CPU, finer than stat's ticks.
double SchedstatSeconds(const std::filesystem::path& task) {
    std::ifstream schedstat(task / "schedstat");
    long long ns = 0;
    // A thread that ended after it was listed fails to read and counts as 0; 1500000000 ns gives
    // 1.5.
    return schedstat >> ns ? double(ns) / 1e9 : 0;
}

} // namespace

std::vector<pid_t> ThreadsNamed(pid_t pid, std::string_view name) {
    std::vector<pid_t> threads;
    // With error passed, a process already gone gives an empty list instead of an exception.
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(TaskFolder(pid), error)) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        // The kernel cuts comm to 15 characters, so a longer name never matches.
        if (std::getline(comm, taskName) && taskName == name)
            threads.push_back(pid_t(std::stol(task.path().filename().string())));
    }
    return threads;
}

double ThreadCpuSeconds(pid_t pid, pid_t thread) {
    return SchedstatSeconds(std::filesystem::path(TaskFolder(pid)) / std::to_string(thread));
}

double LiveThreadsCpuSeconds(pid_t pid) {
    // Threads that end take their time with them, so a later total can be smaller.
    double total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(TaskFolder(pid), error))
        total += SchedstatSeconds(task.path());
    return total;
}
