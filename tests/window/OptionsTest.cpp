/*
 * Checks that each option changes exactly the window state that belongs to it. The tests snapshot
 * the form with StateOf, trigger a menu entry or click the box, and compare the differing facets
 * with an expected set, so a side effect fails just as a missing effect does. A table with one row
 * per menu option supplies the entries, the expected facets and a function checking concrete
 * values; it drives both the parameterised toggle test and the helper that inverts everything.
 * Answers to message boxes are arranged before the action that opens them.
 */
#include "FormFixture.h"
#include "OptionsState.h"
#include "ui/TPaintBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using Facets = std::set<std::string>;
using Item = QAction* TForm1::*;

// What an option shows beyond its field and its two check marks.
struct OptionRow {
    const char* name;
    // Index for AppSystemOptions::Field, from 1 to 8; the remaining field 0 is Sync, which has a
    // check box instead of menu entries.
    int field;
    // A pointer to member rather than a QAction, because each test has its own form and the table
    // outlives them; it is resolved against the current form when used.
    Item mainItem;
    Item contextItem;
    // Facet names must match the keys StateOf writes. An empty set means nothing beyond the record
    // and the check marks may change.
    Facets shows;
    // Checks the option's own window state for the given value.
    void (*expectShows)(TForm1& form, bool on);
};

// Showing PaintBox5 takes 32 pixels from PaintBox2's height (105 to 73). PaintBox3 moves up by 16
// and PaintBox4 by 8, and both get 8 shorter; left edges and widths stay.
void ExpectGraph(TForm1& form, bool on) {
    EXPECT_EQ(!form.PaintBox5->isHidden(), on);
    EXPECT_EQ(form.PaintBox2->geometry(), on ? QRect(120, 8, 105, 73) : QRect(120, 8, 105, 105));
    EXPECT_EQ(form.PaintBox3->geometry(), on ? QRect(152, 24, 65, 49) : QRect(152, 40, 65, 57));
    EXPECT_EQ(form.PaintBox4->geometry(), on ? QRect(128, 16, 65, 49) : QRect(128, 24, 65, 57));
}

void ExpectBgr(TForm1& form, bool on) {
    const QStringList bgrNames = {"BGR (n, n, n)", "BGR (0x, 0x, 0x)", "BGR (n)", "BGR (0x)",
                                  "BGR (bin)"};
    // Has to be an ASSERT: it leaves the helper on a wrong count, before the loop could index past
    // the five names. With 12 entries, 7 to 11 map to names 0 to 4; with 7 the loop does not run.
    ASSERT_EQ(form.ComboBox1->count(), on ? 12 : 7);
    for (int i = 7; i < form.ComboBox1->count(); ++i)
        EXPECT_EQ(form.ComboBox1->itemText(i), bgrNames[i - 7]);
}

void ExpectTopmost(TForm1& form, bool on) {
    EXPECT_EQ(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
    EXPECT_EQ(form.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), on);
    // Changing a shown widget's window flags through Qt hides it, so the form must have been shown
    // again afterwards.
    EXPECT_TRUE(form.isVisible());
}

void ExpectMenuBar(TForm1& form, bool on) {
    EXPECT_EQ(form.MainMenu1->isVisible(), on);
    // The context menu stands in for the bar: its separator and Help submenu appear exactly while
    // the bar is hidden.
    EXPECT_EQ(form.Popup_N3_MItem->isVisible(), !on);
    EXPECT_EQ(form.Popup_Help_MItem->menuAction()->isVisible(), !on);
    EXPECT_EQ(form.centralWidget()->size(), QSize(233, 185));
    // The window holds the client area and, while it is shown, the bar alone.
    EXPECT_EQ(form.height(), 185 + (on ? form.MainMenu1->height() : 0));
}

void ExpectMenuIcons(TForm1& form, bool on) {
    // Two entries from each menu, so icons set in one menu alone would fail.
    for (const QAction* item : {form.Function_Undo_MItem, form.Help_About_MItem,
                                form.Popup_Random_MItem, form.Popup_Help_Help_MItem})
        EXPECT_EQ(!item->icon().isNull(), on) << item->text().toStdString();
}

