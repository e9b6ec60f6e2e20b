/*
 * Pins down both menus item by item and then tests that they act. The main menu holds the working
 * commands; a context-menu item passes its click on to its twin there. The forwarding test
 * therefore triggers the context item, counts the triggered signals of the main-menu commands and
 * checks the effect on the form. Shortcuts are sent as real key presses through the window, since
 * Qt's shortcut map has to decide which action gets them. Modal windows block their caller, so
 * their answer is always armed before the command runs.
 */
#include "FormFixture.h"
#include "ui/TPaintBox.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <functional>
#include <vector>

namespace {

// A submenu appears in its parent's action list as its menuAction, so this is what the item lists
// compare.
QAction* ItemOf(QMenu* submenu) {
    return submenu->menuAction();
}

std::vector<QAction*> ItemsOf(const QWidget* menu) {
    const QList<QAction*> items = menu->actions();
    return {items.begin(), items.end()};
}

struct MenuRow {
    // One expected entry of a menu, in display order. A caption of "-" also tells ExpectMenu that
    // the item has to be a separator.
    QAction* item;
    QString caption; // "-" for a separator
    QKeySequence shortcut;
    bool image;
};

// The shortcut an item shows: its own, or (for a context-menu twin whose
// key is caught by its main-menu twin) the one written after a tab.
QKeySequence ShownShortcut(const QAction* item) {
    if (!item->shortcut().isEmpty())
        return item->shortcut();
    // Without a tab the section is empty and so is the sequence, which equals the {} in the
    // tables. A text such as "&Random\tCtrl+R" yields Ctrl+R.
    return QKeySequence(item->text().section('\t', 1), QKeySequence::NativeText);
}

QString Caption(const QAction* item) {
    // Cuts off a shortcut written after the tab, so both twins can be compared by caption alone.
    return item->isSeparator() ? QString("-") : item->text().section('\t', 0, 0);
}

void ExpectMenu(QMenu* menu, const std::vector<MenuRow>& rows) {
    SCOPED_TRACE(menu->title().toStdString());
    std::vector<QAction*> expected;
    for (const MenuRow& row : rows)
        expected.push_back(row.item);
    // Compares the whole list by pointer first, which catches missing, extra and misplaced items.
    // The rows below are checked even if this fails.
    EXPECT_EQ(ItemsOf(menu), expected) << "items or their order";
    for (const MenuRow& row : rows) {
        SCOPED_TRACE(row.caption.toStdString());
        EXPECT_EQ(Caption(row.item), row.caption);
        EXPECT_EQ(row.item->isSeparator(), row.caption == "-");
        EXPECT_EQ(ShownShortcut(row.item), row.shortcut);
        // Tests that an icon is set on the action, whether or not the menu is currently showing
        // its icons.
        EXPECT_EQ(!row.item->icon().isNull(), row.image);
    }
}

const QKeySequence kCtrlR(Qt::CTRL | Qt::Key_R);
const QKeySequence kCtrlD(Qt::CTRL | Qt::Key_D);
const QKeySequence kF1(Qt::Key_F1);

TEST_F(FormTest, MenuBarHoldsFunctionAndHelp) {
    EXPECT_EQ(form->menuBar(), form->MainMenu1);
    EXPECT_EQ(ItemsOf(form->MainMenu1),
              (std::vector<QAction*>{ItemOf(form->Function_MItem), ItemOf(form->Help_MItem)}));
    EXPECT_EQ(form->Function_MItem->title(), "&Function");
    EXPECT_EQ(form->Help_MItem->title(), "&Help");
}

TEST_F(FormTest, FunctionMenuItemsInOrder) {
    TForm1& f = *form;
    ExpectMenu(f.Function_MItem, {
                                     {f.Function_Undo_MItem, "&Undo", {}, true},
                                     {f.Function_Redo_MItem, "&Redo", {}, false},
                                     {f.N1, "-", {}, false},
                                     {f.Function_Random_MItem, "R&andom", kCtrlR, true},
                                     {f.Function_Dialog_MItem, "&Dialog", kCtrlD, false},
                                     {f.N2, "-", {}, false},
                                     {ItemOf(f.Function_Options_MItem), "&Options", {}, true},
                                     {f.N3, "-", {}, false},
                                     {f.Function_Exit_MItem, "E&xit", {}, true},
                                 });
    // A submenu needs its own call, because the table above sees just the entry that opens it.
    ExpectMenu(f.Function_Options_MItem,
               {
                   {f.Function_Options_Zoom_MItem, "&Zoom", {}, false},
                   {f.Function_Options_Snap_MItem, "&Snap", {}, false},
                   {f.Function_Options_Graph_MItem, "&Graph", {}, false},
                   {f.Function_Options_BGR_MItem, "&BGR", {}, false},
                   {f.Function_Options_Topmost_MItem, "&Topmost", {}, false},
                   {f.Function_Options_MenuBar_MItem, "&Menu Bar", {}, false},
                   {f.Function_Options_MenuIcons_MItem, "Menu &Icons", {}, false},
                   {f.Function_Options_Confirm_MItem, "&Confirm", {}, false},
                   {f.N4, "-", {}, false},
                   {f.Function_Options_Default_MItem, "&Default", {}, false},
               });
    ExpectMenu(f.Help_MItem, {
                                 {f.Help_Help_MItem, "Help", kF1, true},
                                 {f.Help_Tips_MItem, "&Tips", {}, false},
                                 {f.N5, "-", {}, false},
                                 {f.Help_About_MItem, "&About", {}, true},
                             });
}

TEST_F(FormTest, ContextMenuItemsInOrder) {
    TForm1& f = *form;
    // The keys expected here are the ones shown. A context item can leave its own shortcut unset
    // and write the key after a tab, because two actions with the same key in one window would
    // make it ambiguous.
    ExpectMenu(f.PopupMenu1, {
                                 {f.Popup_Undo_MItem, "&Undo", {}, true},
                                 {f.Popup_Redo_MItem, "&Redo", {}, false},
                                 {f.Popup_N1_MItem, "-", {}, false},
                                 {f.Popup_Random_MItem, "&Random", kCtrlR, true},
                                 {f.Popup_Dialog_MItem, "&Dialog", kCtrlD, false},
                                 {f.Popup_N2_MItem, "-", {}, false},
                                 {ItemOf(f.Popup_Options_MItem), "&Options", {}, true},
                                 {f.Popup_N3_MItem, "-", {}, false},
                                 {ItemOf(f.Popup_Help_MItem), "&Help", {}, false},
                             });
    ExpectMenu(f.Popup_Options_MItem,
               {
                   {f.Popup_Options_Zoom_MItem, "&Zoom", {}, false},
                   {f.Popup_Options_Snap_MItem, "&Snap", {}, false},
                   {f.Popup_Options_Graph_MItem, "&Graph", {}, false},
                   {f.Popup_Options_BGR_MItem, "&BGR", {}, false},
                   {f.Popup_Options_Topmost_MItem, "&Topmost", {}, false},
                   {f.Popup_Options_MenuBar_MItem, "&Menu Bar", {}, false},
                   {f.Popup_Options_MenuIcons_MItem, "Menu &Icons", {}, false},
                   {f.Popup_Options_Confirm_MItem, "&Confirm", {}, false},
                   {f.Popup_Options_N1_MItem, "-", {}, false},
                   {f.Popup_Options_Default_MItem, "&Default", {}, false},
               });
    ExpectMenu(f.Popup_Help_MItem, {
                                       {f.Popup_Help_Help_MItem, "&Help", kF1, true},
                                       {f.Popup_Help_Tips_MItem, "&Tips", {}, false},
                                       {f.Popup_Help_N1_MItem, "-", {}, false},
                                       {f.Popup_Help_About_MItem, "&About", {}, true},
                                   });
}

TEST_F(FormTest, OnlyTheContextMenusHelpEntriesAreHiddenAtStart) {
    TForm1& f = *form;
    EXPECT_FALSE(f.Popup_N3_MItem->isVisible());
    EXPECT_FALSE(ItemOf(f.Popup_Help_MItem)->isVisible());
    for (QMenu* menu : {f.Function_MItem, f.Function_Options_MItem, f.Help_MItem, f.PopupMenu1,
                        f.Popup_Options_MItem, f.Popup_Help_MItem})
        for (QAction* item : menu->actions()) {
            // These two are the hidden separator and the entry that opens the help submenu. The
            // items inside that submenu still report themselves visible, as isVisible on an action
            // does not look at the menu holding it.
            if (item != f.Popup_N3_MItem && item != ItemOf(f.Popup_Help_MItem)) {
                EXPECT_TRUE(item->isVisible()) << Caption(item).toStdString();
            }
        }
    EXPECT_TRUE(ItemOf(f.Function_MItem)->isVisible());
    EXPECT_TRUE(ItemOf(f.Help_MItem)->isVisible());
}

TEST_F(FormTest, OptionItemsAreCheckableAndShowTheDefaults) {
    TForm1& f = *form;
    const std::vector<std::pair<QAction*, QAction*>> twins = {
        {f.Function_Options_Zoom_MItem, f.Popup_Options_Zoom_MItem},
        {f.Function_Options_Snap_MItem, f.Popup_Options_Snap_MItem},
        {f.Function_Options_Graph_MItem, f.Popup_Options_Graph_MItem},
        {f.Function_Options_BGR_MItem, f.Popup_Options_BGR_MItem},
        {f.Function_Options_Topmost_MItem, f.Popup_Options_Topmost_MItem},
        {f.Function_Options_MenuBar_MItem, f.Popup_Options_MenuBar_MItem},
        {f.Function_Options_MenuIcons_MItem, f.Popup_Options_MenuIcons_MItem},
        {f.Function_Options_Confirm_MItem, f.Popup_Options_Confirm_MItem},
    };
    // In the same order as twins: Snap, Graph, MenuBar and MenuIcons start on, the other four off.
    const bool defaults[] = {false, true, true, false, false, true, true, false};
    for (std::size_t i = 0; i < twins.size(); ++i) {
        EXPECT_TRUE(twins[i].first->isCheckable());
        EXPECT_TRUE(twins[i].second->isCheckable());
        EXPECT_EQ(twins[i].first->isChecked(), defaults[i]) << i;
        EXPECT_EQ(twins[i].second->isChecked(), defaults[i]) << i;
    }
}

// --- The context menu opens on every control but the colour text.

class ContextMenuTest : public FormTest {
  protected:
    // Right-clicks through the window; the menu that opened, closed again.
    QWidget* MenuOpenedByRightClickOn(QWidget* control) {
        // Three pixels in from the corner lies within the control and is given in window
        // coordinates, because the press goes to the native window.
        const QPoint inWindow = control->mapTo(form.get(), QPoint(3, 3));
        QTest::mousePress(form->windowHandle(), Qt::RightButton, {}, inWindow);
        // The menu opens on the press and does not block, so it can be read here, before the
        // release.
        QWidget* menu = QApplication::activePopupWidget();
        // An open popup grabs the mouse, so it is closed before the release and before the next
        // control is clicked.
        if (menu)
            menu->close();
        QTest::mouseRelease(form->windowHandle(), Qt::RightButton, {}, inWindow);
        return menu;
    }
};

TEST_F(ContextMenuTest, EveryControlButTheColourTextOpensTheProgramsMenu) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             form->PaintBox1, form->PaintBox2, form->PaintBox3, form->PaintBox4, form->PaintBox5,
             form->Button2, form->CheckBox1, form->ComboBox1, form->Button1})
        EXPECT_EQ(MenuOpenedByRightClickOn(control), form->PopupMenu1)
            << control->metaObject()->className();
}

