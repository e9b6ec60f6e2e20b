#include "screen/portal/PortalScreenSource.h"

#include "screen/portal/PipeWireCapture.h"
#include "screen/portal/PortalSource.h"
#include "screen/portal/ScreenCastPortal.h"

#include <QDBusConnectionInterface>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

const char* const kRefused = "The permission to share the screen was refused.";
const char* const kFailed = "The desktop could not start a screen cast.";
const char* const kStopped = "The desktop stopped sharing the screen.";
const char* const kNoPipeWire = "The screen cast's PipeWire streams could not be opened.";
const char* const kNoPicture = "The desktop sends no picture of the screen.";

// How long a cast may take to start and show its first picture; a desktop
// that shows one at all does so well within it.
constexpr std::chrono::milliseconds kPictureWait{2500};

// A frame or two at the producer's rate, within bounds for rates unknown or
// absurd.
std::chrono::microseconds FreshFrameWait(int frameIntervalMicroseconds) {
    const int interval = frameIntervalMicroseconds > 0 ? frameIntervalMicroseconds : 16667;
    return std::chrono::microseconds(std::clamp(2 * interval, 10000, 100000));
}

} // namespace

PortalScreenSource::PortalScreenSource(QDBusConnection bus, TokenStore permission)
    : portal_(std::make_unique<ScreenCastPortal>(std::move(bus))),
      permission_(std::move(permission)) {
    portal_->OnClosedByDesktop = [this] { OnClosedByDesktop(); };
    portal_->Probe([this](std::optional<std::string> missing) {
        probed_ = true;
        missing_ = missing.value_or(std::string());
    });
    pictureTimer_.setSingleShot(true);
    pictureTimer_.setInterval(kPictureWait);
    QObject::connect(&pictureTimer_, &QTimer::timeout, &newsReceiver_, [this] { CheckPicture(); });
    retireTimer_.setSingleShot(true);
    QObject::connect(&retireTimer_, &QTimer::timeout, &newsReceiver_,
                     [this] { retiring_.reset(); });
}

PortalScreenSource::~PortalScreenSource() {
    CloseCapture();
    retiring_.reset();
}

void PortalScreenSource::BeginDrag(const PointerEvent& press) {
    ++drag_;
    dragRunning_ = true;
    unavailable_.clear();
    placement_.reset();
    placedFor_.reset();
    sampled_.reset();
    moveSerial_ = seenSerial_ = readSerial_ = 0;
    lastEvent_ = press;
    locator_ = CursorMatchLocator();
    locator_.AddEvent(press.windowX, press.windowY);
    if (!probed_)
        return;
    if (!missing_.empty()) {
        unavailable_ = missing_;
        return;
    }
    // A refusal is told once; the drag after it may ask again.
    if (!refusal_.empty()) {
        unavailable_ = std::exchange(refusal_, std::string());
        return;
    }
    if (phase_ == Phase::Idle)
        StartSession();
    else if (phase_ == Phase::Started)
        OpenCapture();
}

void PortalScreenSource::EndDrag() {
    dragRunning_ = false;
    CloseCapture();
    if (phase_ == Phase::Started && !keepSession_) {
        portal_->Close();
        phase_ = Phase::Idle;
    }
    if (waitLoop_)
        waitLoop_->quit();
}

void PortalScreenSource::StartSession() {
    const std::string token = permission_.Read();
    phase_ = Phase::Starting;
    asking_ = token.empty();
    portal_->Start(
        token, [this, usedToken = !token.empty()](CastOutcome outcome, const StartedCast& cast) {
            if (outcome == CastOutcome::Refused && usedToken)
                permission_.Remove();
            OnStarted(outcome, cast);
        });
}

// A session that a drag started may be answered after that drag ended, when
// the desktop asked the user: the permission is kept, the session closed.
void PortalScreenSource::OnStarted(CastOutcome outcome, const StartedCast& cast) {
    asking_ = false;
    if (outcome != CastOutcome::Granted) {
        phase_ = Phase::Idle;
        const char* reason = outcome == CastOutcome::Refused ? kRefused : kFailed;
        if (dragRunning_) {
            unavailable_ = reason;
            Tell();
        } else {
            refusal_ = reason;
        }
        return;
    }
    if (!cast.restoreToken.empty())
        permission_.Write(cast.restoreToken);
    keepSession_ = cast.restoreToken.empty();
    phase_ = Phase::Started;
    nodes_.clear();
    logical_.clear();
    for (const CastMonitor& monitor : cast.monitors) {
        nodes_.push_back(monitor.node);
        logical_.push_back(monitor.logical);
    }
    if (dragRunning_) {
        OpenCapture();
    } else if (!keepSession_) {
        portal_->Close();
        phase_ = Phase::Idle;
    }
}

