/*
 * Drives the form's commands as a user would and checks the slots, the colour text, the history
 * and the clipboard after each. The tests start from white, yellow and red in slots 0 to 2, with
 * slot 2 active, the first notation chosen and an empty history. Random and entered text change
 * the active slot and make a history step, while copying and choosing a notation write out what is
 * there. A test that sets the active slot or notation directly must call RefreshColour before it
 * relies on the text. Commands given during a drag fall into two groups: menu commands cancel it,
 * the others leave it running.
 */
#include "CommandFixture.h"

#include <QMessageBox>
#include <QSignalSpy>

#include <cstdlib>

namespace {
// Red is the lowest byte of a TColor, so yellow, with red and green full, is 0x00FFFF, and
// 0x0000FF is red.
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kRed = 0x0000FF;
constexpr HistoryState kEmpty{false, false};
constexpr HistoryState kUndoable{true, false};
constexpr HistoryState kRedoable{false, true};

bool AnyMessageBoxOpen() {
    // Hidden boxes may still be among the top-level widgets, so visibility is checked as well.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
            return true;
    return false;
}
} // namespace

TEST_F(CommandTest, RandomDrawsRedGreenBlueInTurnIntoTheActiveSlot) {
    std::srand(1234);
    // The three draws are separate statements because their order matters: the first number is
    // red, the second green, the third blue.
    const int red = std::rand() % 256;
    const int green = std::rand() % 256;
    const int blue = std::rand() % 256;
    const TColor expected = TColor(red | green << 8 | blue << 16);

    // The same seed replays the same numbers, so the command must arrive at `expected`. Any extra
    // draw before or between them would show as a different colour.
    std::srand(1234);
    form->Function_Random_MItem->trigger();

    EXPECT_EQ(Colours(), (std::array<TColor, 3>{kWhite, kYellow, expected}));
    EXPECT_EQ(form->Current->GetActive(), 2);
    EXPECT_EQ(form->Edit1->text(), QString("%1, %2, %3").arg(red).arg(green).arg(blue));
    EXPECT_EQ(History(), kUndoable);
}

TEST_F(CommandTest, RandomChangesOnlyTheActiveSlotAndUndoBringsItBack) {
    for (int active = 0; active < 3; ++active) {
        SCOPED_TRACE(active);
        // The round before left a redo step and changed colours, so each slot gets a new form.
        RecreateForm();
        form->Current->SetActive(active);
        form->RefreshColour();
        const auto before = Colours();
        const QString textBefore = form->Edit1->text();

        // The generator may repeat a colour; a few draws rule that out.
        for (int draw = 0; draw < 4 && Colours() == before; ++draw)
            form->Function_Random_MItem->trigger();
        auto after = Colours();
        ASSERT_NE(after, before);
        // With the active slot's old colour put back into the copy, equality means the other two
        // slots were left alone.
        after[active] = before[active];
        EXPECT_EQ(after, before) << "another slot changed";
        EXPECT_EQ(History(), kUndoable);

        // One undo is enough however many draws were made, because the loop stops at the first one
        // that changes the colours.
        form->Function_Undo_MItem->trigger();
        EXPECT_EQ(Colours(), before);
        EXPECT_EQ(form->Current->GetActive(), active);
        EXPECT_EQ(form->Edit1->text(), textBefore);
        EXPECT_EQ(History(), kRedoable);
    }
}

TEST_F(CommandTest, UndoAndRedoAlternateBetweenTwoStates) {
    const auto start = Colours();
    form->Function_Random_MItem->trigger();
    const auto changed = Colours();
    const QString changedText = form->Edit1->text();

    // After an undo just redo is enabled, and after a redo just undo. The second round shows that
    // going back and forth does not use the step up.
    for (int round = 0; round < 2; ++round) {
        form->Function_Undo_MItem->trigger();
        EXPECT_EQ(Colours(), start);
        EXPECT_EQ(form->Edit1->text(), "255, 0, 0");
        EXPECT_EQ(History(), kRedoable);
        form->Function_Redo_MItem->trigger();
        EXPECT_EQ(Colours(), changed);
        EXPECT_EQ(form->Edit1->text(), changedText);
        EXPECT_EQ(History(), kUndoable);
    }
}