TEST_F(ContextMenuTest, TheColourTextKeepsItsOwnEditMenu) {
    QWidget* menu = MenuOpenedByRightClickOn(form->Edit1);
    // Checked separately, because a null pointer would also differ from PopupMenu1 and pass the
    // next line.
    EXPECT_NE(menu, nullptr);
    EXPECT_NE(menu, form->PopupMenu1);
}

TEST_F(ContextMenuTest, TheBareBackgroundOpensNoMenu) {
    // Between the zoom viewer and the colour viewer.
    const QPoint inWindow = form->centralWidget()->mapTo(form.get(), QPoint(116, 50));
    // x = 116 lies in the gap: the zoom viewer covers 8 to 112 and the colour viewer starts at
    // 120.
    QTest::mousePress(form->windowHandle(), Qt::RightButton, {}, inWindow);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    QTest::mouseRelease(form->windowHandle(), Qt::RightButton, {}, inWindow);
}

// --- Each context-menu item ends in its main-menu twin's handler.

struct ForwardCase {
    // One context-menu command and its expected twin. The items are pointers to members, not to
    // actions, since the form is built anew for each case and the actions change with it.
    const char* name;
    QAction* TForm1::*popupItem;
    QAction* TForm1::*mainItem;
    // Brings the window into a state where the command can act.
    std::function<void(TForm1&)> prepare;
    // Arms the answer of the modal window the command opens, if any.
    std::function<void()> answer;
    // Checks the command's effect on the window.
    std::function<void(TForm1&)> check;
};

