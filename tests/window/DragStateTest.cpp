// The drag's transitions, one test per row of its state table.
#include "DragFixture.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {
// The viewer is a pointer to member because the table is built at namespace scope, before a form
// exists.
struct ViewerCase {
    const char* name;
    TPaintBox* TForm1::*viewer;
    int activeAfterPress; // -1: the active slot stays
};

// PaintBox1 shows the zoom image and selects no slot, while PaintBox2 to PaintBox4 select slots 0
// to 2.
const ViewerCase kViewers[] = {
    {"PaintBox1", &TForm1::PaintBox1, -1},
    {"PaintBox2", &TForm1::PaintBox2, 0},
    {"PaintBox3", &TForm1::PaintBox3, 1},
    {"PaintBox4", &TForm1::PaintBox4, 2},
};
} // namespace

TEST_F(DragTest, AtRestEveryViewerTakesPresses) {
    ExpectRestHandlers();
}

TEST_F(DragTest, LeftPressStartsADragWithoutSampling) {
    for (const ViewerCase& c : kViewers) {
        SCOPED_TRACE(c.name);
        // Starts on a slot other than the one the press selects, so the change can be seen: slot 0
        // for PaintBox3, slot 1 for the others. PaintBox1 must leave slot 1 active.
        form->Current->SetActive(c.activeAfterPress == 1 ? 0 : 1);
        form->RefreshColour();
        const RecordState before = CurrentState();
        screen->ResetCounts();
        Press(form.get()->*c.viewer);
        ExpectDragHandlers(form.get()->*c.viewer);
        // The backup must be taken before the press changes the active slot, or Escape could not
        // bring the old slot back.
        EXPECT_EQ(RecordState::Of(*form->DragBackup), before);
        const int active = c.activeAfterPress < 0 ? before.active : c.activeAfterPress;
        EXPECT_EQ(form->Current->GetActive(), active);
        QString text;
        form->FormatColour(form->Current->GetColour(active), text);
        EXPECT_EQ(form->Edit1->text(), text);
        EXPECT_FALSE(form->ViewerCaptured);
        EXPECT_FALSE(form->DragChanged);
        EXPECT_EQ(screen->PointerReads() + screen->Captures() + screen->PixelReads(), 0);
        // Ends this viewer's drag, so the next press starts from rest instead of cancelling a
        // running drag.
        KeyDown(Qt::Key_Escape);
        ExpectRestHandlers();
    }
}

// The full state is compared, active slot included, so a right or middle press must not even
// select the slot under it.
TEST_F(DragTest, OtherButtonsStartNothing) {
    const RecordState before = CurrentState();
    for (TPaintBox* viewer : Viewers()) {
        for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
            Press(viewer, button);
            Release(viewer, button);
        }
    }
    ExpectRestHandlers();
    EXPECT_EQ(CurrentState(), before);
    EXPECT_EQ(screen->Captures() + screen->PixelReads(), 0);
}

// Ctrl makes no difference while Snap is off, Shift stops the sampling, and with Snap on the moves
// in the table do not sample with or without Shift.
TEST_F(DragTest, MovesSampleOnlyWithoutShiftAndSnap) {
    struct Case {
        bool snap;
        Qt::KeyboardModifiers modifiers;
        bool samples;
    };
    const Case cases[] = {
        {false, {}, true}, {false, Qt::ControlModifier, true}, {false, Qt::ShiftModifier, false},
        {true, {}, false}, {true, Qt::ShiftModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "snap " << c.snap << " modifiers " << c.modifiers);
        SetSnap(c.snap);
        const RecordState before = CurrentState();
        Press(form->PaintBox1);
        // Reset after the press, so a capture counted below can come from the move alone.
        screen->ResetCounts();
        Move(form->PaintBox1, 300, 200, c.modifiers);
        EXPECT_EQ(screen->Captures(), c.samples ? 1 : 0);
        EXPECT_EQ(form->Current->GetBitmap(),
                  c.samples ? WithMark(CaptureAround(300, 200)) : before.image);
        // Both flags follow the sample: a move that was not allowed to sample must not mark the
        // drag as changed.
        EXPECT_EQ(form->ViewerCaptured, c.samples);
        EXPECT_EQ(form->DragChanged, c.samples);
        ExpectDragHandlers(form->PaintBox1);
        // Brings the old image back, so the next case compares with an unsampled state.
        KeyDown(Qt::Key_Escape);
    }
}

