#pragma once
// One question and its answer over a Unix stream socket, as compositors
// offer their interface for programs. Plain C++.
#include <functional>
#include <string>

// Connects to the socket at `path`, sends `request` and reads until the
// other side closes, `complete` says the answer is whole, or nothing came
// for `waitMs`. Gives what arrived; empty when the socket cannot be reached.
std::string AskUnixSocket(const std::string& path, const std::string& request,
                          const std::function<bool(const std::string&)>& complete,
                          int waitMs = 1000);