// Triggers the main-menu item directly, as the cases need a change in place before the context
// item under test runs.
void Randomise(TForm1& f) {
    f.Function_Random_MItem->trigger();
}

void NoPreparation(TForm1&) {}
// The empty functions fill the unused steps, because calling an empty std::function would throw.
void NoModal() {}

// An option item's effect: its option (field of AppSystemOptions, 0 being
// Sync) and the check marks of both twins flip.
ForwardCase OptionCase(const char* name, QAction* TForm1::*popupItem, QAction* TForm1::*mainItem,
                       int field) {
    return {name, popupItem, mainItem, NoPreparation, NoModal, [=](TForm1& f) {
                // The form starts with the defaults, so one click must give the opposite: Zoom
                // goes from off to on, Snap from on to off.
                const bool on = !AppSystemOptions().Field(field);
                EXPECT_EQ(f.Options.Field(field), on);
                EXPECT_EQ((f.*mainItem)->isChecked(), on);
                EXPECT_EQ((f.*popupItem)->isChecked(), on);
            }};
}

// Captured per case: what the modal box said.
QString lastText;
QString lastCaption;

// The sixteen cases are four editing commands, eight options, Default and the three help entries.
// Each names its steps in the order they run: prepare, answer, check.
std::vector<ForwardCase> ForwardCases() {
    return {
        {"Undo", &TForm1::Popup_Undo_MItem, &TForm1::Function_Undo_MItem, Randomise, NoModal,
         [](TForm1& f) {
             // 0x0000FF is the red that the active slot holds on a first run, so undo has to bring
             // it back.
             EXPECT_EQ(f.Current->GetActiveColour(), 0x0000FFu);
             EXPECT_TRUE(f.Function_Redo_MItem->isEnabled());
         }},
        {"Redo", &TForm1::Popup_Redo_MItem, &TForm1::Function_Redo_MItem,
         [](TForm1& f) {
             // Redo is enabled after an undo, and an undo needs a change, so both are run first.
             Randomise(f);
             f.Function_Undo_MItem->trigger();
         },
         NoModal,
         [](TForm1& f) {
             EXPECT_NE(f.Current->GetActiveColour(), 0x0000FFu);
             EXPECT_TRUE(f.Function_Undo_MItem->isEnabled());
         }},
        {"Random", &TForm1::Popup_Random_MItem, &TForm1::Function_Random_MItem, NoPreparation,
         NoModal,
         [](TForm1& f) {
             EXPECT_TRUE(f.Function_Undo_MItem->isEnabled());
             // Looks at the record kept for undo, not at the new colour, which is random and
             // cannot be predicted.
             EXPECT_EQ(f.UndoSnapshot->GetActiveColour(), 0x0000FFu);
         }},
        {"Dialog", &TForm1::Popup_Dialog_MItem, &TForm1::Function_Dialog_MItem, NoPreparation,
         [] {
             OnNextModal([](QWidget* modal) {
                 auto* dialog = qobject_cast<QColorDialog*>(modal);
                 ASSERT_NE(dialog, nullptr);
                 // QColor takes red, green, blue, while a TColor has red in the low byte: 0x12,
                 // 0x34, 0x56 becomes 0x563412.
                 dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
                 dialog->accept();
             });
         },
         [](TForm1& f) { EXPECT_EQ(f.Current->GetActiveColour(), 0x563412u); }},
        OptionCase("Zoom", &TForm1::Popup_Options_Zoom_MItem, &TForm1::Function_Options_Zoom_MItem,
                   1),
        OptionCase("Snap", &TForm1::Popup_Options_Snap_MItem, &TForm1::Function_Options_Snap_MItem,
                   2),
        OptionCase("Graph", &TForm1::Popup_Options_Graph_MItem,
                   &TForm1::Function_Options_Graph_MItem, 3),
        OptionCase("BGR", &TForm1::Popup_Options_BGR_MItem, &TForm1::Function_Options_BGR_MItem, 4),
        OptionCase("Topmost", &TForm1::Popup_Options_Topmost_MItem,
                   &TForm1::Function_Options_Topmost_MItem, 5),
        OptionCase("MenuBar", &TForm1::Popup_Options_MenuBar_MItem,
                   &TForm1::Function_Options_MenuBar_MItem, 6),
        OptionCase("MenuIcons", &TForm1::Popup_Options_MenuIcons_MItem,
                   &TForm1::Function_Options_MenuIcons_MItem, 7),
        OptionCase("Confirm", &TForm1::Popup_Options_Confirm_MItem,
                   &TForm1::Function_Options_Confirm_MItem, 8),
        {"Default", &TForm1::Popup_Options_Default_MItem, &TForm1::Function_Options_Default_MItem,
         [](TForm1& f) { f.Function_Options_Zoom_MItem->trigger(); },
         [] { AnswerNextMessageBox(QMessageBox::Ok, &lastText, &lastCaption); },
         [](TForm1& f) {
             EXPECT_EQ(lastCaption, "Default");
             // The preparation switched Zoom on, so the options really differ from the defaults
             // until the command has run.
             EXPECT_TRUE(f.Options == AppSystemOptions());
         }},
        {"Help", &TForm1::Popup_Help_Help_MItem, &TForm1::Help_Help_MItem, NoPreparation,
         [] { AnswerNextMessageBox(QMessageBox::Cancel, &lastText, &lastCaption); },
         [](TForm1&) {
             // The box is answered with Cancel, so the test sees the question without going on to
             // open the help file.
             EXPECT_EQ(lastCaption, "Help");
             EXPECT_EQ(lastText, "Opening HTML help file.\n\nSure?");
         }},
        {"Tips", &TForm1::Popup_Help_Tips_MItem, &TForm1::Help_Tips_MItem, NoPreparation,
         [] { AnswerNextMessageBox(QMessageBox::Ok, &lastText, &lastCaption); },
         [](TForm1&) { EXPECT_EQ(lastCaption, "Tips"); }},
        {"About", &TForm1::Popup_Help_About_MItem, &TForm1::Help_About_MItem, NoPreparation,
         [] { AnswerNextMessageBox(QMessageBox::Ok, &lastText, &lastCaption); },
         [](TForm1&) {
             EXPECT_EQ(lastCaption, "About");
             // VELTRO_VERSION is a string literal that the compiler joins with its neighbours, so
             // the expected text follows the build's version.
             EXPECT_TRUE(lastText.startsWith("Veltro for Linux Version " VELTRO_VERSION "."))
                 << lastText.toStdString();
         }},
    };
}

