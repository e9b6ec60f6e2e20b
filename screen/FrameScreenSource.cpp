#include "screen/FrameScreenSource.h"

#include <algorithm>
#include <utility>

FrameScreenSource::FrameScreenSource(std::unique_ptr<FrameChannel> channel)
    : channel_(std::move(channel)) {
    channel_->OnFrame = [this](Frame frame) { TakeFrame(std::move(frame)); };
    channel_->OnFailed = [this](std::uint64_t serial, std::string reason) {
        TakeFailure(serial, std::move(reason));
    };
}

// The window's place is asked for once per drag: the pointer events are
// relative to it, and the window cannot move while its button is held.
void FrameScreenSource::BeginDrag(const PointerEvent& press) {
    running_ = true;
    unavailableReason_.clear();
    newest_.reset();
    pointer_.reset();
    firstSerialOfDrag_ = lastSerial_ + 1;
    outputs_ = channel_->Outputs();
    const WindowOriginAnswer place = channel_->LocateWindow({press.windowX, press.windowY});
    windowOrigin_ = place.origin;
    if (!windowOrigin_) {
        unavailableReason_ = place.reason;
        return;
    }
    TrackPointer(press);
}

void FrameScreenSource::EndDrag() {
    running_ = false;
    newest_.reset();
}

void FrameScreenSource::TrackPointer(const PointerEvent& event) {
    if (!running_ || !windowOrigin_)
        return;
    const auto pixel = OutputPixelAt(
        outputs_, {windowOrigin_->x + event.windowX, windowOrigin_->y + event.windowY});
    if (pixel == pointer_)
        return;
    pointer_ = pixel;
    due_ = pointer_.has_value();
    RequestIfDue();
}

CaptureState FrameScreenSource::State() const {
    return unavailableReason_.empty() ? CaptureState::Ready : CaptureState::Unavailable;
}

std::string FrameScreenSource::UnavailableReason() const { return unavailableReason_; }

// There is no position to ask the platform for: a key samples where the
// drag's last pointer event was. A capture refused during the drag fails the
// next sample, which reports it.
std::optional<ScreenPoint> FrameScreenSource::PointerPosition(PointerFrom) {
    if (!pointer_ || !unavailableReason_.empty())
        return std::nullopt;
    return ScreenPointOf(outputs_[std::size_t(pointer_->output)], pointer_->x, pointer_->y);
}

void FrameScreenSource::AwaitFreshFrame(FrameWanted) {
    if (!running_ || !pointer_ || !unavailableReason_.empty())
        return;
    const std::uint64_t serial = Request();
    const auto deadline = FrameChannel::Clock::now() + kFreshFrameWait;
    while ((!newest_ || newest_->serial < serial) && unavailableReason_.empty() &&
           FrameChannel::Clock::now() < deadline) {
        if (!channel_->WaitUntil(deadline))
            return;
    }
}

bool FrameScreenSource::CopyRect(int left, int top, Image& image, std::uint32_t fill) {
    const Frame* frame = FrameHolding(left + image.Width() / 2, top + image.Height() / 2);
    if (!frame)
        return false;
    image.Fill(fill);
    const OutputPixel corner = OnPointerOutput(left, top);
    CopyFromFrame(*frame, corner.x, corner.y, image);
    return true;
}

std::optional<TColor> FrameScreenSource::ReadPixel(int x, int y) {
    const Frame* frame = FrameHolding(x, y);
    if (!frame)
        return std::nullopt;
    const OutputPixel pixel = OnPointerOutput(x, y);
    return ColourFromPixel(frame->Pixel(pixel.x, pixel.y));
}

std::uint64_t FrameScreenSource::Request() {
    const int outputIndex = pointer_->output;
    const DesktopRect around{pointer_->x - kCaptureWidth / 2, pointer_->y - kCaptureHeight / 2,
                           kCaptureWidth, kCaptureHeight};
    ++inFlight_;
    due_ = false;
    channel_->RequestFrame(outputIndex, around, ++lastSerial_);
    return lastSerial_;
}

void FrameScreenSource::RequestIfDue() {
    if (running_ && due_ && pointer_ && inFlight_ < kMaxInFlight && unavailableReason_.empty())
        Request();
}

void FrameScreenSource::TakeFrame(Frame frame) {
    inFlight_ = std::max(inFlight_ - 1, 0);
    const bool newer = !newest_ || frame.serial > newest_->serial;
    if (running_ && frame.serial >= firstSerialOfDrag_ && newer)
        newest_ = std::move(frame);
    RequestIfDue();
}

void FrameScreenSource::TakeFailure(std::uint64_t serial, std::string reason) {
    inFlight_ = std::max(inFlight_ - 1, 0);
    if (running_ && serial >= firstSerialOfDrag_)
        unavailableReason_ = std::move(reason);
}

const Frame* FrameScreenSource::FrameHolding(int x, int y) const {
    if (!newest_ || !pointer_ || newest_->output != pointer_->output)
        return nullptr;
    const OutputPixel pixel = OnPointerOutput(x, y);
    return newest_->Holds(pixel.x, pixel.y) ? &*newest_ : nullptr;
}

OutputPixel FrameScreenSource::OnPointerOutput(int x, int y) const {
    const int output = pointer_->output;
    return OnOutput(outputs_[std::size_t(output)], output, {x, y});
}