// The user revoked the permission, or stopped the sharing from the desktop:
// the kept permission is forgotten, and the next drag asks again.
void PortalScreenSource::OnClosedByDesktop() {
    portal_->Close();
    phase_ = Phase::Idle;
    asking_ = false;
    keepSession_ = false;
    permission_.Remove();
    if (dragRunning_) {
        unavailable_ = kStopped;
        Tell();
    } else {
        refusal_ = kStopped;
    }
}

void PortalScreenSource::OpenCapture() {
    portal_->OpenPipeWireRemote([this, drag = drag_](int fd) {
        if (drag != drag_ || !dragRunning_ || phase_ != Phase::Started) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        FinishRetiring();
        store_ = std::make_shared<FrameStore>(nodes_.size());
        frames_.assign(nodes_.size(), Frame());
        lastReportSerial_ = 0;
        store_->SetNewsListener([this, capture = ++captureCount_] {
            QMetaObject::invokeMethod(
                &newsReceiver_, [this, capture] { TakeNews(capture); }, Qt::QueuedConnection);
        });
        capture_ = fd >= 0 ? PipeWireCapture::Open(fd, nodes_, store_) : nullptr;
        if (!capture_) {
            unavailable_ = kNoPipeWire;
            Tell();
            return;
        }
        if (!pictureSeen_)
            pictureTimer_.start();
        WatchForNews();
    });
}

// A capture that stopped leaves its reason to the drag that it ends, which
// reads it once the capture is closed.
void PortalScreenSource::CloseCapture() {
    if (capture_ && capture_->Stopped() && unavailable_.empty())
        unavailable_ = kStopped;
    NotePictures();
    pictureTimer_.stop();
    frames_.clear();
    sampled_.reset();
    if (capture_) {
        capture_->Retire();
        retireTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(capture_->RetireTime()));
        retiring_ = std::move(capture_);
    }
    store_.reset();
}

// The next capture of the same monitors would share their producers with
// the retiring one: it waits for the rest of that one's time, a few frames
// at most, which only drags in quick succession meet.
void PortalScreenSource::FinishRetiring() {
    if (!retiring_)
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(retireTimer_.remainingTime()));
    retireTimer_.stop();
    retiring_.reset();
}

void PortalScreenSource::NotePictures() {
    if (store_ && store_->LatestFrameSerial() > 0)
        pictureSeen_ = true;
}

// A granted cast without a picture, in a run that never saw one: the
// desktop sends only pointer reports, or nothing.
void PortalScreenSource::CheckPicture() {
    NotePictures();
    if (pictureSeen_ || !dragRunning_ || phase_ != Phase::Started || !unavailable_.empty())
        return;
    unavailable_ = kNoPicture;
    Tell();
}

bool PortalScreenSource::HasSession() const {
    return portal_->HasSession();
}

bool PortalScreenSource::EveryMonitorShown() {
    TakeNewestFrames();
    return store_ && std::none_of(frames_.begin(), frames_.end(),
                                  [](const Frame& frame) { return frame.Empty(); });
}

CursorReport PortalScreenSource::NewestReport(std::size_t monitor) const {
    return store_ ? store_->Cursor(monitor) : CursorReport();
}

CaptureState PortalScreenSource::State() const {
    if (!unavailable_.empty() || (capture_ && capture_->Stopped()))
        return CaptureState::Unavailable;
    if (!probed_ || asking_)
        return CaptureState::Asking;
    return CaptureState::Ready;
}

std::string PortalScreenSource::UnavailableReason() const {
    if (!unavailable_.empty())
        return unavailable_;
    return capture_ && capture_->Stopped() ? kStopped : std::string();
}

// A report that came before this event is handed over first, so that the
// locator knows it came before. The window is placed when a sample needs
// it. A release where the last move left the pointer is no move.
void PortalScreenSource::TrackPointer(const PointerEvent& event) {
    TakeNewestReport();
    if (event.windowX != lastEvent_.windowX || event.windowY != lastEvent_.windowY)
        moveSerial_ = store_ ? store_->LatestSerial() : 0;
    lastEvent_ = event;
    locator_.AddEvent(event.windowX, event.windowY);
    WatchForNews();
}

