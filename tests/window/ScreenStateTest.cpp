// What the drag does when the screen source cannot read the screen: the
// first such drag of a run says why once; asking for permission cancels
// quietly; every drag opens and closes the source's capture.
#include "BoxRecorder.h"
#include "DragFixture.h"

namespace {

class ScreenStateTest : public DragTest {
  protected:
    // Tests read boxes for the number of message boxes and their captions, icons and texts.
    BoxRecorder recorder;
};

TEST_F(ScreenStateTest, AnUnreadableScreenIsReportedOnceAndTheDragChangesNothing) {
    SetSnap(false);
    screen->SetState(CaptureState::Unavailable, "No capture protocol is offered.");
    // Reading and copying both fail, so neither a colour pick nor a zoom capture can get pixels.
    screen->SetReadFails(true);
    screen->SetCopyFails(true);
    const RecordState before = CurrentState();

    Press(form->PaintBox3);
    // Fatal on purpose, since the next lines index boxes[0].
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, "Veltro");
    EXPECT_EQ(recorder.boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(recorder.boxes[0].text,
              "Screen sampling is not available on this desktop.\nNo capture protocol is offered.");
    EXPECT_EQ(CurrentState(), before);
    ExpectRestHandlers();

    // Whole drags on a colour viewer and the zoom viewer follow the first press, yet the count
    // must stay at 1.
    for (TPaintBox* viewer : {form->PaintBox3, form->PaintBox1}) {
        Press(viewer);
        Move(viewer, 300, 200);
        Release(viewer);
    }
    EXPECT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(CurrentState().colours, before.colours);
    EXPECT_EQ(CurrentState().image, before.image);
    EXPECT_FALSE(UndoEnabled());
}

TEST_F(ScreenStateTest, AScreenLostDuringADragIsReportedAndTheDragCancelled) {
    SetSnap(false);
    const RecordState before = CurrentState();
    Press(form->PaintBox1);
    Move(form->PaintBox1, 100, 100);
    // Proves the drag had already altered the record; without this, the later comparison with
    // before could pass on a drag that did nothing.
    ASSERT_NE(CurrentState(), before);
    screen->SetState(CaptureState::Unavailable, "The capture was refused.");
    screen->SetCopyFails(true);
    // The failing move must cancel by itself: no release follows before the state and handlers are
    // checked.
    Move(form->PaintBox1, 120, 100);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(CurrentState(), before);
    ExpectRestHandlers();
    EXPECT_FALSE(UndoEnabled());
}

TEST_F(ScreenStateTest, AskingForPermissionCancelsTheDragQuietly) {
    SetSnap(false);
    // The drag on PaintBox4 picks for slot 2, so another slot is made active first.
    form->Current->SetActive(0);
    const RecordState before = CurrentState();
    screen->SetState(CaptureState::Asking);
    Press(form->PaintBox4);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(CurrentState(), before);
    ExpectRestHandlers();

    screen->SetState(CaptureState::Ready);
    // The same viewer must work once the state is Ready, so a cancelled request may leave nothing
    // behind that blocks later drags.
    Press(form->PaintBox4);
    Move(form->PaintBox4, 30, 40);
    Release(form->PaintBox4);
    EXPECT_EQ(form->Current->GetColour(2), PatternColour(30, 40));
}

TEST_F(ScreenStateTest, EveryDragOpensAndClosesTheCaptureOnce) {
    SetSnap(true);
    Press(form->PaintBox1);
    Release(form->PaintBox1);
    Press(form->PaintBox2);
    KeyDown(Qt::Key_Escape);
    // This drag gets neither a release nor Escape; the press on PaintBox4 arrives while it is
    // open, and its capture must still be closed for the counts to match.
    Press(form->PaintBox3);
    Press(form->PaintBox4);
    Release(form->PaintBox4);
    EXPECT_EQ(screen->DragsBegun(), 4);
    EXPECT_EQ(screen->DragsEnded(), 4);
    EXPECT_TRUE(recorder.boxes.empty());
}

} // namespace
