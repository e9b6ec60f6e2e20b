#pragma once
// A compositor for tests that offers only what the screen source needs of
// ext-image-copy-capture, as the protocol describes it: outputs with
// xdg-output that come and go, a seat with a pointer, output capture
// sources, sessions whose first frame comes at once and later ones when the
// content changes, and pointer cursor sessions. No compositor on Debian 12 offers the protocol.
// It runs on a thread of its own, with its socket in a folder of its own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FakeCopyCompositor {
  public:
    struct Output {
        int x, y, logicalWidth, logicalHeight, pixelWidth, pixelHeight;
    };

    explicit FakeCopyCompositor(std::vector<Output> outputs);
    ~FakeCopyCompositor();
    FakeCopyCompositor(const FakeCopyCompositor&) = delete;
    FakeCopyCompositor& operator=(const FakeCopyCompositor&) = delete;

    bool Running() const;
    // For a client's XDG_RUNTIME_DIR and WAYLAND_DISPLAY.
    const std::string& RuntimeFolder() const;
    const std::string& SocketName() const;

    // Each of these returns once the compositor has done it.
    // Puts the pointer's hot spot on physical pixel (x, y) of `output`, as
    // the cursor sessions tell.
    void MovePointer(int output, int x, int y);
    // Adds an output after the others, as docking a laptop does.
    void AddOutput(Output output);
    // Removes the output of that index, as unplugging it does; the others
    // keep theirs.
    void RemoveOutput(int index);
    // Changes every output's content: held captures complete.
    void ChangeContent();
    // Makes the next capture, or the held one, fail.
    void FailCapture();
    // The shared-memory formats that sessions started from now on offer, in
    // that order: XRGB8888 alone until then. ARGB8888, XRGB8888, ABGR8888,
    // XBGR8888 and the 10-bit ones with the same names are known.
    void OfferFormats(std::vector<std::uint32_t> formats);
    // The format of the buffer that the last frame was copied into.
    std::uint32_t CopiedFormat();

    // An output's pixel (0xFFRRGGBB) in the content's `generation`-th state.
    // A 10-bit buffer holds each channel's level in its 8 high bits.
    static std::uint32_t Pixel(int output, int generation, int x, int y);

    // The compositor's state, shared by its request handlers.
    struct State;

  private:
    std::unique_ptr<State> state_;
};
