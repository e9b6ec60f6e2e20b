/*
 * Opens the connection first and hands it over to the screen source, so a failed connection yields
 * null.
 */
#include "sampling/wayland/WlrScreenSource.h"

#include "sampling/FrameScreenSource.h"
#include "sampling/wayland/WaylandChannel.h"

std::unique_ptr<ScreenSource> CreateWlrScreenSource(std::string& whyNot) {
    auto channel = WaylandChannel::Connect(whyNot);
    if (!channel)
        return nullptr;
    return std::make_unique<FrameScreenSource>(std::move(channel));
}
