// The drag's edge cases: what is sampled, drawn and kept, failures of the
// screen, and which keys the drag takes from the focused control.
#include "DragFixture.h"

#include <QCheckBox>
#include <QComboBox>

// Drives drags on the form's viewers with mouse and key events and checks the outcome through the
// form's record, its undo state and the screen's call counters. A press starts a drag, moves or
// keys sample the screen into the record, a release commits what changed and Escape brings the old
// state back. The counters add up until ResetCounts is called, so an expected count depends on
// what ran earlier in the same test. Tests that expect a sample at the release or at Ctrl without
// setting Snap rely on the form starting with Snap on. The later tests make single screen
// operations fail, or spy on the focused control to see which keys get through.
TEST_F(DragTest, ClickWithoutMovingSamplesNothing) {
    SetSnap(false);
    for (TPaintBox* viewer : Viewers()) {
        form->Current->SetActive(0);
        form->RefreshColour();
        const RecordState before = CurrentState();
        Press(viewer);
        Release(viewer);
        // The counters are not reset between viewers, so a zero here also covers the rounds
        // before.
        EXPECT_EQ(screen->PointerReads() + screen->Captures() + screen->PixelReads(), 0);
        // Image and colours are compared without the active slot, because a press on PaintBox3 or
        // PaintBox4 moves it away from 0.
        EXPECT_EQ(CurrentState().image, before.image);
        EXPECT_EQ(CurrentState().colours, before.colours);
        EXPECT_FALSE(UndoEnabled());
        ExpectRestHandlers();
    }
}

// The expected text rests on slot 1 starting as yellow. The press alone changes the active slot
// and the text, without a sample, and Escape has to undo both.
TEST_F(DragTest, PressOnASlotShowsItsColourAndEscapeBringsTheOldSlotBack) {
    SetSnap(false);
    form->Current->SetActive(0);
    form->RefreshColour();
    const QString slot0Text = form->Edit1->text();
    Press(form->PaintBox3);
    EXPECT_EQ(form->Current->GetActive(), 1);
    EXPECT_EQ(form->Edit1->text(), "255, 255, 0");
    // The press also selects the whole text.
    EXPECT_EQ(form->Edit1->selectedText(), form->Edit1->text());
    KeyDown(Qt::Key_Escape);
    EXPECT_EQ(form->Current->GetActive(), 0);
    EXPECT_EQ(form->Edit1->text(), slot0Text);
}

// With Snap on the moves leave the screen alone, and the release samples where the pointer is by
// then. That is (320, 240), not the (200, 150) of the last move.
TEST_F(DragTest, SnapTakesOneCaptureAtTheReleaseAndRemovesTheMark) {
    const RecordState before = CurrentState();
    Press(form->PaintBox1);
    Move(form->PaintBox1, 100, 100);
    Move(form->PaintBox1, 200, 150);
    MovePointerTo(320, 240);
    EXPECT_EQ(screen->Captures(), 0);
    Release(form->PaintBox1);
    EXPECT_EQ(screen->Captures(), 1);
    EXPECT_EQ(form->Current->GetBitmap(), CaptureAround(320, 240));
    const QImage zoom = form->PaintBox1->grab().toImage();
    // A capture is 105 by 73 pixels and starts 52 left of and 36 above the pointer, so (52, 36) is
    // its centre: 320 - 52 + 52 = 320 and 240 - 36 + 36 = 240. The mark sits on this pixel while a
    // drag runs.
    EXPECT_EQ(ColourAt(zoom, 52, 36), PatternColour(320, 240)) << "no mark on the viewer";
    ASSERT_TRUE(UndoEnabled());
    // The undo step holds the state from before the press, so triggering Undo must give back
    // image, colours and active slot together.
    EXPECT_EQ(UndoState(), before);
    form->Function_Undo_MItem->trigger();
    EXPECT_EQ(CurrentState(), before);
}