std::vector<QAction*> MainCommandItems(TForm1& f) {
    std::vector<QAction*> items;
    // The options submenu is listed by itself, since its entry in the Function menu is skipped
    // below as an item that opens a menu. Separators are skipped too, which leaves 17 commands:
    // the 16 twins and Exit, which the context menu lacks.
    for (QMenu* menu : {f.Function_MItem, f.Function_Options_MItem, f.Help_MItem})
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && !item->menu())
                items.push_back(item);
    return items;
}

TEST_F(FormTest, EveryContextMenuItemReachesExactlyItsTwinsHandler) {
    const std::vector<ForwardCase> cases = ForwardCases();
    EXPECT_EQ(cases.size(), 16u);
    for (const ForwardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts as a first run, without the colours saved by the last.
        form.reset();
        // Done between destroying the old form and building the new one, so the new form finds no
        // settings of the last case to start from.
        QFile::remove(SettingsFile());
        RecreateForm();
        lastText.clear();
        lastCaption.clear();
        // Runs before the spies exist; otherwise the Random and Undo items it triggers would be
        // counted as the work of the context item.
        c.prepare(*form);
        // QSignalSpy can be neither copied nor moved, so the vector holds it through a pointer.
        std::vector<std::pair<QAction*, std::unique_ptr<QSignalSpy>>> spies;
        for (QAction* item : MainCommandItems(*form))
            spies.emplace_back(item, std::make_unique<QSignalSpy>(item, &QAction::triggered));
        // Must come before the trigger, which does not return until a modal window it opens has
        // been answered.
        c.answer();
        (*form.*c.popupItem)->trigger();
        // The expected twin must have fired exactly once and the other commands not at all, so a
        // wrong or a doubled forward shows up by name.
        for (const auto& [item, spy] : spies)
            EXPECT_EQ(spy->count(), item == *form.*c.mainItem ? 1 : 0)
                << Caption(item).toStdString();
        c.check(*form);
    }
}