void PortalScreenSource::TakeNewestFrames() {
    for (std::size_t i = 0; store_ && i < frames_.size(); ++i)
        store_->TakeNewest(i, frames_[i]);
}

// A monitor without a frame yet has no scale: it holds no point until its
// first frame. One whose place the desktop did not tell lies at the origin
// at the scale of 1.
std::vector<OutputLayout> PortalScreenSource::Geometries() const {
    std::vector<OutputLayout> geometries;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        const DesktopRect& frame = frames_[i].rect;
        DesktopRect logical = logical_[i].value_or(DesktopRect{0, 0, frame.width, frame.height});
        if (frames_[i].Empty())
            logical.width = logical.height = 0;
        geometries.push_back(LayoutOfMonitor(logical, frame.width, frame.height));
    }
    return geometries;
}

// Hands the cast's newest pointer report to the locator.
void PortalScreenSource::TakeNewestReport() {
    if (!store_)
        return;
    seenSerial_ = store_->LatestSerial();
    TakeNewestFrames();
    const std::vector<OutputLayout> geometries = Geometries();
    std::optional<std::size_t> under;
    CursorReport newest;
    for (std::size_t i = 0; i < geometries.size(); ++i) {
        const CursorReport report = store_->Cursor(i);
        if (report.onMonitor && geometries[i].logical.width > 0 && report.serial > newest.serial) {
            newest = report;
            under = i;
        }
    }
    if (under && newest.serial > lastReportSerial_) {
        lastReportSerial_ = newest.serial;
        locator_.AddReport(DesktopPointOf(geometries[*under], newest.x, newest.y));
    }
}

// Asks the locator again where the window is: each report and event may
// settle it better; its answer to the same reports and events stays.
void PortalScreenSource::PlaceWindow() {
    TakeNewestReport();
    if (!store_)
        return;
    const double units = DesktopUnitsPerWindowUnit(Geometries(), lastEvent_.ratio);
    const std::pair found{locator_.Changes(), units};
    if (placedFor_ == found)
        return;
    const std::optional<LocatedWindow> located = locator_.Locate(units, placement_);
    placement_ = located ? std::optional(located->placement) : std::nullopt;
    placementTied_ = located && located->tied;
    placedFor_ = found;
}

std::optional<OutputPixel>
PortalScreenSource::PixelUnderPointer(const std::vector<OutputLayout>& geometries) {
    if (!placement_)
        return std::nullopt;
    return OutputPixelAt(geometries,
                         placement_->DesktopPointOf(lastEvent_.windowX, lastEvent_.windowY));
}

// A key's sample has no position of its own; the newest event is where the
// pointer is.
std::optional<ScreenPoint> PortalScreenSource::PointerPosition(PointerFrom) {
    sampled_.reset();
    readSerial_ = 0;
    std::optional<ScreenPoint> position;
    if (store_ && State() == CaptureState::Ready) {
        PlaceWindow();
        std::vector<OutputLayout> geometries = Geometries();
        if (const std::optional<OutputPixel> pixel = PixelUnderPointer(geometries)) {
            const auto index = std::size_t(pixel->output);
            position = ScreenPointOf(geometries[index], pixel->x, pixel->y);
            readSerial_ = frames_[index].serial;
            sampled_ = SampledMonitor{index, std::move(geometries)};
        }
    }
    WatchForNews();
    return position;
}

void PortalScreenSource::AwaitFreshFrame(FrameWanted wanted) {
    AwaitFirstPicture();
    if (!store_ || !capture_ || State() != CaptureState::Ready)
        return;
    if (wanted == FrameWanted::SinceNow) {
        store_->WaitForFrameAfter(store_->LatestFrameSerial(), FreshFrameDeadline());
        return;
    }
    PlaceWindow();
    const std::optional<OutputPixel> pixel = PixelUnderPointer(Geometries());
    if (!pixel)
        return;
    const auto monitor = std::size_t(pixel->output);
    if (frames_[monitor].serial <= moveSerial_)
        store_->WaitForFrameOn(monitor, moveSerial_, FreshFrameDeadline());
}

std::chrono::steady_clock::time_point PortalScreenSource::FreshFrameDeadline() const {
    return std::chrono::steady_clock::now() + FreshFrameWait(capture_->FrameIntervalMicroseconds());
}

