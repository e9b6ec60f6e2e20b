// The sampling drag: a press on a viewer starts it, moves and keys sample
// the screen, the release commits it and everything else cancels it.
#include "ui/TGui.h"
#include "ui/TForm1.h"
#include "ui/TPaintBox.h"

#include <QAction>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace {
// The fill behind the parts of a capture that lie beyond the screen.
constexpr TColor clBackground = 0x000000;
} // namespace

int TForm1::SlotOfViewer(const TPaintBox* viewer) const {
    const auto viewers = SlotViewers();
    const auto found = std::find(viewers.begin(), viewers.end(), viewer);
    return found == viewers.end() ? -1 : int(found - viewers.begin());
}

void TForm1::AttachRestHandlers(TPaintBox* viewer) {
    viewer->OnMouseDown = [this](TPaintBox* s, Qt::MouseButton b, Qt::KeyboardModifiers m,
                                 const PointerEvent& at) { PaintBoxMouseDown(s, b, m, at); };
    viewer->OnMouseMove = nullptr;
    viewer->OnMouseUp = nullptr;
}

void TForm1::AttachDragHandlers(TPaintBox* viewer) {
    viewer->OnMouseDown = nullptr;
    viewer->OnMouseMove = [this](TPaintBox* s, Qt::KeyboardModifiers m, const PointerEvent& at) {
        PaintBoxMouseMove(s, m, at);
    };
    viewer->OnMouseUp = [this](TPaintBox* s, Qt::MouseButton b, Qt::KeyboardModifiers m,
                               const PointerEvent& at) { PaintBoxMouseUp(s, b, m, at); };
}

void TForm1::StartDrag(TPaintBox* viewer, const PointerEvent& press) {
    if (DragSource)
        EndDrag(false);
    DragSource = viewer;
    ShowDragPointer(viewer, true);
    AttachDragHandlers(viewer);
    DragMotion.Follow(viewer);
    DragBackup->CopyFrom(*Current);
    if (const int slot = SlotOfViewer(viewer); slot >= 0)
        Current->SetActive(slot);
    if (Current->GetActive() != DragBackup->GetActive())
        RefreshColour();
    ViewerCaptured = false;
    DragChanged = false;
    DragFrozen = false;
    Screen->BeginDrag(press);
    CheckScreenState();
}

void TForm1::Sample(SampleCause cause) {
    const QScopedValueRollback<bool> running(Sampling, true);
    if (cause != SampleCause::Move)
        Screen->AwaitFreshFrame(cause == SampleCause::Release ? FrameWanted::SinceLastMove
                                                              : FrameWanted::SinceNow);
    const auto pointer = Screen->PointerPosition(cause == SampleCause::Key ? PointerFrom::Platform
                                                                           : PointerFrom::LastEvent);
    if (!pointer) {
        CheckScreenState();
        return;
    }
    if (DragSource == PaintBox1 || Options.Sync) {
        Image& image = Current->GetBitmap();
        if (!Screen->CopyRect(pointer->x - image.Width() / 2, pointer->y - image.Height() / 2,
                              image, PixelFromColour(clBackground))) {
            CheckScreenState();
            return;
        }
        ToggleCentreMark();
        ViewerCaptured = true;
        RepaintViewer();
        DragChanged = true;
    }
    const int slot = SlotOfViewer(DragSource);
    if (slot < 0)
        return;
    // A pixel that cannot be read changes nothing, like a missing screen.
    const auto colour = Screen->ReadPixel(pointer->x, pointer->y);
    if (!colour) {
        CheckScreenState();
        return;
    }
    if (*colour == Current->GetActiveColour())
        return;
    Current->SetColour(*colour, slot);
    ColourUnshown = true;
    Painting.RequestPass();
    DragChanged = true;
}

