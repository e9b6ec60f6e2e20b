// The sampling drag: a press on a viewer starts it, moves and keys sample
// the screen, the release commits it and everything else cancels it.
#include "ui/TForm1.h"
#include "ui/TPaintBox.h"

#include <QAction>

namespace {
// The fill behind the parts of a capture that lie beyond the screen.
constexpr TColor clBackground = 0x000000;
} // namespace

// Gives -1 for PaintBox1 and for a viewer without a slot; StartDrag and Sample read that as having
// no slot to change.
int TForm1::SlotOfViewer(const TPaintBox* viewer) const {
    if (viewer == PaintBox2)
        return 0;
    if (viewer == PaintBox3)
        return 1;
    if (viewer == PaintBox4)
        return 2;
    return -1;
}

// Swaps the viewer's handlers for the length of the drag: presses are ignored while moves and the
// release are heard. EndDrag reverses the swap, so the two have to stay in step.
void TForm1::StartDrag(TPaintBox* viewer) {
    if (DragSource)
        EndDrag(false);
    DragSource = viewer;
    ShowDragPointer(viewer, true);
    viewer->OnMouseDown = nullptr;
    viewer->OnMouseMove = [this](TPaintBox* s, Qt::KeyboardModifiers m) {
        PaintBoxMouseMove(s, m);
    };
    viewer->OnMouseUp = [this](TPaintBox* s, Qt::MouseButton b, Qt::KeyboardModifiers m) {
        PaintBoxMouseUp(s, b, m);
    };
    // The backup is taken before SetActive, so a cancelled drag also brings back the slot that was
    // active before the press.
    DragBackup->CopyFrom(*Current);
    if (const int slot = SlotOfViewer(viewer); slot >= 0)
        Current->SetActive(slot);
    if (Current->GetActive() != DragBackup->GetActive())
        RefreshColour();
    ViewerCaptured = false;
    DragChanged = false;
}

// Does up to two jobs: captures the area around the pointer, when the drag began on PaintBox1 or
// Sync is on, and reads one pixel into the slot of the dragged viewer. A failed capture ends the
// sample before the slot is touched.
void TForm1::Sample() {
    if (DragSource == PaintBox1 || Options.Sync) {
        const auto pointer = Screen->PointerPosition();
        if (!pointer)
            return;
        Image& image = Current->GetBitmap();
        // With an image 100 wide and the pointer at x = 500, the copy starts at 450, so the
        // pointer's pixel lands in column 50, which is Width() / 2.
        if (!Screen->CopyRect(pointer->x - image.Width() / 2, pointer->y - image.Height() / 2,
                              image, PixelFromColour(clBackground)))
            return;
        // The capture has just overwritten the whole image, including an earlier mark, so one
        // toggle leaves exactly one mark.
        ToggleCentreMark();
        ViewerCaptured = true;
        RepaintViewer();
        DragChanged = true;
    }
    const int slot = SlotOfViewer(DragSource);
    if (slot < 0)
        return;
    const auto pointer = Screen->PointerPosition();
    if (!pointer)
        return;
    // A pixel that cannot be read changes nothing, like a missing screen.
    const auto colour = Screen->ReadPixel(pointer->x, pointer->y);
    if (!colour || *colour == Current->GetActiveColour())
        return;
    Current->SetColour(*colour, slot);
    RefreshColour();
    DragChanged = true;
}

void TForm1::EndDrag(bool commit) {
    if (!DragSource)
        return;
    if (commit) {
        // A second toggle takes the mark out again, so that it does not stay in the committed
        // picture.
        if (ViewerCaptured) {
            ToggleCentreMark();
            RepaintViewer();
        }
        // The undo step holds the state from before the press; a drag that sampled nothing adds
        // none.
        if (DragChanged)
            SaveUndo(*DragBackup);
    } else {
        Current->CopyFrom(*DragBackup);
        RepaintViewer();
        RefreshColour();
    }
    TPaintBox* viewer = DragSource;
    ShowDragPointer(viewer, false);
    viewer->OnMouseDown = [this](TPaintBox* s, Qt::MouseButton b, Qt::KeyboardModifiers m) {
        PaintBoxMouseDown(s, b, m);
    };
    viewer->OnMouseMove = nullptr;
    viewer->OnMouseUp = nullptr;
    ViewerCaptured = false;
    DragChanged = false;
    DragSource = nullptr;
}

void TForm1::PaintBoxMouseDown(TPaintBox* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers) {
    EndDrag(false);
    if (Button == Qt::LeftButton)
        StartDrag(Sender);
}

void TForm1::PaintBoxMouseMove(TPaintBox*, Qt::KeyboardModifiers Shift) {
    if (Shift.testFlag(Qt::ShiftModifier) || Options.Snap)
        return;
    Sample();
}

void TForm1::PaintBoxMouseUp(TPaintBox*, Qt::MouseButton Button, Qt::KeyboardModifiers) {
    if (Button != Qt::LeftButton)
        return;
    // PaintBoxDblClick only leaves a request; the dialog opens here, once the button is up and the
    // drag is over.
    if (DialogRequested) {
        EndDrag(false);
        Click(Popup_Dialog_MItem);
        DialogRequested = false;
        return;
    }
    if (Options.Snap)
        Sample();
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
    } else if (Key == Qt::Key_Control && Options.Snap) {
        Sample();
        Key = 0;
    }
}

// Moves made with Shift held are ignored, so letting go of it samples at once where the pointer
// now is.
void TForm1::FormKeyUp(QObject*, int& Key, Qt::KeyboardModifiers) {
    if (Key == Qt::Key_Shift && DragSource)
        Sample();
}

void TForm1::PopupMenu1Popup(QObject*) {
    EndDrag(false);
}