TEST_F(FormTest, ADisabledTwinIsNotRun) {
    QSignalSpy undo(form->Function_Undo_MItem, &QAction::triggered);
    // Calls the handler directly. Triggering the context item would prove nothing, because Qt
    // itself ignores a trigger on a disabled action and the handler would never run.
    form->Popup_MItemClick(form->Popup_Undo_MItem);
    EXPECT_EQ(undo.count(), 0);
    // Had the undo run, redo would now be enabled.
    EXPECT_FALSE(form->Function_Redo_MItem->isEnabled());
}

// --- Shortcuts act from every control and without the menu bar.

class ShortcutTest : public FormTest {
  protected:
    void ShowMenuBar(bool on) {
        AppSystemOptions options = form->Options;
        options.MenuBar = on;
        form->ApplyOptions(options);
    }

    // The key goes through the window, so Qt's shortcut map decides.
    void PressWith(QWidget* focus, QKeySequence key) {
        // A modal window that just closed may leave the window inactive.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        focus->setFocus();
        // Confirms that the control really took the focus; otherwise the key would be tested from
        // some other control.
        ASSERT_EQ(QApplication::focusWidget(), focus);
        // Sends just the first combination of the sequence, which is enough as the shortcuts used
        // here have one each.
        QTest::keyClick(form->windowHandle(), Qt::Key(key[0].key()), key[0].keyboardModifiers());
    }

