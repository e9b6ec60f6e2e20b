#pragma once
// A connection of its own to the Wayland compositor that copies frames of
// the outputs with wlroots' screen copy protocol into shared-memory buffers.
// Its events are read from the Qt event loop, so a frame never holds up a
// pointer move; WaitUntil reads them on the spot for a sample that waits.
#include "sampling/FrameScreenSource.h"

#include <list>
#include <memory>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_shm;
struct wl_output;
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
    WindowPlace LocateWindow() override;
    void RequestFrame(int output, PixelRect rect, std::uint64_t serial) override;
    bool WaitUntil(Clock::time_point deadline) override;

    struct Output;
    struct Capture;
    struct Buffer;

  private:
    explicit WaylandChannel(wl_display* display);
    bool Roundtrip();
    void ReadEvents();
    int DispatchPending();
    bool Broken();
    void FailAll();
    void Finish(Capture* capture, bool ready);
    Buffer* BufferFor(std::uint32_t format, int width, int height, int stride);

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
    std::list<std::unique_ptr<Output>> outputs_;
    // The outputs as the last call of Outputs() numbered them; an output
    // removed since is null.
    std::vector<Output*> numbered_;
    std::list<std::unique_ptr<Capture>> captures_;
    std::list<std::unique_ptr<Buffer>> buffers_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