TEST_F(DragTest, ShiftReleaseSamplesOnceWithOrWithoutSnap) {
    for (bool snap : {false, true}) {
        SCOPED_TRACE(snap);
        SetSnap(snap);
        Press(form->PaintBox3);
        Move(form->PaintBox3, 100, 60, Qt::ShiftModifier);
        Move(form->PaintBox3, 120, 70, Qt::ShiftModifier);
        EXPECT_EQ(screen->PixelReads(), 0) << "Shift freezes the drag";
        // The sample is taken where the pointer stands at the key release, (120, 70), and the
        // earlier point (100, 60) is never read.
        KeyUp(Qt::Key_Shift);
        EXPECT_EQ(screen->PixelReads(), 1);
        EXPECT_EQ(form->Current->GetColour(1), PatternColour(120, 70));
        ExpectDragHandlers(form->PaintBox3);
        KeyDown(Qt::Key_Escape);
        // Without this the read of the first round would break the zero expected in the second.
        screen->ResetCounts();
    }
}

TEST_F(DragTest, ShiftReleaseWithoutADragDoesNothing) {
    KeyUp(Qt::Key_Shift);
    EXPECT_EQ(screen->PointerReads(), 0);
    ExpectRestHandlers();
}

// While a key is held, a platform may report repeats as release and press pairs. Treating such a
// release as real would sample although Shift is still down.
TEST_F(DragTest, ShiftAutoRepeatIsNoRelease) {
    Press(form->PaintBox3);
    // The second argument makes this a release and the last one marks it as auto-repeat.
    QTest::simulateEvent(form->windowHandle(), false, Qt::Key_Shift, Qt::ShiftModifier, QString(),
                         true);
    EXPECT_EQ(screen->PixelReads(), 0);
    KeyDown(Qt::Key_Shift, Qt::ShiftModifier, true);
    EXPECT_EQ(screen->PixelReads(), 0);
}

TEST_F(DragTest, CtrlWithSnapSamplesAtEveryKeyDownIncludingRepeats) {
    Press(form->PaintBox2);
    const int points[][2] = {{10, 20}, {30, 40}, {50, 60}};
    bool repeat = false;
    int reads = 0;
    for (const auto& p : points) {
        // Moves the screen's pointer without a move event for the viewer, so the sample comes from
        // the key.
        MovePointerTo(p[0], p[1]);
        // The first key down is a real press and the next two are repeats, and the count goes 1,
        // 2, 3 without a gap.
        KeyDown(Qt::Key_Control, Qt::ControlModifier, repeat);
        repeat = true;
        EXPECT_EQ(screen->PixelReads(), ++reads);
        EXPECT_EQ(form->Current->GetColour(0), PatternColour(p[0], p[1]));
    }
    ExpectDragHandlers(form->PaintBox2);
}

// Without Snap nothing has been sampled by the time of the release, so the colour stays and there
// is no step to undo. With Snap the release samples (77, 88) first and then commits.
TEST_F(DragTest, LeftReleaseCommitsAndSamplesFirstWithSnap) {
    for (bool snap : {false, true}) {
        SCOPED_TRACE(snap);
        SetSnap(snap);
        // Clears earlier steps, so the Undo state below tells about this round alone.
        form->ResetHistory();
        const RecordState before = CurrentState();
        Press(form->PaintBox4);
        MovePointerTo(77, 88);
        Release(form->PaintBox4);
        ExpectRestHandlers();
        EXPECT_EQ(form->Current->GetColour(2), snap ? PatternColour(77, 88) : before.colours[2]);
        EXPECT_EQ(UndoEnabled(), snap);
        if (snap) {
            EXPECT_EQ(UndoState(), before);
        }
        form->Current->SetColour(0x0000FF, 2);
    }
}

