/*
 * Checks the form as it starts, with slot 2 active and undo and redo disabled, and then one whole
 * drag that picks a colour into slot 1 and enables undo.
 */
#include "FormFixture.h"
#include "ui/TPaintBox.h"

#include <QAction>
#include <QLineEdit>

TEST_F(FormTest, StartsWithRedActiveAndNoHistory) {
    EXPECT_EQ(form->windowTitle(), "Veltro");
    EXPECT_EQ(form->Edit1->text(), "255, 0, 0");
    EXPECT_EQ(form->Current->GetActive(), 2);
    for (QAction* item : {form->Function_Undo_MItem, form->Function_Redo_MItem,
                          form->Popup_Undo_MItem, form->Popup_Redo_MItem})
        EXPECT_FALSE(item->isEnabled());
}

TEST_F(FormTest, DragFromColourViewerPicksThePixelUnderThePointer) {
    // Passes a changed copy of all options; with Snap off the pick is exactly pixel (100, 50).
    form->ApplyOptions([&] {
        AppSystemOptions o = form->Options;
        o.Snap = false;
        return o;
    }());
    Press(form->PaintBox3);
    Move(form->PaintBox3, 100, 50);
    Release(form->PaintBox3);
    EXPECT_EQ(form->Current->GetColour(1), PatternColour(100, 50));
    EXPECT_EQ(form->Current->GetActive(), 1);
    EXPECT_TRUE(form->Function_Undo_MItem->isEnabled());
}