    void ExpectShortcutsWorkFrom(QWidget* focus) {
        SCOPED_TRACE(focus->metaObject()->className());
        // Kept so that the undo record can be compared with it after Ctrl+R, whatever random
        // colour came up.
        const TColor before = form->Current->GetActiveColour();
        PressWith(focus, kCtrlR);
        // Proves something just on a fresh form, where Undo starts disabled, so the callers
        // recreate the form for each control.
        EXPECT_TRUE(form->Function_Undo_MItem->isEnabled()) << "Ctrl+R";
        EXPECT_EQ(form->UndoSnapshot->GetActiveColour(), before) << "Ctrl+R";

        QString caption;
        // Cancel closes the question about the help file, and the caption shows that F1 reached
        // the Help command.
        AnswerNextMessageBox(QMessageBox::Cancel, nullptr, &caption);
        PressWith(focus, kF1);
        EXPECT_EQ(caption, "Help") << "F1";

        bool dialogOpened = false;
        OnNextModal([&](QWidget* modal) {
            // Compares the window itself, so another modal window opening on Ctrl+D would not
            // count. Rejecting it lets the command return.
            dialogOpened = modal == form->ColorDialog1;
            static_cast<QDialog*>(modal)->reject();
        });
        PressWith(focus, kCtrlD);
        EXPECT_TRUE(dialogOpened) << "Ctrl+D";
    }

    // The pointers belong to the current form and die with it, so the list has to be fetched again
    // after RecreateForm.
    std::vector<QWidget*> FocusableControls() const {
        return {form->CheckBox1, form->ComboBox1, form->Edit1, form->Button2, form->Button1};
    }
};

TEST_F(ShortcutTest, WorkWithTheFocusOnEveryControl) {
    // Loops by index and not over the list itself, because each pass replaces the form and with it
    // the controls.
    for (std::size_t i = 0; i < FocusableControls().size(); ++i) {
        RecreateForm();
        ExpectShortcutsWorkFrom(FocusableControls()[i]);
    }
}

TEST_F(ShortcutTest, WorkWhileTheMenuBarIsHidden) {
    for (std::size_t i = 0; i < FocusableControls().size(); ++i) {
        RecreateForm();
        ShowMenuBar(false);
        // Makes sure the bar is really gone, as the shortcuts would otherwise be tested under the
        // same conditions as in the test above.
        ASSERT_FALSE(form->MainMenu1->isVisible());
        ExpectShortcutsWorkFrom(FocusableControls()[i]);
    }
}

TEST_F(ShortcutTest, ADisabledItemsShortcutDoesNothing) {
    // Disables the main-menu item, which is the one that catches the key; Qt does not activate the
    // shortcut of a disabled action.
    form->Function_Random_MItem->setEnabled(false);
    PressWith(form->Edit1, kCtrlR);
    EXPECT_FALSE(form->Function_Undo_MItem->isEnabled());
    // The active slot still holds its starting red, and Undo above is still disabled, so no change
    // was made at all.
    EXPECT_EQ(form->Current->GetActiveColour(), 0x0000FFu);
}

} // namespace