// A drag samples at every move, but draws its colour text, swatches and
// values once per paint of the window; the release shows its last sample
// at once.
TEST_F(DragTest, MovesBetweenTwoPaintsSetTheColourTextOnce) {
    SetSnap(false);
    Press(form->PaintBox3);
    // Created after the press, so the text the press sets is not counted.
    QSignalSpy texts(form->Edit1, &QLineEdit::textChanged);
    for (int x = 100; x < 105; ++x)
        Move(form->PaintBox3, x, 50);
    EXPECT_EQ(form->Current->GetColour(1), PatternColour(104, 50));
    // The record already holds the last colour, from x = 104, while the text waits for the paint.
    EXPECT_EQ(texts.count(), 0);
    PaintPending();
    ASSERT_EQ(texts.count(), 1);
    QString text;
    form->FormatColour(PatternColour(104, 50), text);
    EXPECT_EQ(form->Edit1->text(), text);

    Move(form->PaintBox3, 110, 60);
    Release(form->PaintBox3);
    form->FormatColour(PatternColour(110, 60), text);
    // There is no PaintPending between the release and this check, so the release itself must have
    // set the text. That makes the second change after the one from the paint.
    EXPECT_EQ(form->Edit1->text(), text);
    EXPECT_EQ(texts.count(), 2);
}

// Snap is on, so a right or middle release mistaken for the end of the drag would show up as a
// capture.
TEST_F(DragTest, ReleaseOfAnotherButtonKeepsTheDragRunning) {
    Press(form->PaintBox1);
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton})
        Release(form->PaintBox1, button);
    ExpectDragHandlers(form->PaintBox1);
    EXPECT_EQ(screen->Captures(), 0);
    EXPECT_FALSE(UndoEnabled());
}

TEST_F(DragTest, EscapeCancelsAndRestoresEverythingButTheHistory) {
    // A first committed drag gives the history something to keep.
    Press(form->PaintBox1);
    // Snap is on for this first drag, so its release samples here and leaves a step in the
    // history.
    MovePointerTo(200, 100);
    Release(form->PaintBox1);
    ASSERT_TRUE(UndoEnabled());
    const RecordState undo = UndoState();
    const RecordState before = CurrentState();
    const QString text = form->Edit1->text();

    // Snap off and Sync on let the moves change both the image and a slot's colour, which gives
    // Escape more to restore.
    SetOptions([](AppSystemOptions& o) {
        o.Snap = false;
        o.Sync = true;
    });
    Press(form->PaintBox3);
    Move(form->PaintBox3, 300, 200);
    Move(form->PaintBox3, 310, 210);
    // Makes sure the moves changed something, since otherwise the comparison after Escape would
    // prove nothing.
    ASSERT_NE(CurrentState(), before);
    KeyDown(Qt::Key_Escape);

    ExpectRestHandlers();
    EXPECT_EQ(CurrentState(), before);
    EXPECT_EQ(form->Edit1->text(), text);
    // A cancelled drag must neither add a step nor replace the snapshot of the first one.
    EXPECT_EQ(UndoState(), undo);
    EXPECT_TRUE(UndoEnabled());
    EXPECT_FALSE(RedoEnabled());
    const QImage zoom = form->PaintBox1->grab().toImage();
    EXPECT_EQ(ColourAt(zoom, 52, 36), ColourFromPixel(before.image.Pixel(52, 36)))
        << "the viewer shows the image from before, without mark";
}

