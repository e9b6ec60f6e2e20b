// A screen-cast node at 60 frames a second in a process of its own, for the
// benchmarks: every pixel of a frame holds the frame's time, the low 24 bits
// of CLOCK_MONOTONIC in milliseconds, and the pointer rests at the centre.
// Prints the node's id, then runs until a signal ends it.
// Usage: tick_producer WIDTH HEIGHT
#include "tests/portal/support/TestProducer.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

std::uint32_t MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000) & 0xFFFFFFu;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    TestProducer producer(width, height);
    const auto node = producer.NodeId();
    if (!node)
        return 1;
    int lastFrame = -1;
    std::uint32_t stamp = 0;
    producer.Tick(
        [&](int, int, int frame) {
            if (frame != lastFrame) {
                lastFrame = frame;
                stamp = MonotonicMilliseconds();
            }
            return stamp;
        },
        TestProducer::Cursor{width / 2, height / 2});
    std::printf("%u\n", *node);
    std::fflush(stdout);
    for (;;)
        pause();
}
