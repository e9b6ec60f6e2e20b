#pragma once
#include "screen/ScreenSource.h"
#include "screen/portal/CastMonitor.h"
#include "screen/portal/CursorMatchLocator.h"
#include "screen/portal/FrameStore.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class PipeWireCapture;
class QEventLoop;
class ScreenCastPortal;
struct StartedCast;
enum class CastOutcome;

// The screen of a Wayland desktop read through the desktop portal's screen
// cast (GNOME, KDE Plasma): the monitors' frames come over PipeWire while a
// drag runs, and nothing is captured between drags, so the desktop's
// screen-sharing indicator shows only then.
//
// Permission: a drag without a kept permission cancels itself while the
// desktop asks the user; once granted, the restore token in the user's state
// folder lets later drags and later runs start the cast without asking.
// Each drag starts a session with it and ends the session at the release.
// Should the desktop hand back no token, the granted session is kept for the
// run instead, so that the user is asked only once.
//
// Positions: the drag's pointer events give the pointer in window units;
// the cast's pointer metadata, matched with the events, places the window
// on the desktop, asked again at each sample. A sample's position is in
// physical pixels of the monitor under the pointer, offset by that
// monitor's logical origin; ReadPixel reads that monitor, the one of the
// last PointerPosition, and CopyRect lays the other monitors' pixels
// around its own.
//
// News: the capture thread wakes the GUI thread only for a publication that
// the running drag lacks (a frame of the pointer's monitor taken after the
// pointer's last move while the last sample read an older one; the first
// frames; a report that moves the pointer while the window is not placed,
// or placed by a tie that a later report may settle otherwise), once for
// each sample or move, so that a pointer at rest costs nothing once its
// view is current.
//
// A drag's capture, at its end, gives the buffers that it read in place
// back to their producers, and is closed a few frames later, or at once
// should the next drag open its capture before.
//
// A release or key that samples before the session has started and shown
// its first picture waits for them, bounded, in an event loop without user
// input. A granted cast that shows no picture within that bound, in a run
// that never saw one, makes the screen unavailable.
class PortalScreenSource final : public ScreenSource {
  public:
    PortalScreenSource(QDBusConnection bus, TokenStore permission);
    ~PortalScreenSource() override;
    PortalScreenSource(const PortalScreenSource&) = delete;
    PortalScreenSource& operator=(const PortalScreenSource&) = delete;

    void BeginDrag(const PointerEvent& press) override;
    void EndDrag() override;
    void TrackPointer(const PointerEvent& event) override;
    CaptureState State() const override;
    std::string UnavailableReason() const override;
    std::optional<ScreenPoint> PointerPosition(PointerFrom from) override;
    void AwaitFreshFrame(FrameWanted wanted) override;
    bool CopyRect(int left, int top, Image& image, std::uint32_t fill) override;
    std::optional<TColor> ReadPixel(int x, int y) override;

    // For tests: a session is open with the desktop (its indicator shows).
    bool HasSession() const;
    // For tests: frames are being received.
    bool Capturing() const { return capture_ != nullptr; }
    // For tests: every monitor has sent a frame.
    bool EveryMonitorShown();
    // For tests: the cast's newest pointer report on a monitor, as received.
    CursorReport NewestReport(std::size_t monitor) const;

  private:
    enum class Phase { Idle, Starting, Started };

    void StartSession();
    void OnStarted(CastOutcome outcome, const StartedCast& cast);
    void OnClosedByDesktop();
    void OpenCapture();
    void CloseCapture();
    void FinishRetiring();
    void TakeNewestFrames();
    std::vector<OutputLayout> Geometries() const;
    void TakeNewestReport();
    void PlaceWindow();
    std::optional<OutputPixel> PixelUnderPointer(const std::vector<OutputLayout>& geometries);
    std::chrono::steady_clock::time_point FreshFrameDeadline() const;
    bool NothingToAwait();
    void AwaitFirstPicture();
    void NotePictures();
    void CheckPicture();
    void WatchForNews();
    void TakeNews(int capture);
    void Tell();

    std::unique_ptr<ScreenCastPortal> portal_;
    TokenStore permission_;
    bool probed_ = false;
    std::string missing_;

    Phase phase_ = Phase::Idle;
    // The session being started shows the desktop's dialog.
    bool asking_ = false;
    bool keepSession_ = false;
    std::vector<std::uint32_t> nodes_;
    std::vector<std::optional<DesktopRect>> logical_;
    // A refusal, told by the next drag.
    std::string refusal_;

    bool dragRunning_ = false;
    // Counts drags, so that an answer for an ended drag is dropped.
    int drag_ = 0;
    std::string unavailable_;
    std::shared_ptr<FrameStore> store_;
    std::unique_ptr<PipeWireCapture> capture_;
    // The last drag's capture, which lives on until its producers have had
    // the time to take their buffers back (see PipeWireCapture::Retire).
    // The rest of its time is the timer's.
    std::unique_ptr<PipeWireCapture> retiring_;
    QTimer retireTimer_;
    // Counts captures, so that news of an ended one is dropped.
    int captureCount_ = 0;
    // The GUI thread's own frames, one per monitor.
    std::vector<Frame> frames_;
    // Some capture of this run has shown a picture.
    bool pictureSeen_ = false;
    QTimer pictureTimer_;
    // Receives the capture thread's news on the GUI thread.
    QObject newsReceiver_;
    // What the running drag lacks, while it lacks anything.
    NewsWanted wanted_;
    bool watchingNews_ = false;
    // The event loop of a sample that waits for the first picture; news
    // for the window waits until it ended.
    QEventLoop* waitLoop_ = nullptr;
    bool updateOwed_ = false;

    // Store serials: the newest publication when the pointer last moved and
    // when the newest frames and report were last taken, and the frame that
    // the last sample read (0: it read none).
    std::uint64_t moveSerial_ = 0;
    std::uint64_t seenSerial_ = 0;
    std::uint64_t readSerial_ = 0;

    PointerEvent lastEvent_;
    CursorMatchLocator locator_;
    // The serial of the newest pointer report that the locator has.
    std::uint64_t lastReportSerial_ = 0;
    std::optional<WindowPlacement> placement_;
    // The locator's changes and the scale that placement_ was found for.
    std::optional<std::pair<std::size_t, double>> placedFor_;
    // Other places explain the reports as well: a later report may move it.
    bool placementTied_ = false;
    // The monitor that the last PointerPosition found the pointer on, and
    // the monitors' layouts then, which CopyRect and ReadPixel read.
    struct SampledMonitor {
        std::size_t index = 0;
        std::vector<OutputLayout> layouts;
    };
    std::optional<SampledMonitor> sampled_;
};