TEST_F(CommandTest, ContextMenuUndoActsLikeTheMainMenuItem) {
    form->Function_Random_MItem->trigger();
    form->Popup_Undo_MItem->trigger();
    // The two menus are mixed on purpose: a step made from the main menu is undone from the
    // context menu, so both must work on one history.
    EXPECT_EQ(form->Current->GetActiveColour(), kRed);
    EXPECT_EQ(History(), kRedoable);
    form->Popup_Redo_MItem->trigger();
    EXPECT_NE(form->Current->GetActiveColour(), kRed);
    EXPECT_EQ(History(), kUndoable);
}

TEST_F(CommandTest, DisabledUndoDoesNothing) {
    // Click is called directly on items that are disabled, since no command has made a step yet.
    // The colours and the history must stay as they were.
    TForm1::Click(form->Popup_Undo_MItem);
    TForm1::Click(form->Function_Undo_MItem);
    EXPECT_EQ(Colours(), (std::array<TColor, 3>{kWhite, kYellow, kRed}));
    EXPECT_EQ(History(), kEmpty);
}

TEST_F(CommandTest, AMenuCommandCancelsARunningDragBeforeItActs) {
    DragSlot1To(100, 50);
    // This confirms that the drag really changed slot 1; otherwise the check for yellow below
    // would prove nothing.
    ASSERT_EQ(form->Current->GetColour(1), PatternColour(100, 50));

    form->Function_Random_MItem->trigger();

    EXPECT_EQ(form->DragSource, nullptr);
    EXPECT_EQ(form->Current->GetColour(1), kYellow) << "the drag's sample stayed";
    // The press had made slot 1 active. The cancel must give slot 2 back before the random colour
    // is stored, or that colour would land in slot 1.
    EXPECT_EQ(form->Current->GetActive(), 2) << "the random colour went elsewhere";
    form->Function_Undo_MItem->trigger();
    EXPECT_EQ(Colours(), (std::array<TColor, 3>{kWhite, kYellow, kRed}));
}

// `notation` is an index into ComboBox1, and `applied` tells whether Enter is expected to make a
// history step.
struct TextCase {
    const char* name;
    int notation;
    const char* typed;
    TColor colour;     // the active colour afterwards
    const char* shown; // the colour text afterwards
    bool applied;
};

// Gives GoogleTest the case's name to print in place of the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class EnterTest : public CommandTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(EnterTest, AppliesParsedTextAndRevertsTheRest) {
    const TextCase& c = GetParam();
    form->ComboBox1->setCurrentIndex(c.notation);
    // The text is redrawn in the chosen notation before typing, since a redraw afterwards would
    // discard what was typed.
    form->RefreshColour();
    Type(c.typed);
    // Guards the later check: the flag must be up now for its being down after Enter to mean
    // anything.
    ASSERT_TRUE(form->Edit1->isModified());

    KeyDown(Qt::Key_Return);

    EXPECT_EQ(form->Current->GetActiveColour(), c.colour);
    EXPECT_EQ(form->Edit1->text(), c.shown);
    EXPECT_FALSE(form->Edit1->isModified());
    // A text that parses makes a step even if it names the colour already there, as in the case
    // "Unchanged". A text that does not parse leaves the history empty.
    EXPECT_EQ(History(), c.applied ? kUndoable : kEmpty);
    EXPECT_EQ(form->Current->GetColour(0), kWhite);
    EXPECT_EQ(form->Current->GetColour(1), kYellow);
    EXPECT_FALSE(AnyMessageBoxOpen());
}

