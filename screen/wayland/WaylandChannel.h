#pragma once
// A connection of its own to the Wayland compositor that copies frames of
// the outputs into shared-memory buffers: with ext-image-copy-capture where
// the compositor offers it, else with wlroots' screen copy protocol. Its
// events are read from the Qt event loop, so a frame never holds up a
// pointer move; WaitUntil reads them on the spot for a sample that waits.
#include "screen/FrameScreenSource.h"

#include <functional>
#include <list>
#include <memory>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_shm;
struct wl_output;
struct wl_seat;
struct wl_pointer;
struct ext_image_copy_capture_manager_v1;
struct ext_output_image_capture_source_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwlr_screencopy_manager_v1;
class QSocketNotifier;

class WaylandChannel final : public FrameChannel {
  public:
    // Null when no compositor can be reached, or when it offers no screen
    // copy; `whyNot` then says which.
    static std::unique_ptr<WaylandChannel> Connect(std::string& whyNot);
    ~WaylandChannel() override;
    WaylandChannel(const WaylandChannel&) = delete;
    WaylandChannel& operator=(const WaylandChannel&) = delete;

    std::vector<OutputLayout> Outputs() override;
    WindowOriginAnswer LocateWindow(LogicalPoint press) override;
    void RequestFrame(int output, DesktopRect rect, std::uint64_t serial) override;
    void WithdrawFrame(std::uint64_t serial) override;
    bool WaitUntil(Clock::time_point deadline) override;

    struct Output;
    struct Capture;
    struct Buffer;
    struct Session;
    struct CursorWatch;

  private:
    explicit WaylandChannel(wl_display* display);
    bool Roundtrip();
    void ReadEvents();
    int DispatchPending();
    bool Broken();
    void FailAll();
    void TellOutputsChanged();
    void Finish(Capture* capture, bool ready);
    Buffer* BufferFor(std::uint32_t format, int width, int height, int stride);
    bool CopiesSources() const { return copyCapture_ && outputSources_; }
    void WatchCursors();
    void RequestFromSession(Output& target, int output, DesktopRect rect, std::uint64_t serial);
    void WithdrawFromSessions(std::uint64_t serial);
    std::optional<LogicalPoint> WindowFromCursor(LogicalPoint press);

    static void Global(void* data, wl_registry* registry, std::uint32_t name,
                       const char* interface, std::uint32_t version);
    static void GlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    static const struct wl_registry_listener kRegistryListener;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    zxdg_output_manager_v1* xdgOutputs_ = nullptr;
    zwlr_screencopy_manager_v1* screencopy_ = nullptr;
    std::uint32_t screencopyVersion_ = 0;
    ext_image_copy_capture_manager_v1* copyCapture_ = nullptr;
    ext_output_image_capture_source_manager_v1* outputSources_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    std::function<void()> pointerAppeared_;
    bool seatHasPointer_ = false;
    std::list<std::unique_ptr<Output>> outputs_;
    // The outputs as the last call of Outputs() numbered them; an output
    // removed since is null.
    std::vector<Output*> numbered_;
    std::list<std::unique_ptr<Capture>> captures_;
    std::list<std::unique_ptr<Buffer>> buffers_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