// The mark is written into the record's own image, not just drawn over it, so the release has to
// take it out again before the image is kept. It inverts the centre pixel: 0x123456 becomes
// 0xEDCBA9, and inverting that again gives 0x123456 back.
TEST_F(DragTest, TheMarkShowsOnlyWhileTheDragRuns) {
    SetSnap(false);
    Press(form->PaintBox1);
    Move(form->PaintBox1, 320, 240);
    EXPECT_EQ(form->Current->GetBitmap(), WithMark(CaptureAround(320, 240)));
    EXPECT_EQ(ColourAt(form->PaintBox1->grab().toImage(), 52, 36),
              PatternColour(320, 240) ^ 0xFFFFFF);
    Release(form->PaintBox1);
    EXPECT_EQ(form->Current->GetBitmap(), CaptureAround(320, 240));
    EXPECT_EQ(ColourAt(form->PaintBox1->grab().toImage(), 52, 36), PatternColour(320, 240));
}

TEST_F(DragTest, MovesOverTheSlotsOwnColourRedrawNothingAndCommitNothing) {
    SetSnap(false);
    const TColor slot2 = form->Current->GetColour(2);
    // Both moves below, to (120, 130) and (180, 110), land in this patch, so each sample reads the
    // colour slot 2 already has.
    screen->Desktop().FillRect(100, 100, 200, 200, PixelFromColour(slot2));
    const RecordState before = CurrentState();
    Press(form->PaintBox4);
    // The typed, unselected text is a telltale: showing the colour again would replace it and
    // select it.
    form->Edit1->setText("typed");
    form->Edit1->deselect();
    // Paints still due from the press are done before the spies exist, so the spies count from
    // zero.
    PaintPending();
    EventSpy swatches(form->PaintBox2);
    EventSpy graph(form->PaintBox5);
    Move(form->PaintBox4, 120, 130);
    Move(form->PaintBox4, 180, 110);
    PaintPending();
    // Two reads show that the moves did sample, so the missing paints come from the equal colour
    // and not from ignored moves.
    EXPECT_EQ(screen->PixelReads(), 2);
    EXPECT_EQ(swatches.paints, 0);
    EXPECT_EQ(graph.paints, 0);
    EXPECT_EQ(form->Edit1->text(), "typed");
    EXPECT_FALSE(form->Edit1->hasSelectedText());
    Release(form->PaintBox4);
    EXPECT_FALSE(UndoEnabled());
    EXPECT_EQ(CurrentState(), before);
}

// Changes between two paints of the window are painted together, once.
TEST_F(DragTest, NewColoursAreDrawnInTheWindowsNextPaint) {
    SetSnap(false);
    Press(form->PaintBox4);
    // Clears the paints caused by the press, so that what the spies count comes from the two
    // moves.
    PaintPending();
    EventSpy swatches(form->PaintBox2);
    EventSpy graph(form->PaintBox5);
    Move(form->PaintBox4, 100, 130);
    Move(form->PaintBox4, 120, 130);
    PaintPending();
    // Two samples were taken, but one paint shows them both, with the later colour at (120, 130)
    // in the text.
    EXPECT_EQ(swatches.paints, 1);
    EXPECT_EQ(graph.paints, 1);
    QString text;
    form->FormatColour(PatternColour(120, 130), text);
    EXPECT_EQ(form->Edit1->text(), text);
    EXPECT_EQ(form->Edit1->selectedText(), text);
}

// A new colour in slot 1 repaints the part of the colour viewer that shows
// slot 1, with the graph shown (32, 16)-(97, 65), and nothing else of it.
TEST_F(DragTest, ANewColourRepaintsOnlyItsSlot) {
    SetSnap(false);
    Press(form->PaintBox3);
    Move(form->PaintBox3, 100, 130);
    // The press changed the active slot and the first move the colour. Both are painted before the
    // spy starts, which leaves the second move's paint to be measured.
    PaintPending();
    EventSpy swatches(form->PaintBox2);
    Move(form->PaintBox3, 120, 130);
    PaintPending();
    EXPECT_EQ(swatches.paints, 1);
    // QRect takes a size, not a second corner: 97 - 32 = 65 wide and 65 - 16 = 49 high.
    EXPECT_EQ(swatches.painted.boundingRect(), QRect(32, 16, 65, 49));
}