TEST_F(DragTest, ContextMenuOpeningCancels) {
    SetSnap(false);
    const RecordState before = CurrentState();
    Press(form->PaintBox4);
    Move(form->PaintBox4, 300, 200);
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(2, 2),
                              form->PaintBox1->mapToGlobal(QPoint(2, 2)));
    // The request goes to PaintBox1 while the drag runs on PaintBox4, so opening the menu over
    // another viewer must cancel as well.
    QApplication::sendEvent(form->PaintBox1, &request);
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    ExpectRestHandlers();
    EXPECT_EQ(CurrentState(), before);
    form->PopupMenu1->hide();
}

// The Zoom command is a toggle, so the option's new value proves that the command still ran after
// the cancel: on from the main menu, then off again from the context menu.
TEST_F(DragTest, MenuCommandsCancelBeforeTheyRun) {
    SetSnap(false);
    const RecordState before = CurrentState();
    Press(form->PaintBox1);
    Move(form->PaintBox1, 300, 200);
    form->Function_Options_Zoom_MItem->trigger();
    ExpectRestHandlers();
    EXPECT_EQ(CurrentState(), before);
    EXPECT_TRUE(form->Options.Zoom);

    Press(form->PaintBox3);
    Move(form->PaintBox3, 300, 200);
    form->Popup_Options_Zoom_MItem->trigger();
    ExpectRestHandlers();
    EXPECT_EQ(CurrentState(), before);
    EXPECT_FALSE(form->Options.Zoom);
}

TEST_F(DragTest, ClosingTheWindowCancels) {
    SetSnap(false);
    const RecordState before = CurrentState();
    Press(form->PaintBox2);
    Move(form->PaintBox2, 300, 200);
    form->close();
    ExpectRestHandlers();
    EXPECT_EQ(CurrentState(), before);
}

TEST_F(DragTest, DoubleClickNotificationCancelsAndRequestsTheDialog) {
    SetSnap(false);
    const RecordState before = CurrentState();
    Press(form->PaintBox3);
    Move(form->PaintBox3, 300, 200);
    // The notification arrives on another viewer than the one being dragged. It must cancel that
    // drag and undo its sample before the new one takes its backup, which is why the backup equals
    // the first state.
    SendDoubleClick(form->PaintBox2);
    EXPECT_TRUE(form->DialogRequested);
    // The second press that follows the notification starts afresh.
    ExpectDragHandlers(form->PaintBox2);
    EXPECT_EQ(RecordState::Of(*form->DragBackup), before);
    KeyDown(Qt::Key_Escape);
    EXPECT_TRUE(form->DialogRequested) << "the request waits for the next left release";
}

// Without a handler for the notification the second press is an ordinary one: it starts a drag and
// requests no dialog.
TEST_F(DragTest, ZoomViewerHasNoDoubleClickNotification) {
    SendDoubleClick(form->PaintBox1);
    EXPECT_FALSE(form->DialogRequested);
    ExpectDragHandlers(form->PaintBox1);
}

TEST_F(DragTest, OnlyTheLeftDoubleClickIsANotification) {
    SendDoubleClick(form->PaintBox3, Qt::RightButton);
    EXPECT_FALSE(form->DialogRequested);
    ExpectRestHandlers();
}

// A second press must not take a new backup. If it did, Escape would go back to the sampled state
// instead of the one from before the drag.
TEST_F(DragTest, PressOnTheSourceIsIgnored) {
    SetSnap(false);
    const RecordState before = CurrentState();
    Press(form->PaintBox3);
    Move(form->PaintBox3, 300, 200);
    const RecordState during = CurrentState();
    Press(form->PaintBox3);
    ExpectDragHandlers(form->PaintBox3);
    EXPECT_EQ(CurrentState(), during);
    KeyDown(Qt::Key_Escape);
    EXPECT_EQ(CurrentState(), before) << "the backup still holds the state from the first press";
}

