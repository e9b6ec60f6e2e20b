/*
 * Wraps a connected WaylandChannel in a FrameScreenSource, or passes on Connect's null and its
 * reason.
 */
#include "screen/wayland/WlrScreenSource.h"

#include "screen/FrameScreenSource.h"
#include "screen/wayland/WaylandChannel.h"

std::unique_ptr<ScreenSource> CreateWlrScreenSource(std::string& whyNot) {
    auto channel = WaylandChannel::Connect(whyNot);
    if (!channel)
        return nullptr;
    return std::make_unique<FrameScreenSource>(std::move(channel));
}