// With Confirm on, closing asks first; Cancel keeps the window.
void ExpectConfirm(TForm1& form, bool on) {
    // Only the on case is tried: an unquestioned close would take away the window that the calling
    // test goes on using.
    if (!on)
        return;
    QString caption;
    // Must come before close(), which does not return until the question has been answered.
    AnswerNextMessageBox(QMessageBox::Cancel, nullptr, &caption);
    EXPECT_FALSE(form.close());
    EXPECT_EQ(caption, "Confirmation");
    EXPECT_TRUE(form.isVisible());
}

// For Zoom and Snap the comparison of facets in the toggle test is the whole check.
void ExpectNothingMore(TForm1&, bool) {}

// Rows stand in field order, 1 to 8. InvertAllOptions triggers each of them once, so a new option
// also changes the record text expected there.
const OptionRow kOptionRows[] = {
    {"Zoom",
     1,
     &TForm1::Function_Options_Zoom_MItem,
     &TForm1::Popup_Options_Zoom_MItem,
     {},
     ExpectNothingMore},
    {"Snap",
     2,
     &TForm1::Function_Options_Snap_MItem,
     &TForm1::Popup_Options_Snap_MItem,
     {},
     ExpectNothingMore},
    {"Graph",
     3,
     &TForm1::Function_Options_Graph_MItem,
     &TForm1::Popup_Options_Graph_MItem,
     {"viewers"},
     ExpectGraph},
    {"BGR",
     4,
     &TForm1::Function_Options_BGR_MItem,
     &TForm1::Popup_Options_BGR_MItem,
     {"notations"},
     ExpectBgr},
    {"Topmost",
     5,
     &TForm1::Function_Options_Topmost_MItem,
     &TForm1::Popup_Options_Topmost_MItem,
     {"topmost"},
     ExpectTopmost},
    {"MenuBar",
     6,
     &TForm1::Function_Options_MenuBar_MItem,
     &TForm1::Popup_Options_MenuBar_MItem,
     {"menu bar", "window size"},
     ExpectMenuBar},
    {"MenuIcons",
     7,
     &TForm1::Function_Options_MenuIcons_MItem,
     &TForm1::Popup_Options_MenuIcons_MItem,
     {"main icons", "context icons"},
     ExpectMenuIcons},
    {"Confirm",
     8,
     &TForm1::Function_Options_Confirm_MItem,
     &TForm1::Popup_Options_Confirm_MItem,
     {},
     ExpectConfirm},
};

enum class Menu { Main, Context };