// Whether the window is placed, which takes a frame and a pointer report, or
// nothing more will come in this drag.
bool PortalScreenSource::NothingToAwait() {
    if (!dragRunning_ || State() != CaptureState::Ready)
        return true;
    PlaceWindow();
    return placement_.has_value();
}

// The answers of the portal and the first frames come through the event
// loop, which runs here without user input, so that nothing of the window's
// drag runs meanwhile; news for the window waits until the wait is over.
void PortalScreenSource::AwaitFirstPicture() {
    if (NothingToAwait())
        return;
    const int drag = drag_;
    const auto deadline = std::chrono::steady_clock::now() + kPictureWait;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    waitLoop_ = &loop;
    auto left = deadline - std::chrono::steady_clock::now();
    while (left > left.zero() && drag == drag_ && !NothingToAwait()) {
        WatchForNews();
        timer.start(std::chrono::ceil<std::chrono::milliseconds>(left));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        left = deadline - std::chrono::steady_clock::now();
    }
    waitLoop_ = nullptr;
    if (left <= left.zero() && drag == drag_)
        CheckPicture();
    if (std::exchange(updateOwed_, false))
        Tell();
}

// What would be news for the running drag; see the class's comment.
void PortalScreenSource::WatchForNews() {
    if (!store_)
        return;
    const bool placeOpen = !placement_ || placementTied_;
    wanted_.after = sampled_ ? moveSerial_ : seenSerial_;
    wanted_.reportsAfter = lastReportSerial_;
    wanted_.frames.assign(frames_.size(), false);
    wanted_.reports.assign(frames_.size(), false);
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        wanted_.frames[i] =
            sampled_ ? i == sampled_->index && readSerial_ <= moveSerial_ : frames_[i].Empty();
        wanted_.reports[i] = !frames_[i].Empty() && placeOpen;
    }
    const auto any = [](const std::vector<bool>& marks) {
        return std::find(marks.begin(), marks.end(), true) != marks.end();
    };
    watchingNews_ = dragRunning_ && State() == CaptureState::Ready &&
                    (any(wanted_.frames) || any(wanted_.reports));
    if (!watchingNews_) {
        store_->StopNews();
        return;
    }
    store_->WatchNews(wanted_);
}

// News is told once; news that a sample or move since has made old is
// dropped.
void PortalScreenSource::TakeNews(int capture) {
    if (capture != captureCount_ || !capture_)
        return;
    if (waitLoop_) {
        waitLoop_->quit();
    } else if (State() != CaptureState::Ready) {
        Tell();
    } else if (watchingNews_ && store_->HasNews(wanted_)) {
        watchingNews_ = false;
        Tell();
    }
}

void PortalScreenSource::Tell() {
    if (waitLoop_) {
        updateOwed_ = true;
        waitLoop_->quit();
    } else if (dragRunning_ && OnUpdate) {
        OnUpdate();
    }
}

bool PortalScreenSource::CopyRect(int left, int top, Image& image, std::uint32_t fill) {
    if (!sampled_)
        return false;
    image.Fill(fill);
    const auto reading = store_->LockForReading(frames_);
    const int home = int(sampled_->index);
    const OutputPixel corner = OnOutput(sampled_->layouts[sampled_->index], home, {left, top});
    ComposeFromFrames(sampled_->layouts, frames_, home, corner.x, corner.y, image);
    return true;
}

std::optional<TColor> PortalScreenSource::ReadPixel(int x, int y) {
    if (!sampled_)
        return std::nullopt;
    const auto reading = store_->LockForReading(frames_);
    const Frame& frame = frames_[sampled_->index];
    const OutputPixel pixel =
        OnOutput(sampled_->layouts[sampled_->index], int(sampled_->index), {x, y});
    if (!frame.Holds(pixel.x, pixel.y))
        return std::nullopt;
    return ColourFromPixel(frame.Pixel(pixel.x, pixel.y));
}

std::unique_ptr<ScreenSource> CreatePortalScreenSource(TokenStore permission) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
    if (!bus.isConnected() || !bus.interface())
        return nullptr;
    const bool running = bus.interface()->isServiceRegistered(portal);
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    if (!running && !(activatable.isValid() && activatable.value().contains(portal)))
        return nullptr;
    return std::make_unique<PortalScreenSource>(bus, std::move(permission));
}
