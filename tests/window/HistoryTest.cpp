/*
 * Makes a change through a simulated mouse press, runs undo and redo from the main menu, and
 * compares the form's record by value at each stage. PickIntoSlot1At produces the change, State
 * copies the values out of form->Current, and ExpectHistory checks that both menus enable the same
 * directions. The history is one level deep: undo and redo swap Current with UndoSnapshot, so a
 * test must take its Snapshot before the step that moves the records.
 */
#include "FormFixture.h"
#include "ui/TPaintBox.h"

#include <QAction>
#include <QLineEdit>

namespace {

// Everything Undo and Redo bring back.
struct Snapshot {
    Image image;
    TColor colours[3];
    int active;

    explicit Snapshot(const AppData& record)
        : image(record.GetBitmap()), colours{record.GetColour(0), record.GetColour(1),
                                             record.GetColour(2)},
          active(record.GetActive()) {}

    bool operator==(const Snapshot& other) const {
        return image == other.image && colours[0] == other.colours[0] &&
               colours[1] == other.colours[1] && colours[2] == other.colours[2] &&
               active == other.active;
    }
};

// GoogleTest finds this by argument-dependent lookup and calls it when a comparison fails. For the
// image it prints the size alone, so two snapshots that differ just in their pixels print alike.
void PrintTo(const Snapshot& s, std::ostream* out) {
    *out << "slots " << std::hex << s.colours[0] << ", " << s.colours[1] << ", " << s.colours[2]
         << std::dec << ", active " << s.active << ", image " << s.image.Width() << "x"
         << s.image.Height();
}

class HistoryTest : public FormTest {
  protected:
    Snapshot State() const { return Snapshot(*form->Current); }

    void ExpectHistory(bool undo, bool redo) {
        EXPECT_EQ(form->Function_Undo_MItem->isEnabled(), undo);
        EXPECT_EQ(form->Popup_Undo_MItem->isEnabled(), undo);
        EXPECT_EQ(form->Function_Redo_MItem->isEnabled(), redo);
        EXPECT_EQ(form->Popup_Redo_MItem->isEnabled(), redo);
    }

    void Undo() { TForm1::Click(form->Function_Undo_MItem); }
    void Redo() { TForm1::Click(form->Function_Redo_MItem); }

    // A change of slot 1, which also makes it the active slot, and of the
    // zoom image (option Sync lets a colour drag capture it too).
    void PickIntoSlot1At(int x, int y) {
        AppSystemOptions options = form->Options;
        options.Sync = true;
        form->ApplyOptions(options);
        // The pointer has to be in place before the press and release, because the colour is taken
        // from the screen pixel under it.
        MovePointerTo(x, y);
        Press(form->PaintBox3);
        Release(form->PaintBox3);
    }
};

TEST_F(HistoryTest, NothingToUndoOrRedoAtStart) {
    ExpectHistory(false, false);
}

TEST_F(HistoryTest, AChangeCanBeUndone) {
    PickIntoSlot1At(100, 50);
    ExpectHistory(true, false);
}

TEST_F(HistoryTest, UndoBringsBackSlotsActiveSlotAndZoomImage) {
    const Snapshot before = State();
    PickIntoSlot1At(100, 50);
    const Snapshot after = State();
    // Without these guards a pick that changed nothing would let the undo check below pass for no
    // reason.
    ASSERT_FALSE(after == before);
    ASSERT_EQ(after.active, 1);
    ASSERT_FALSE(after.image == before.image);

    Undo();
    EXPECT_EQ(State(), before);
    ExpectHistory(false, true);
    // A TColor keeps red in its low byte, so the starting colour 0x0000FF of slot 2 reads as 255,
    // 0, 0.
    EXPECT_EQ(form->Edit1->text(), "255, 0, 0");
}

TEST_F(HistoryTest, RedoBringsBackTheChangeAndUndoAndRedoAlternate) {
    const Snapshot before = State();
    PickIntoSlot1At(100, 50);
    const Snapshot after = State();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Undo();
        EXPECT_EQ(State(), before);
        ExpectHistory(false, true);
        Redo();
        EXPECT_EQ(State(), after);
        ExpectHistory(true, false);
    }
}

TEST_F(HistoryTest, ANewChangeAfterUndoDropsTheRedo) {
    PickIntoSlot1At(100, 50);
    Undo();
    const Snapshot replaced = State();
    PickIntoSlot1At(200, 60);
    ExpectHistory(true, false);
    // This undo returns to the state before the second pick; the first pick is gone for good.
    Undo();
    EXPECT_EQ(State(), replaced);
}

TEST_F(HistoryTest, UndoRepaintsTheViewersFromTheRestoredRecord) {
    PickIntoSlot1At(100, 50);
    Undo();
    EXPECT_EQ(WidgetPixel(form->PaintBox1, 2, 2), clWhite) << "zoom viewer";
    EXPECT_EQ(form->Edit1->text(), "255, 0, 0") << "colour text of the active slot 2";
}

TEST_F(HistoryTest, UndoAndRedoExchangeTheRecordsWithoutCopying) {
    PickIntoSlot1At(100, 50);
    // Read after the change, when UndoSnapshot holds the earlier record. Undo swaps the owners, so
    // both addresses stay valid to compare.
    const AppData* changed = form->Current.get();
    const AppData* snapshot = form->UndoSnapshot.get();
    Undo();
    EXPECT_EQ(form->Current.get(), snapshot);
    EXPECT_EQ(form->UndoSnapshot.get(), changed);
    Redo();
    EXPECT_EQ(form->Current.get(), changed);
    EXPECT_EQ(form->UndoSnapshot.get(), snapshot);
}

TEST_F(HistoryTest, DisabledUndoDoesNothing) {
    const Snapshot before = State();
    Undo();
    Redo();
    EXPECT_EQ(State(), before);
    ExpectHistory(false, false);
}

} // namespace