struct ToggleCase {
    // Points into kOptionRows, which lives as long as the program, so copies of a case stay valid.
    const OptionRow* row;
    Menu menu;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages in
// place of the raw bytes of the struct.
void PrintTo(const ToggleCase& c, std::ostream* out) {
    *out << c.row->name
         << (c.menu == Menu::Main ? " from the main menu" : " from the context menu");
}

// Eight rows times two menus give 16 cases.
std::vector<ToggleCase> AllToggleCases() {
    std::vector<ToggleCase> cases;
    for (const OptionRow& row : kOptionRows)
        for (Menu menu : {Menu::Main, Menu::Context})
            cases.push_back({&row, menu});
    return cases;
}

// The check marks the record calls for, fields 1 to 8.
std::string CheckMarksFor(const AppSystemOptions& options) {
    // The defaults "0,0,1,1,0,0,1,1,0" lose their leading Sync field and give "01100110". The
    // order must stay that of the Checks lists in StateOf.
    std::string marks;
    for (int field = 1; field < AppSystemOptions::FieldCount; ++field)
        marks += options.Field(field) ? '1' : '0';
    return marks;
}

class OptionToggleTest : public FormTest, public ::testing::WithParamInterface<ToggleCase> {
  protected:
    QAction* ItemToClick() const {
        const ToggleCase& c = GetParam();
        return form.get()->*(c.menu == Menu::Main ? c.row->mainItem : c.row->contextItem);
    }
};

// Three snapshots: at the defaults, after one click and after a second. Both clicks use the same
// menu, while the marks of both menus are checked.
TEST_P(OptionToggleTest, ChangesOnlyItsOwnStateAndTogglingBackRestoresEverything) {
    const OptionRow& row = *GetParam().row;
    const AppSystemOptions defaults;
    AppSystemOptions toggled;
    toggled.Field(row.field) = !defaults.Field(row.field);
    const WindowState before = StateOf(*form);
    // Confirms that the form really starts from the defaults; otherwise `toggled` would describe
    // the wrong record.
    row.expectShows(*form, defaults.Field(row.field));

    ItemToClick()->trigger();
    const WindowState after = StateOf(*form);
    EXPECT_EQ(after.at("options"), OptionsText(toggled));
    EXPECT_EQ(after.at("main check marks"), CheckMarksFor(toggled));
    EXPECT_EQ(after.at("context check marks"), CheckMarksFor(toggled));
    // For MenuBar this gives five facets: "menu bar" and "window size" plus the three common to
    // every option. The comparison is exact, so an unexpected facet and an unchanged one both
    // fail.
    Facets changed = row.shows;
    changed.insert({"options", "main check marks", "context check marks"});
    EXPECT_EQ(DifferingFacets(before, after), changed);
    row.expectShows(*form, toggled.Field(row.field));

    ItemToClick()->trigger();
    // "window" is among the compared facets, so toggling there and back must also keep the same
    // native window.
    EXPECT_EQ(DifferingFacets(before, StateOf(*form)), Facets{});
    row.expectShows(*form, defaults.Field(row.field));
}

INSTANTIATE_TEST_SUITE_P(EachOptionFromEachMenu, OptionToggleTest,
                         ::testing::ValuesIn(AllToggleCases()),
                         [](const ::testing::TestParamInfo<ToggleCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, hence "GraphFromMainMenu" instead of the PrintTo text.
                             return std::string(info.param.row->name) +
                                    (info.param.menu == Menu::Main ? "FromMainMenu"
                                                                   : "FromContextMenu");
                         });

class OptionsTest : public FormTest {
  protected:
    // A window without a settings file, with the default options.
    void StartAfresh() {
        // The old form goes first, so that a settings file written during its destruction would be
        // removed too.
        form.reset();
        QFile::remove(SettingsFile());
        RecreateForm();
    }

    // setCurrentIndex does not emit `activated` as a user's choice does, so the handler is called
    // directly.
    void Select(int entry) {
        form->ComboBox1->setCurrentIndex(entry);
        form->ComboBox1Click(form->ComboBox1);
    }

    // Every option away from its default: the eight entries and the box.
    void InvertAllOptions() {
        // These are toggles, so the form must be at its defaults when this is called; the closing
        // check fails otherwise.
        form->CheckBox1->click();
        for (const OptionRow& row : kOptionRows)
            (form.get()->*row.mainItem)->trigger();
        ASSERT_EQ(OptionsText(form->Options), "1,1,0,0,1,1,0,0,1");
    }
};

// Sync has no menu entry, so unlike the other options it leaves both check mark facets alone.
TEST_F(OptionsTest, TheSyncBoxChangesSyncAlone) {
    const WindowState before = StateOf(*form);
    form->CheckBox1->click();
    EXPECT_TRUE(form->Options.Sync);
    EXPECT_EQ(DifferingFacets(before, StateOf(*form)), (Facets{"options", "sync box"}));
    form->CheckBox1->click();
    EXPECT_EQ(DifferingFacets(before, StateOf(*form)), Facets{});
}

TEST_F(OptionsTest, ApplyingTheRecordInForceChangesNothing) {
    // Running with the defaults and then with everything inverted applies each option once in each
    // of its two values.
    for (bool inverted : {false, true}) {
        if (inverted)
            InvertAllOptions();
        const WindowState before = StateOf(*form);
        form->ApplyOptions(form->Options);
        EXPECT_EQ(DifferingFacets(before, StateOf(*form)), Facets{}) << "inverted " << inverted;
    }
}

struct BgrSelectionCase {
    bool bgrBefore;
    int selected;
    // Equal to `selected` while that entry survives the toggle, otherwise 0.
    int selectedAfter;
};

TEST_F(OptionsTest, TogglingBgrKeepsTheSelectedEntryWhileItExistsAndRewritesTheText) {
    // Entry 6 is the last of the seven permanent ones and stays when five are appended; entry 10
    // vanishes with BGR and falls back to 0; entry 3 lies below the removed range and stays.
    const BgrSelectionCase cases[] = {{false, 6, 6}, {true, 10, 0}, {true, 3, 3}};
    for (const BgrSelectionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "BGR " << c.bgrBefore << ", entry " << c.selected);
        StartAfresh();
        if (c.bgrBefore)
            form->Function_Options_BGR_MItem->trigger();
        // The colour does not change in this test, so selecting the expected entry beforehand
        // yields the text the toggle has to produce.
        Select(c.selectedAfter);
        const QString expectedText = form->Edit1->text();
        Select(c.selected);
        // Without this, the first and third cases would pass on text left over from Select, even
        // if the toggle never rewrote it.
        form->Edit1->setText("typed but not applied");

        form->Function_Options_BGR_MItem->trigger();

        EXPECT_EQ(form->ComboBox1->count(), c.bgrBefore ? 7 : 12);
        EXPECT_EQ(form->ComboBox1->currentIndex(), c.selectedAfter);
        EXPECT_EQ(form->Edit1->text(), expectedText);
    }
}

