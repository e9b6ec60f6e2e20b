/*
 * Covers the end of the form's life, with and without the confirmation box, and the error box
 * shown for an exception that escaped. Closing and showing an error both block while a box is
 * open, so the answer is armed before the call and the captured text is read after it. The close
 * tests then inspect the form, which outlives its own closing; the error box tests need no form.
 */
#include "FormFixture.h"
#include "app/TApplication.h"
#include "ui/TPaintBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QMessageBox>

#include <stdexcept>

namespace {

class CloseTest : public FormTest {
  protected:
    void SetConfirm(bool on) {
        AppSystemOptions options = form->Options;
        options.Confirm = on;
        form->ApplyOptions(options);
    }
};

TEST_F(CloseTest, WithoutConfirmTheWindowClosesAtOnce) {
    // A box would stay unanswered and the close would not return true.
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(CloseTest, WithConfirmOkCloses) {
    SetConfirm(true);
    QString text, caption;
    AnswerNextMessageBox(QMessageBox::Ok, &text, &caption);
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(caption, "Confirmation");
    EXPECT_EQ(text, "Quitting the application.\n\nSure?");
}

TEST_F(CloseTest, WithConfirmCancelKeepsEverything) {
    SetConfirm(true);
    // Makes a change first, so that the history has something to lose if a refused close disturbed
    // it.
    TForm1::Click(form->Function_Random_MItem);
    const AppSystemOptions options = form->Options;
    const TColor colours[] = {form->Current->GetColour(0), form->Current->GetColour(1),
                              form->Current->GetColour(2)};
    const AppData* current = form->Current.get();

    AnswerNextMessageBox(QMessageBox::Cancel);
    EXPECT_FALSE(form->close());

    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Options == options);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(form->Current->GetColour(slot), colours[slot]);
    EXPECT_EQ(form->Current.get(), current);
    EXPECT_TRUE(form->Function_Undo_MItem->isEnabled());
    EXPECT_FALSE(form->Function_Redo_MItem->isEnabled());
}

TEST_F(CloseTest, ClosingCancelsARunningDrag) {
    const TColor before = form->Current->GetColour(1);
    AppSystemOptions options = form->Options;
    // With Snap off a drag writes the colour under the pointer into the slot on every move, so
    // there is a change to take back before any release.
    options.Snap = false;
    form->ApplyOptions(options);
    Press(form->PaintBox3);
    Move(form->PaintBox3, 100, 50);
    ASSERT_NE(form->Current->GetColour(1), before);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(form->Current->GetColour(1), before);
    // The close must also end the drag itself, not just put the colour back.
    EXPECT_EQ(form->DragSource, nullptr);
}

// --- The error box of an error that escaped.

struct ErrorBoxCase {
    QString message;
    QString shown;
};

TEST(ErrorBoxTest, AFullStopFollowsAMessageWhoseLastCharacterSortsAfterIt) {
    // The last character is compared with '.', which is 0x2E: '/' is 0x2F and gets a full stop,
    // '-' is 0x2D and gets none. An empty message has no last character and stays empty.
    const ErrorBoxCase cases[] = {
        {"Out of memory", "Out of memory."},
        {"Disk 1", "Disk 1."}, // '1' sorts after '.'
        {"Done.", "Done."},
        {"Failed!", "Failed!"}, // '!' sorts before '.'
        {"(x)", "(x)"},
        {"a-", "a-"},
        {"slash/", "slash/."},
        {"", ""},
    };
    for (const ErrorBoxCase& c : cases) {
        QString text, caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        ShowException(c.message);
        EXPECT_EQ(text, c.shown) << c.message.toStdString();
        EXPECT_EQ(caption, "Veltro");
        EXPECT_EQ(icon, QMessageBox::Critical);
    }
}

QString TextShownFor(const std::function<void()>& thrower) {
    // Tells a box that never appeared from one with an empty text, which is a valid result below.
    QString text = "not shown";
    AnswerNextMessageBox(QMessageBox::Ok, &text);
    try {
        thrower();
    } catch (...) {
        // Has to run inside the handler, where the exception is still the current one.
        ShowCurrentException();
    }
    return text;
}

TEST(ErrorBoxTest, AStandardExceptionShowsItsMessage) {
    EXPECT_EQ(TextShownFor([] { throw std::runtime_error("Cannot create window"); }),
              "Cannot create window.");
}

TEST(ErrorBoxTest, AnythingElseThrownShowsAnEmptyText) {
    // An int carries no message, so the text is empty and gains no full stop.
    EXPECT_EQ(TextShownFor([] { throw 42; }), "");
}

} // namespace
