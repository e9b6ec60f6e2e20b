#pragma once
#include "screen/FrameScreenSource.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

// A compositor for tests: outputs showing images, which the test may plug
// and unplug, a window placed where the test says, and frames that come only
// when the test delivers them, or while the source waits when the test
// allows it.
class FakeFrameChannel final : public FrameChannel {
  public:
    struct Screen {
        OutputLayout layout;
        Image pixels;
    };
    struct Pending {
        int output;
        DesktopRect rect;
        std::uint64_t serial;
    };

    std::vector<Screen> screens;
    WindowOriginAnswer place{LogicalPoint{0, 0}, {}};
    // Whether a frame comes while the source waits for one.
    bool answerWhileWaiting = false;

    std::deque<Pending> pending;
    int waits = 0;
    // The longest wait that the source asked for.
    Clock::duration longestWait{};

    std::vector<OutputLayout> Outputs() override {
        std::vector<OutputLayout> layouts;
        for (const Screen& screen : screens)
            layouts.push_back(screen.layout);
        return layouts;
    }
    WindowOriginAnswer LocateWindow(LogicalPoint) override { return place; }
    void RequestFrame(int output, DesktopRect rect, std::uint64_t serial) override {
        pending.push_back({output, rect, serial});
    }
    void WithdrawFrame(std::uint64_t serial) override {
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [serial](const Pending& p) { return p.serial == serial; }),
                      pending.end());
    }
    bool WaitUntil(Clock::time_point deadline) override {
        ++waits;
        longestWait = std::max(longestWait, deadline - Clock::now());
        if (!answerWhileWaiting || pending.empty())
            return false;
        DeliverOldest();
        return true;
    }

    // Adds an output after the others.
    void Plug(Screen screen) {
        screens.push_back(std::move(screen));
        TellOutputsChanged();
    }
    // Removes an output; the copies of it still pending fail after the
    // news, as a compositor fails them once the output went.
    void Unplug(int output) {
        screens.erase(screens.begin() + output);
        std::vector<std::uint64_t> failed;
        for (const Pending& request : pending)
            if (request.output == output)
                failed.push_back(request.serial);
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [output](const Pending& p) { return p.output == output; }),
                      pending.end());
        TellOutputsChanged();
        for (const std::uint64_t serial : failed)
            OnFailed(serial, kRefused);
    }

    // Answers the oldest request with the output's pixels as they are now;
    // a request of an output that is not there is refused.
    void DeliverOldest() {
        const Pending request = pending.front();
        pending.pop_front();
        if (std::size_t(request.output) >= screens.size()) {
            OnFailed(request.serial, kRefused);
            return;
        }
        const Screen& screen = screens[std::size_t(request.output)];
        DesktopRect rect = request.rect;
        const int right = std::min(rect.Right(), screen.pixels.Width());
        const int bottom = std::min(rect.Bottom(), screen.pixels.Height());
        rect.left = std::max(rect.left, 0);
        rect.top = std::max(rect.top, 0);
        rect.width = right - rect.left;
        rect.height = bottom - rect.top;
        Frame frame;
        frame.output = request.output;
        frame.serial = request.serial;
        frame.Reshape(rect, PixelOrder::BGRx);
        std::uint8_t* to = frame.bytes.data();
        for (int y = rect.top; y < bottom; ++y)
            for (int x = rect.left; x < right; ++x, to += 4)
                std::memcpy(to, &screen.pixels.Row(y)[x], 4);
        OnFrame(std::move(frame));
    }
    void DeliverAll() {
        while (!pending.empty())
            DeliverOldest();
    }
    void FailOldest(const std::string& reason) {
        const std::uint64_t serial = pending.front().serial;
        pending.pop_front();
        OnFailed(serial, reason);
    }

  private:
    static constexpr char kRefused[] = "The desktop refused to copy the screen.";

    void TellOutputsChanged() {
        if (OnOutputsChanged)
            OnOutputsChanged();
    }
};