TEST_F(OptionsTest, DefaultAnsweredWithCancelChangesNothing) {
    // With every option away from its default, a reset of any one of them despite Cancel would
    // show. Entry 10 exists only because BGR is now on.
    InvertAllOptions();
    Select(10);
    const WindowState before = StateOf(*form);
    QString text, caption;
    AnswerNextMessageBox(QMessageBox::Cancel, &text, &caption);
    form->Function_Options_Default_MItem->trigger();
    EXPECT_EQ(caption, "Default");
    EXPECT_EQ(text, "Applying default settings.\n\nSure?");
    EXPECT_EQ(DifferingFacets(before, StateOf(*form)), Facets{});
}

// Position, colours and history stay; every facet of the options returns to
// what a fresh window shows.
TEST_F(OptionsTest, DefaultAnsweredWithOkRestoresEveryOptionFromEitherMenu) {
    for (Item item :
         {&TForm1::Function_Options_Default_MItem, &TForm1::Popup_Options_Default_MItem}) {
        // Each menu gets its own new window, so the second pass does not inherit the colours,
        // history or position of the first.
        StartAfresh();
        const WindowState fresh = StateOf(*form);
        InvertAllOptions();
        // The reset turns BGR off and removes this entry, so the list must return to the fresh
        // window's selection as well as its entries.
        Select(10);
        // The random colours and the move below make the kept facets differ from the fresh window;
        // otherwise keeping and resetting them would look alike.
        TForm1::Click(form->Function_Random_MItem);
        form->move(form->pos() + QPoint(30, 20));
        const WindowState before = StateOf(*form);

        AnswerNextMessageBox(QMessageBox::Ok);
        (form.get()->*item)->trigger();

        const WindowState after = StateOf(*form);
        EXPECT_TRUE(form->Options == AppSystemOptions());
        for (const char* kept : {"colours", "history", "position"})
            EXPECT_EQ(after.at(kept), before.at(kept)) << kept;
        // The text belongs to the kept colour but to the restored notation, so it matches neither
        // snapshot and is formatted anew.
        QString text;
        form->FormatColour(form->Current->GetActiveColour(), text);
        EXPECT_EQ(after.at("colour text"), text.toStdString());
        // The exact set also requires that these four differ from the fresh window, which shows
        // that the reset left them alone.
        EXPECT_EQ(DifferingFacets(fresh, after),
                  (Facets{"colours", "colour text", "history", "position"}));
    }
}

TEST_F(OptionsTest, WithoutTheMenuBarTheContextMenusHelpEntriesWork) {
    // Hiding the bar is what makes the context menu's Help submenu visible.
    form->Popup_Options_MenuBar_MItem->trigger();
    ASSERT_FALSE(form->MainMenu1->isVisible());
    QString caption;
    AnswerNextMessageBox(QMessageBox::Ok, nullptr, &caption);
    form->Popup_Help_Tips_MItem->trigger();
    EXPECT_EQ(caption, "Tips");
}

} // namespace