// With Sync a colour drag also captures the zoom image. The new image is a change of its own, so
// the release commits a step although slot 0 keeps its colour.
TEST_F(DragTest, SyncMakesAColourDragCommitAStepEvenWithoutANewColour) {
    SetOptions([](AppSystemOptions& o) {
        o.Snap = false;
        o.Sync = true;
    });
    const TColor slot0 = form->Current->GetColour(0);
    // The whole desktop gets slot 0's colour, so the pixel read cannot bring a new one, while the
    // captured image becomes one flat colour.
    screen->Desktop().FillRect(0, 0, 640, 480, PixelFromColour(slot0));
    const RecordState before = CurrentState();
    Press(form->PaintBox2);
    Move(form->PaintBox2, 300, 200);
    EXPECT_EQ(screen->Captures(), 1);
    EXPECT_EQ(form->Current->GetColour(0), slot0);
    Release(form->PaintBox2);
    ASSERT_TRUE(UndoEnabled());
    EXPECT_EQ(UndoState(), before);
    EXPECT_EQ(form->Current->GetBitmap(), Image(105, 73, PixelFromColour(slot0)));
}

// At (10, 5) the capture starts at (-42, -31), so columns 0 to 41 and rows 0 to 30 lie off the
// screen. At (635, 470) it starts at (583, 434), so columns from 57 and rows from 46 do.
TEST_F(DragTest, ACaptureBeyondTheScreenEdgeShowsTheBlackDesktopColourThere) {
    SetSnap(false);
    for (const auto& [x, y] : {std::pair{10, 5}, std::pair{635, 470}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        Press(form->PaintBox1);
        Move(form->PaintBox1, x, y);
        Release(form->PaintBox1);
        // CaptureAround fills in the pattern beyond the edges too, so the loop below overwrites
        // those pixels with black.
        Image expected = CaptureAround(x, y);
        for (int row = 0; row < 73; ++row) {
            for (int column = 0; column < 105; ++column) {
                const int screenX = x - 52 + column;
                const int screenY = y - 36 + row;
                if (screenX < 0 || screenY < 0 || screenX >= 640 || screenY >= 480)
                    expected.SetPixel(column, row, PixelFromColour(0x000000));
            }
        }
        EXPECT_EQ(form->Current->GetBitmap(), expected);
    }
}

// The counterpart of the Sync tests: the drag takes a new colour but makes no capture, and the
// image stays as it was.
TEST_F(DragTest, SyncOffKeepsTheZoomImageDuringAColourDrag) {
    SetSnap(false);
    const Image before = form->Current->GetBitmap();
    Press(form->PaintBox2);
    Move(form->PaintBox2, 300, 200);
    Release(form->PaintBox2);
    EXPECT_EQ(screen->Captures(), 0);
    EXPECT_EQ(form->Current->GetBitmap(), before);
    EXPECT_EQ(form->Current->GetColour(0), PatternColour(300, 200));
}

TEST_F(DragTest, ShiftFreezesBothViewersUntilItsReleaseSamplesOnce) {
    SetOptions([](AppSystemOptions& o) {
        o.Snap = false;
        o.Sync = true;
    });
    Press(form->PaintBox3);
    Move(form->PaintBox3, 300, 200);
    // The first move has already sampled, so the frozen state differs from the one before the
    // drag. Resetting the counters then leaves just the calls made under Shift and at its release.
    const RecordState frozen = CurrentState();
    screen->ResetCounts();
    Move(form->PaintBox3, 310, 210, Qt::ShiftModifier);
    Move(form->PaintBox3, 320, 220, Qt::ShiftModifier);
    EXPECT_EQ(CurrentState(), frozen);
    EXPECT_EQ(screen->Captures() + screen->PixelReads(), 0);
    KeyUp(Qt::Key_Shift);
    // One key release makes one capture and one pixel read, both at the pointer's latest place
    // (320, 220). The drag is still running, so the image carries the mark.
    EXPECT_EQ(screen->Captures(), 1);
    EXPECT_EQ(screen->PixelReads(), 1);
    EXPECT_EQ(form->Current->GetBitmap(), WithMark(CaptureAround(320, 220)));
    EXPECT_EQ(form->Current->GetColour(1), PatternColour(320, 220));
}

TEST_F(DragTest, ALostReleaseLeavesTheDragFollowingMovesUntilALeftRelease) {
    SetSnap(false);
    Press(form->PaintBox3);
    // Moves reported with no button held still sample.
    const QPointF local(2, 2);
    // The event below reports (2, 2) inside the viewer while the screen's pointer is at (50, 60).
    // The expected colour belongs to the latter: a sample asks the screen for the position and
    // does not use the event's.
    MovePointerTo(50, 60);
    QMouseEvent hover(QEvent::MouseMove, local, form->PaintBox3->mapToGlobal(local), Qt::NoButton,
                      Qt::NoButton, {});
    QApplication::sendEvent(form->PaintBox3, &hover);
    EXPECT_EQ(form->Current->GetColour(1), PatternColour(50, 60));
    ExpectDragHandlers(form->PaintBox3);
    Release(form->PaintBox3);
    // The late release ends the drag in the normal way and commits the colour sampled by the hover
    // move.
    EXPECT_TRUE(UndoEnabled());
    ExpectRestHandlers();
}

// The screen operations a sample goes through: finding the pointer, copying the area for the zoom
// image and reading one pixel for a slot.
enum class Failing { Pointer, Copy, Pixel };

// One way for a move to fail. The viewer is a pointer to member, which the test applies to its own
// form.
struct FailureCase {
    const char* name;
    Failing fail;
    TPaintBox* TForm1::*viewer;
    bool sync;
    int captures, pixelReads; // calls that a failing move still makes
};

class ScreenFailureTest : public DragTest {
  protected:
    // Switches the failure on and off through the same path, so a case can clear exactly what it
    // set before the next one runs.
    void SetFailing(Failing operation, bool fails) {
        switch (operation) {
        case Failing::Pointer:
            screen->SetPointerFails(fails);
            break;
        case Failing::Copy:
            screen->SetCopyFails(fails);
            break;
        case Failing::Pixel:
            screen->SetReadFails(fails);
            break;
        }
    }
};

// Each case presses, lets one move fail, checks the damage, then clears the failure and moves
// again to show that the same drag still samples.
TEST_F(ScreenFailureTest, AFailedScreenOperationChangesNothingAndTheDragGoesOn) {
    // The counts show the order of the steps. A failed pointer read stops the move before any
    // other call, a failed copy is still counted but prevents the pixel read, and with Sync the
    // copy comes before the read.
    const FailureCase cases[] = {
        {"pointer, zoom", Failing::Pointer, &TForm1::PaintBox1, false, 0, 0},
        {"copy, zoom", Failing::Copy, &TForm1::PaintBox1, false, 1, 0},
        {"pointer, colour", Failing::Pointer, &TForm1::PaintBox3, false, 0, 0},
        {"pixel, colour", Failing::Pixel, &TForm1::PaintBox3, false, 0, 1},
        {"copy, colour with Sync", Failing::Copy, &TForm1::PaintBox3, true, 1, 0},
        {"pointer, colour with Sync", Failing::Pointer, &TForm1::PaintBox3, true, 0, 0},
        {"pixel, colour with Sync", Failing::Pixel, &TForm1::PaintBox4, true, 1, 1},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetOptions([&c](AppSystemOptions& o) {
            o.Snap = false;
            o.Sync = c.sync;
        });
        TPaintBox* viewer = form.get()->*c.viewer;
        Press(viewer);
        // Taken after the press, because the press itself may change the active slot and the text.
        const RecordState started = CurrentState();
        const QString text = form->Edit1->text();
        SetFailing(c.fail, true);
        screen->ResetCounts();
        Move(viewer, 300, 200);
        EXPECT_EQ(screen->Captures(), c.captures);
        EXPECT_EQ(screen->PixelReads(), c.pixelReads);
        // Where neither a capture nor a read is expected, a pointer read is the remaining evidence
        // that the move tried to sample at all.
        if (c.captures == 0 && c.pixelReads == 0) {
            EXPECT_GE(screen->PointerReads(), 1);
        }
        const bool zoomStepRan = c.sync || viewer == form->PaintBox1;
        // Of the cases above, the last one alone gets here. Pixel failure without Sync has no zoom
        // step and belongs in the other branch.
        if (c.fail == Failing::Pixel && zoomStepRan) {
            // Only the colour step failed; the zoom step of the call stands.
            EXPECT_EQ(form->Current->GetBitmap(), WithMark(CaptureAround(300, 200)));
            // Index 2 fits because that case uses PaintBox4. A pixel case with Sync on another
            // viewer would need its own slot here.
            EXPECT_EQ(form->Current->GetColour(2), started.colours[2]);
        } else {
            EXPECT_EQ(CurrentState(), started);
            // Both flags must stay clear, since a move that changed nothing must not count as a
            // change of the drag.
            EXPECT_FALSE(form->ViewerCaptured);
            EXPECT_FALSE(form->DragChanged);
        }
        EXPECT_EQ(form->Edit1->text(), text);
        ExpectDragHandlers(viewer);

        SetFailing(c.fail, false);
        // A second point is used, so a result left over from the failed move at (300, 200) cannot
        // pass for a fresh sample.
        Move(viewer, 310, 210);
        if (viewer == form->PaintBox1)
            EXPECT_EQ(form->Current->GetBitmap(), WithMark(CaptureAround(310, 210)));
        else
            EXPECT_EQ(form->Current->GetActiveColour(), PatternColour(310, 210));
        // Ends the drag and drops its samples, so the next case starts at rest.
        KeyDown(Qt::Key_Escape);
    }
}

// The active slot is left out of the comparison, since the press on PaintBox2 selects slot 0
// whether or not the read works.
TEST_F(DragTest, AFailedReadWithoutOtherChangeCommitsNoStep) {
    SetSnap(false);
    screen->SetReadFails(true);
    const RecordState before = CurrentState();
    Press(form->PaintBox2);
    Move(form->PaintBox2, 300, 200);
    Release(form->PaintBox2);
    EXPECT_FALSE(UndoEnabled());
    EXPECT_EQ(CurrentState().colours, before.colours);
}

TEST_F(DragTest, EscapeStillCancelsAfterTheWindowChangedItsOptions) {
    SetOptions([](AppSystemOptions& o) {
        o.Topmost = true;
        o.MenuBar = false;
    });
    // SetOptions starts from the form's present options, so the menu bar stays off here and just
    // Topmost changes back.
    SetOptions([](AppSystemOptions& o) { o.Topmost = false; });
    Press(form->PaintBox3);
    KeyDown(Qt::Key_Escape);
    ExpectRestHandlers();
}

// Keys are seen by the window before the focused control, whichever it is;
// the drag swallows only the keys it acts on.
struct FocusCase {
    // Also the suffix of the generated test name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    // A function instead of a widget, because the parameters are built before a test has a form.
    // It is called with the form in SetUp.
    QWidget* (*control)(TForm1&);
    // GoogleTest finds this by argument lookup and prints the name instead of the raw bytes.
    friend void PrintTo(const FocusCase& c, std::ostream* out) { *out << c.name; }
};

class DragKeyTest : public DragTest, public testing::WithParamInterface<FocusCase> {
  protected:
    void SetUp() override {
        // The base class goes first, since the next line already uses the form.
        DragTest::SetUp();
        focused = GetParam().control(*form);
        focused->setFocus();
        // Without the focus the spy would see no keys and the tests for swallowed keys would prove
        // nothing. A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(focused->hasFocus());
        spy = std::make_unique<EventSpy>(focused);
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the spy goes before the base class cleans up.
        spy.reset();
        DragTest::TearDown();
    }
    QWidget* focused = nullptr;
    std::unique_ptr<EventSpy> spy;
};

// The same key is sent twice. The first press ends the drag and must not reach the control, while
// the second finds no drag and must.
TEST_P(DragKeyTest, EscapeIsSwallowedOnlyWhenItCancelsADrag) {
    Press(form->PaintBox3);
    KeyDown(Qt::Key_Escape);
    ExpectRestHandlers();
    EXPECT_TRUE(spy->keyPresses.empty());
    KeyDown(Qt::Key_Escape);
    EXPECT_EQ(spy->keyPresses, std::vector<int>{Qt::Key_Escape});
}

// Three situations in turn: a drag with Snap on, the same drag with Snap off, and Snap on without
// a drag. Just the first samples, once for the press and once for its repeat, so the count stays
// at 2 afterwards.
TEST_P(DragKeyTest, CtrlIsSwallowedOnlyWhenItSamples) {
    Press(form->PaintBox3);
    KeyDown(Qt::Key_Control, Qt::ControlModifier);
    KeyDown(Qt::Key_Control, Qt::ControlModifier, true);
    EXPECT_EQ(screen->PixelReads(), 2);
    EXPECT_TRUE(spy->keyPresses.empty());

    SetSnap(false);
    KeyDown(Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(screen->PixelReads(), 2);
    EXPECT_EQ(spy->keyPresses, std::vector<int>{Qt::Key_Control});

    // The drag has outlived the change of Snap, so this Escape is swallowed and does not appear in
    // the final list, which holds the two Ctrl presses alone.
    KeyDown(Qt::Key_Escape);
    SetSnap(true);
    KeyDown(Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(screen->PixelReads(), 2);
    EXPECT_EQ(spy->keyPresses, (std::vector<int>{Qt::Key_Control, Qt::Key_Control}));
}

// Shift differs from Ctrl and Escape: the drag acts on its release, yet both the press and the
// release go on to the control.
TEST_P(DragKeyTest, ShiftReleaseSamplesAndStillReachesTheControl) {
    Press(form->PaintBox3);
    KeyDown(Qt::Key_Shift, Qt::ShiftModifier);
    KeyUp(Qt::Key_Shift);
    EXPECT_EQ(screen->PixelReads(), 1);
    EXPECT_EQ(spy->keyPresses, std::vector<int>{Qt::Key_Shift});
    EXPECT_EQ(spy->keyReleases, std::vector<int>{Qt::Key_Shift});
}

TEST_P(DragKeyTest, OtherKeysPassThroughDuringADrag) {
    Press(form->PaintBox1);
    KeyDown(Qt::Key_A);
    KeyDown(Qt::Key_Z);
    EXPECT_EQ(spy->keyPresses, (std::vector<int>{Qt::Key_A, Qt::Key_Z}));
    ExpectDragHandlers(form->PaintBox1);
}

// Runs each DragKeyTest test once per control. The explicit QWidget* return type is needed because
// the lambdas return different widget classes but must all convert to the same function pointer
// type.
INSTANTIATE_TEST_SUITE_P(
    Focus, DragKeyTest,
    testing::Values(FocusCase{"Edit1", [](TForm1& f) -> QWidget* { return f.Edit1; }},
                    FocusCase{"ComboBox1", [](TForm1& f) -> QWidget* { return f.ComboBox1; }},
                    FocusCase{"CheckBox1", [](TForm1& f) -> QWidget* { return f.CheckBox1; }}),
    [](const testing::TestParamInfo<FocusCase>& info) { return std::string(info.param.name); });