TEST_F(DragTest, PressOnAnotherViewerCancelsAndStartsThereForTheLeftButton) {
    SetSnap(false);
    const RecordState before = CurrentState();
    Press(form->PaintBox3);
    Move(form->PaintBox3, 300, 200);
    Press(form->PaintBox4);
    ExpectDragHandlers(form->PaintBox4);
    // The first drag is undone before the second one backs up, so the sample from PaintBox3 cannot
    // slip into the new backup.
    EXPECT_EQ(RecordState::Of(*form->DragBackup), before);
    EXPECT_EQ(form->Current->GetActive(), 2);
    EXPECT_EQ(form->Current->GetColour(1), before.colours[1]);

    Move(form->PaintBox4, 310, 210);
    // A right press on another viewer cancels just as a left one does, but starts no drag of its
    // own.
    Press(form->PaintBox1, Qt::RightButton);
    ExpectRestHandlers();
    EXPECT_EQ(CurrentState(), before);
    EXPECT_FALSE(UndoEnabled());
}

// The first click commits the colour at (100, 50). The second press starts another drag, whose
// sample at (300, 200) has to be dropped when its release opens the dialog.
TEST_F(DragTest, SecondReleaseOfADoubleClickOpensTheDialogOnTheFirstPressedSlot) {
    SetSnap(false);
    QSignalSpy dialogCommand(form->Function_Dialog_MItem, &QAction::triggered);
    Press(form->PaintBox3);
    Move(form->PaintBox3, 100, 50);
    Release(form->PaintBox3);
    const RecordState afterFirstClick = CurrentState();
    SendDoubleClick(form->PaintBox3);
    Move(form->PaintBox3, 300, 200);

    bool dialogSeen = false;
    TColor shownColour = 0;
    // The callback runs inside the Release below, while the dialog is open, so it sees the form
    // between the cancel and the end of the command.
    OnNextModal([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QColorDialog*>(modal)) {
            dialogSeen = true;
            const QColor shown = dialog->currentColor();
            // Packs the colour as the record does, with red in the lowest byte, so it can be
            // compared with the pattern.
            shownColour =
                TColor(shown.red()) | TColor(shown.green()) << 8 | TColor(shown.blue()) << 16;
        }
        EXPECT_EQ(form->DragSource, nullptr);
        // The request is still set while the dialog is open and is cleared by the time Release
        // returns.
        EXPECT_TRUE(form->DialogRequested);
        EXPECT_EQ(CurrentState(), afterFirstClick) << "the second press's samples are undone";
        modal->close();
    });
    Release(form->PaintBox3);
    EXPECT_EQ(dialogCommand.count(), 1);
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(shownColour, PatternColour(100, 50));
    EXPECT_FALSE(form->DialogRequested);
    ExpectRestHandlers();
    // Closing the dialog without choosing a colour leaves the result of the first click in place.
    EXPECT_EQ(CurrentState(), afterFirstClick);
    EXPECT_EQ(form->Current->GetActive(), 1);
}

// The first release samples because Snap is on. The second one opens the dialog instead, so the
// total stays at one read.
TEST_F(DragTest, WholeDoubleClickWithSnapSamplesAtTheFirstReleaseOnly) {
    QSignalSpy dialogCommand(form->Function_Dialog_MItem, &QAction::triggered);
    MovePointerTo(40, 30);
    OnNextModal([](QWidget* modal) { modal->close(); });
    DoubleClick(form->PaintBox2);
    EXPECT_EQ(dialogCommand.count(), 1);
    EXPECT_EQ(screen->PixelReads(), 1);
    EXPECT_EQ(form->Current->GetColour(0), PatternColour(40, 30));
    EXPECT_EQ(form->Current->GetActive(), 0);
    EXPECT_FALSE(form->DialogRequested);
    ExpectRestHandlers();
}

// Each click is a full drag with Snap on and captures at its release, which makes two captures and
// no dialog.
TEST_F(DragTest, DoubleClickOnTheZoomViewerIsTwoClicks) {
    QSignalSpy dialogCommand(form->Function_Dialog_MItem, &QAction::triggered);
    MovePointerTo(40, 30);
    DoubleClick(form->PaintBox1);
    EXPECT_EQ(dialogCommand.count(), 0);
    EXPECT_EQ(screen->Captures(), 2);
    ExpectRestHandlers();
}
