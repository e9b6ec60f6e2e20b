/*
 * Runs the colour dialog from the menus, Ctrl+D and a double click, and checks what reaches the
 * slots, the colour text and the history. A test first calls AnswerNextDialog, which leaves a
 * callback for the next modal window, and then gives the command. The callback runs while the
 * dialog is open, notes its state in the shared `seen` record and closes it. The checks follow
 * once the command has returned, so the answer must be arranged before the dialog is asked for.
 */
#include "CommandFixture.h"

#include <QColorDialog>
#include <QPushButton>

namespace {
constexpr HistoryState kEmpty{false, false};
constexpr HistoryState kUndoable{true, false};

struct DialogSeen {
    bool opened = false;
    QColor start;
    bool modal = false;
    bool customColoursShown = false;
    bool dragRunning = false;
};

bool CustomColoursShown(QColorDialog* dialog) {
    // The button is found by the text Qt gives it, translated in QColorDialog's own context and
    // with its ampersand. A dialog without such a button counts as not showing custom colours.
    for (auto* button : dialog->findChildren<QPushButton*>())
        if (button->text() == QColorDialog::tr("&Add to Custom Colors"))
            return button->isVisible();
    return false;
}
} // namespace

class ColourDialogTest : public CommandTest {
  protected:
    // Answers the next colour dialog: with `chosen` and OK, or with Cancel
    // when `chosen` is invalid. Records what the dialog showed on opening.
    void AnswerNextDialog(QColor chosen) {
        OnNextModal([this, chosen](QWidget* modal) {
            auto* dialog = qobject_cast<QColorDialog*>(modal);
            // ASSERT_NE leaves just this callback, so `opened` stays false and the test's own
            // check on it fails too.
            ASSERT_NE(dialog, nullptr) << "the modal window is no colour dialog";
            seen.opened = true;
            // The state is read before the answer, because setCurrentColor below would overwrite
            // the starting colour.
            seen.start = dialog->currentColor();
            seen.modal = dialog->isModal();
            seen.customColoursShown = CustomColoursShown(dialog);
            seen.dragRunning = form->DragSource != nullptr;
            // A default QColor() is invalid, which makes it usable as the sign for Cancel.
            if (!chosen.isValid()) {
                dialog->reject();
                return;
            }
            dialog->setCurrentColor(chosen);
            dialog->accept();
        });
    }

    DialogSeen seen;
};

TEST_F(ColourDialogTest, ConfirmedDialogSetsTheActiveSlot) {
    AnswerNextDialog(QColor(1, 2, 3));
    form->Function_Dialog_MItem->trigger();

    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.start, QColor(255, 0, 0));
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.customColoursShown);
    // A TColor holds red in its lowest byte, then green, then blue, so QColor(1, 2, 3) becomes
    // 0x030201.
    EXPECT_EQ(form->Current->GetColour(2), 0x030201u);
    EXPECT_EQ(form->Current->GetColour(1), 0x00FFFFu);
    EXPECT_EQ(form->Edit1->text(), "1, 2, 3");
    EXPECT_EQ(History(), kUndoable);

    form->Function_Undo_MItem->trigger();
    EXPECT_EQ(form->Current->GetColour(2), 0x0000FFu);
}

// Most runs never open it, so start-up does not build it; once built, the
// same dialog serves every opening.
TEST_F(ColourDialogTest, TheDialogIsBuiltWhenFirstWanted) {
    EXPECT_EQ(form->ColorDialog1, nullptr);
    QWidget* first = nullptr;
    OnNextModal([&first](QWidget* modal) {
        first = modal;
        static_cast<QDialog*>(modal)->reject();
    });
    form->Function_Dialog_MItem->trigger();
    // A null here means the callback never ran. Without this check, the comparison below could
    // pass with two null pointers.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, form->ColorDialog1);
    AnswerNextDialog(QColor());
    form->Function_Dialog_MItem->trigger();
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(form->ColorDialog1, first);
}

TEST_F(ColourDialogTest, StartsFromTheActiveColour) {
    // SetActive changes the model directly; RefreshColour then brings the form in line with it.
    form->Current->SetActive(1);
    form->RefreshColour();
    AnswerNextDialog(QColor());
    form->Function_Dialog_MItem->trigger();
    EXPECT_EQ(seen.start, QColor(255, 255, 0));
}

TEST_F(ColourDialogTest, ConfirmedWithTheSameColourStillMakesAHistoryStep) {
    // Slot 2 is already this red. Confirming counts as a change even when the colour stays the
    // same, so undo becomes available.
    AnswerNextDialog(QColor(255, 0, 0));
    form->Function_Dialog_MItem->trigger();
    EXPECT_EQ(form->Current->GetActiveColour(), 0x0000FFu);
    EXPECT_EQ(History(), kUndoable);
}

TEST_F(ColourDialogTest, CancelledDialogChangesNothing) {
    // This text is never entered. A redraw would replace it with the slot's colour, so its
    // survival below shows that Cancel redraws nothing.
    Type("1, 2, 3");
    AnswerNextDialog(QColor());
    form->Function_Dialog_MItem->trigger();
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(Colours(), (std::array<TColor, 3>{0xFFFFFF, 0x00FFFF, 0x0000FF}));
    EXPECT_EQ(History(), kEmpty);
    EXPECT_EQ(form->Edit1->text(), "1, 2, 3") << "no redraw after a cancelled dialog";
}

TEST_F(ColourDialogTest, CtrlDDuringADragCancelsItBeforeTheDialogOpens) {
    DragSlot1To(100, 50);
    // The drag has moved the active slot from 2 to 1, so a dialog opened without cancelling it
    // would start from the sampled colour.
    ASSERT_EQ(form->Current->GetActive(), 1);
    AnswerNextDialog(QColor());

    KeyDown(Qt::Key_D, Qt::ControlModifier);

    ASSERT_TRUE(seen.opened);
    EXPECT_FALSE(seen.dragRunning);
    EXPECT_EQ(seen.start, QColor(255, 0, 0)) << "not the pre-drag active colour";
    EXPECT_EQ(Colours(), (std::array<TColor, 3>{0xFFFFFF, 0x00FFFF, 0x0000FF}));
    EXPECT_EQ(form->Current->GetActive(), 2);
    EXPECT_EQ(History(), kEmpty);
}

TEST_F(ColourDialogTest, ContextMenuDialogActsLikeTheMainMenuItem) {
    AnswerNextDialog(QColor(10, 20, 30));
    form->Popup_Dialog_MItem->trigger();
    EXPECT_EQ(form->Current->GetActiveColour(), 0x1E140Au);
    EXPECT_EQ(History(), kUndoable);
}

TEST_F(ColourDialogTest, DoubleClickOnASlotOpensTheDialogOnTheSecondRelease) {
    AnswerNextDialog(QColor(10, 20, 30));
    // The pointer rests on a pattern pixel, so a sample taken by the clicks would be another
    // colour than the dialog's 10, 20, 30, which is 0x1E140A.
    MovePointerTo(100, 50);
    DoubleClick(form->PaintBox3);

    ASSERT_TRUE(seen.opened);
    EXPECT_FALSE(seen.dragRunning);
    EXPECT_EQ(form->Current->GetActive(), 1);
    EXPECT_EQ(form->Current->GetColour(1), 0x1E140Au);
    // The request must be used up once the dialog has been answered.
    EXPECT_FALSE(form->DialogRequested);
}