// "0,128,255" has green 0x80 and blue 0xFF, giving 0xFF8000, and comes back with spaces. "#00ff80"
// has green 0xFF and blue 0x80, giving 0x80FF00, and comes back in capitals. The failing texts
// come back as the old red in the case's notation.
INSTANTIATE_TEST_SUITE_P(
    Texts, EnterTest,
    ::testing::Values(TextCase{"Normalised", 0, "0,128,255", 0xFF8000, "0, 128, 255", true},
                      TextCase{"Unchanged", 0, "255, 0, 0", kRed, "255, 0, 0", true},
                      TextCase{"Unparsable", 0, "nonsense", kRed, "255, 0, 0", false},
                      TextCase{"TooFewNumbers", 0, "1, 2", kRed, "255, 0, 0", false},
                      TextCase{"Empty", 0, "", kRed, "255, 0, 0", false},
                      TextCase{"HtmlLower", 5, "#00ff80", 0x80FF00, "#00FF80", true},
                      TextCase{"HtmlBroken", 5, "#00ffzz", kRed, "#FF0000", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandTest, CtrlEnterAppliesLikeEnter) {
    Type("1, 2, 3");
    KeyDown(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(form->Current->GetActiveColour(), 0x030201u);
    EXPECT_EQ(form->Edit1->text(), "1, 2, 3");
    EXPECT_EQ(History(), kUndoable);
}

TEST_F(CommandTest, EnterNeverReachesTheTextBox) {
    // QLineEdit emits returnPressed when it handles Return itself. A count of zero shows that the
    // form takes the key first, both for text it rejects and for text it applies.
    QSignalSpy returns(form->Edit1, &QLineEdit::returnPressed);
    for (Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        Type("nonsense");
        KeyDown(Qt::Key_Return, modifiers);
        Type("4, 5, 6");
        KeyDown(Qt::Key_Return, modifiers);
    }
    EXPECT_EQ(returns.count(), 0);
}

TEST_F(CommandTest, UnparsableTextKeepsARedoStep) {
    // Random followed by undo leaves a redo step. Rejected text must not clear it, as a real
    // change would.
    form->Function_Random_MItem->trigger();
    form->Function_Undo_MItem->trigger();
    Type("nonsense");
    KeyDown(Qt::Key_Return);
    EXPECT_EQ(History(), kRedoable);
    EXPECT_EQ(form->Edit1->text(), "255, 0, 0");
}

TEST_F(CommandTest, AppliedTextIsUndoneAsOneStep) {
    Type("1, 2, 3");
    KeyDown(Qt::Key_Return);
    form->Function_Undo_MItem->trigger();
    EXPECT_EQ(form->Current->GetActiveColour(), kRed);
    EXPECT_EQ(form->Edit1->text(), "255, 0, 0");
}

TEST_F(CommandTest, CopyPutsTheColourTextOnTheClipboard) {
    // Emptying the clipboard first keeps text from an earlier test from passing for this one's.
    ClearClipboard();
    form->Button1->click();
    EXPECT_EQ(ClipboardBytes(), "255, 0, 0");
    // Plain text must be the one format offered, with no rich text beside it.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});
}

TEST_F(CommandTest, CopyDiscardsTextTypedWithoutEnter) {
    Type("1, 2, 3");
    form->Button1->click();
    // The copy is made from the slot's colour, not from the edit box, so the unentered text is
    // lost and no history step appears.
    EXPECT_EQ(ClipboardBytes(), "255, 0, 0");
    EXPECT_EQ(form->Edit1->text(), "255, 0, 0");
    EXPECT_FALSE(form->Edit1->isModified());
    EXPECT_EQ(form->Current->GetActiveColour(), kRed);
    EXPECT_EQ(History(), kEmpty);
}

TEST_F(CommandTest, CopyWritesTheSelectedNotation) {
    form->ComboBox1->setCurrentIndex(5);
    form->RefreshColour();
    form->Button1->click();
    EXPECT_EQ(ClipboardBytes(), "#FF0000");
}

TEST_F(CommandTest, CopyAllWritesSlotsTwoOneZeroEachWithCrLf) {
    ClearClipboard();
    form->Button2->click();
    // The order is slot 2, 1, 0, and the last line ends in CR LF too.
    EXPECT_EQ(ClipboardBytes(), "255, 0, 0\r\n255, 255, 0\r\n255, 255, 255\r\n");
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});
}

TEST_F(CommandTest, CopyAllIgnoresTheActiveSlotAndUsesTheNotation) {
    // With slot 0 active, the output must still begin with slot 2's red.
    form->Current->SetActive(0);
    form->ComboBox1->setCurrentIndex(6);
    form->RefreshColour();
    form->Button2->click();
    EXPECT_EQ(ClipboardBytes(), "#ff0000\r\n#ffff00\r\n#ffffff\r\n");
}

TEST_F(CommandTest, CopyAllDiscardsTextTypedWithoutEnter) {
    Type("1, 2, 3");
    form->Button2->click();
    EXPECT_EQ(ClipboardBytes(), "255, 0, 0\r\n255, 255, 0\r\n255, 255, 255\r\n");
    EXPECT_EQ(form->Edit1->text(), "255, 0, 0");
    EXPECT_EQ(History(), kEmpty);
}

TEST_F(CommandTest, ChoosingANotationRewritesTheTextAndDiscardsAnEdit) {
    Type("1, 2, 3");
    ChooseNotationBelow();
    // The list starts at index 0, so one press of Down gives index 1.
    EXPECT_EQ(form->ComboBox1->currentIndex(), 1);
    EXPECT_EQ(form->Edit1->text(), "0xFF, 0x00, 0x00");
    EXPECT_EQ(form->Current->GetActiveColour(), kRed);
    EXPECT_EQ(History(), kEmpty);
}

// Only the menu commands end a drag; these act on the drag's samples.
TEST_F(CommandTest, CopyNotationAndEnterLeaveARunningDragAlone) {
    // The actions reach `form` when they run, not when they are listed, so they act on the form
    // that RecreateForm has just made.
    const std::function<void()> actions[] = {
        [&] { form->Button1->click(); },
        [&] { form->Button2->click(); },
        [&] { ChooseNotationBelow(); },
        [&] {
            form->Edit1->setFocus();
            KeyDown(Qt::Key_Return);
        },
    };
    for (const auto& action : actions) {
        RecreateForm();
        DragSlot1To(100, 50);
        action();
        // The drag must still belong to slot 1's area and keep its sample; the release afterwards
        // shows that it can end normally.
        EXPECT_EQ(form->DragSource, form->PaintBox3);
        EXPECT_EQ(form->Current->GetColour(1), PatternColour(100, 50));
        Release(form->PaintBox3);
        EXPECT_EQ(form->DragSource, nullptr);
    }
}

TEST_F(CommandTest, CopyDuringADragCopiesTheSampledColour) {
    DragSlot1To(100, 50);
    form->Button1->click();
    // The expected text is built from the pattern's own colour, so it follows the pattern if that
    // changes.
    const auto sampled = SplitColour(PatternColour(100, 50));
    EXPECT_EQ(
        ClipboardBytes(),
        QString("%1, %2, %3").arg(sampled.red).arg(sampled.green).arg(sampled.blue).toLatin1());
}

TEST_F(CommandTest, ExitClosesAtOnceWithConfirmOff) {
    // This relies on the fixture's form starting with Confirm off.
    form->Function_Exit_MItem->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(AnyMessageBoxOpen());
}

TEST_F(CommandTest, ExitWithConfirmOnAsksFirst) {
    SetOptions([](AppSystemOptions& o) { o.Confirm = true; });
    QString text;
    QString caption;
    // The answer is arranged first because the box opens and closes within trigger(); both texts
    // are filled in by the time it returns.
    AnswerNextMessageBox(QMessageBox::Cancel, &text, &caption);
    form->Function_Exit_MItem->trigger();
    EXPECT_EQ(text, "Quitting the application.\n\nSure?");
    EXPECT_EQ(caption, "Confirmation");
    // Cancel keeps the window open, which lets the same form be asked again and answered with OK.
    EXPECT_TRUE(form->isVisible());

    AnswerNextMessageBox(QMessageBox::Ok);
    form->Function_Exit_MItem->trigger();
    EXPECT_FALSE(form->isVisible());
}
