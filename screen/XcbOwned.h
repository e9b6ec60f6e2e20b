#pragma once
#include <cstdlib>
#include <memory>

struct XcbFreeDeleter {
    void operator()(void* block) const { std::free(block); }
};

// Replies, events and errors of xcb are malloc'ed blocks owned by the caller.
template <typename T> using XcbOwned = std::unique_ptr<T, XcbFreeDeleter>;
