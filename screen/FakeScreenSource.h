/*
 * Stands in for a real screen so that a test decides each answer. The setters change plain fields
 * that the overrides read back on the next call, and the getters then show how often the tested
 * code asked. Switches and counts last until the test changes them.
 */
#pragma once
#include "screen/ScreenSource.h"

#include <string>
#include <utility>

// A synthetic desktop for tests: an image standing for the screen, a pointer
// that the test places, switches that make each operation fail, and counts of
// the calls made (failed calls included).
class FakeScreenSource final : public ScreenSource {
  public:
    explicit FakeScreenSource(Image desktop);

    // Writable, so a test can repaint the desktop between two reads.
    Image& Desktop() { return desktop_; }
    void SetPointer(ScreenPoint pointer) { pointer_ = pointer; }

    void SetPointerFails(bool fails) { pointerFails_ = fails; }
    void SetCopyFails(bool fails) { copyFails_ = fails; }
    void SetReadFails(bool fails) { readFails_ = fails; }
    // Leaving the reason out clears an earlier one. Reads ignore the state: CopyRect fails by its
    // own switch alone.
    void SetState(CaptureState state, std::string reason = {}) {
        state_ = state;
        reason_ = std::move(reason);
    }

    int PointerReads() const { return pointerReads_; }
    int Captures() const { return captures_; }
    int PixelReads() const { return pixelReads_; }
    int DragsBegun() const { return dragsBegun_; }
    int DragsEnded() const { return dragsEnded_; }
    // Zeroes the counts only; the image, pointer, switches and state stay.
    void ResetCounts();

    void BeginDrag(const PointerEvent&) override { ++dragsBegun_; }
    void EndDrag() override { ++dragsEnded_; }
    CaptureState State() const override { return state_; }
    std::string UnavailableReason() const override { return reason_; }
    std::optional<ScreenPoint> PointerPosition(PointerFrom from) override;
    bool CopyRect(int left, int top, Image& image, std::uint32_t fill) override;
    std::optional<TColor> ReadPixel(int x, int y) override;

  private:
    Image desktop_;
    ScreenPoint pointer_;
    bool pointerFails_ = false;
    bool copyFails_ = false;
    bool readFails_ = false;
    int pointerReads_ = 0;
    int captures_ = 0;
    int pixelReads_ = 0;
    int dragsBegun_ = 0;
    int dragsEnded_ = 0;
    CaptureState state_ = CaptureState::Ready;
    std::string reason_;
};