void TForm1::EndDrag(bool commit) {
    if (!DragSource)
        return;
    Screen->EndDrag();
    DragMotion.Stop();
    if (commit) {
        if (ColourUnshown)
            RefreshColour();
        if (ViewerCaptured) {
            ToggleCentreMark();
            RepaintViewer();
        }
        if (DragChanged)
            SaveUndo(*DragBackup);
    } else {
        Current->CopyFrom(*DragBackup);
        RepaintViewer();
        RefreshColour();
    }
    ShowDragPointer(DragSource, false);
    AttachRestHandlers(DragSource);
    ViewerCaptured = false;
    DragChanged = false;
    DragSource = nullptr;
}

// A drag cannot sample while the desktop asks the user for permission, nor
// where the screen cannot be read at all; the first such drag of a run says
// why. Either ends the drag, as the dialog or the box takes the pointer.
void TForm1::CheckScreenState() {
    switch (Screen->State()) {
    case CaptureState::Ready:
        return;
    case CaptureState::Asking:
        EndDrag(false);
        return;
    case CaptureState::Unavailable:
        if (ScreenUnavailableShown)
            return;
        ScreenUnavailableShown = true;
        EndDrag(false);
        ShowInformation("Screen sampling is not available on this desktop.\r\n" +
                            QString::fromStdString(Screen->UnavailableReason()),
                        ProductName);
        return;
    }
}

// The source tells its news from inside its own event handling, and a
// sample may wait for frames or show a box: it is taken up once that is done.
void TForm1::ListenToScreen() {
    Screen->OnUpdate = [this] {
        if (std::exchange(ScreenUpdatePending, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                ScreenUpdatePending = false;
                TakeScreenUpdate();
            },
            Qt::QueuedConnection);
    };
}

// A frame that caught up with the pointer is taken by a live drag, as the
// pointer may rest where the last move's frame did not show it yet.
void TForm1::TakeScreenUpdate() {
    if (!DragSource || Sampling)
        return;
    if (Screen->State() != CaptureState::Ready)
        CheckScreenState();
    else if (!Options.Snap && !DragFrozen)
        Sample(SampleCause::Move);
}

void TForm1::PaintBoxMouseDown(TPaintBox* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers,
                               const PointerEvent& At) {
    EndDrag(false);
    if (Button == Qt::LeftButton)
        StartDrag(Sender, At);
}

void TForm1::PaintBoxMouseMove(TPaintBox*, Qt::KeyboardModifiers Shift, const PointerEvent& At) {
    Screen->TrackPointer(At);
    DragFrozen = Shift.testFlag(Qt::ShiftModifier);
    if (DragFrozen || Options.Snap)
        return;
    Sample(SampleCause::Move);
}

void TForm1::PaintBoxMouseUp(TPaintBox*, Qt::MouseButton Button, Qt::KeyboardModifiers,
                             const PointerEvent& At) {
    if (Button != Qt::LeftButton)
        return;
    Screen->TrackPointer(At);
    if (DialogRequested) {
        EndDrag(false);
        Click(Popup_Dialog_MItem);
        DialogRequested = false;
        return;
    }
    if (Options.Snap)
        Sample(SampleCause::Release);
    EndDrag(true);
}

void TForm1::PaintBoxDblClick(TPaintBox*) {
    EndDrag(false);
    DialogRequested = true;
}

void TForm1::FormKeyDown(QObject*, int& Key, Qt::KeyboardModifiers) {
    if (!DragSource)
        return;
    if (Key == Qt::Key_Escape) {
        EndDrag(false);
        Key = 0;
    } else if (Key == Qt::Key_Shift) {
        DragFrozen = true;
    } else if (Key == Qt::Key_Control && Options.Snap) {
        Sample(SampleCause::Key);
        Key = 0;
    }
}

void TForm1::FormKeyUp(QObject*, int& Key, Qt::KeyboardModifiers) {
    if (Key == Qt::Key_Shift && DragSource) {
        DragFrozen = false;
        Sample(SampleCause::Key);
    }
}

void TForm1::PopupMenu1Popup(QObject*) {
    EndDrag(false);
}
