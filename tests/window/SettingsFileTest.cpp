/*
 * Checks what a window loads from its settings file and what it writes back when it closes. Most
 * tests put bytes in the file, build a new form on them through RestartWith or RecreateForm, and
 * compare options, position and colours with what the text should give. The later tests make the
 * file or its place unusable and check that old content survives and no modal box appears. Closing
 * a form saves, so a test must destroy the old form before it writes a file that the next one is
 * to read.
 */
#include "FormFixture.h"
#include "OptionsState.h"
#include "ui/TPaintBox.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <climits>
#include <optional>
#include <random>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds the value of the others line: left, top, then the colours pasted in as given, so a caller
// can pass any text there. The default 1,2,3 differs from the program's own colours, which lets a
// test tell loaded colours from default ones.
std::string Others(long long left, long long top, const char* colours = "1,2,3") {
    return std::to_string(left) + ',' + std::to_string(top) + ',' + colours;
}

// Gives the exact bytes a fresh save must produce, CRLF after each line including the last, since
// tests compare whole files.
QByteArray SettingsText(const std::string& options, const std::string& others) {
    return QByteArray::fromStdString("[settings]\r\noptions=" + options + "\r\nothers=" + others +
                                     "\r\n");
}

class SettingsFileTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        // Must follow the base SetUp, which provides the form. Tests that expect a position to be
        // rejected compare with this point.
        defaultPlacement = form->pos();
    }

    QByteArray ReadSettings() const {
        QFile file(SettingsFile());
        // The marker keeps a file that cannot be opened apart from an empty one, which gives an
        // empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    void WriteSettings(const QByteArray& content) {
        QFile file(SettingsFile());
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Closes the window (its settings are saved), writes the file, and opens
    // a new window on it.
    void RestartWith(const QByteArray& content) {
        // The old form has to go first: its save on closing would otherwise alter the content just
        // written.
        form.reset();
        WriteSettings(content);
        RecreateForm();
    }

    void SetColours(TColor slot0, TColor slot1, TColor slot2) {
        // SetColour takes the colour first and the slot second.
        form->Current->SetColour(slot0, 0);
        form->Current->SetColour(slot1, 1);
        form->Current->SetColour(slot2, 2);
        form->RefreshColour();
    }

    void ExpectColours(TColor slot0, TColor slot1, TColor slot2) {
        EXPECT_EQ(form->Current->GetColour(0), slot0);
        EXPECT_EQ(form->Current->GetColour(1), slot1);
        EXPECT_EQ(form->Current->GetColour(2), slot2);
    }

    // Where the windowing system puts a window that brings no position.
    QPoint defaultPlacement;
};

TEST_F(SettingsFileTest, AFirstRunCreatesTheFileOnlyAtExitWithThePositionThen) {
    EXPECT_FALSE(QFile::exists(SettingsFile()));
    // Moves the window so that the saved position can only match the one at exit, not the one at
    // start.
    form->move(form->pos() + QPoint(17, 9));
    const QPoint atExit = form->pos();
    form.reset();
    // The colours are decimal: 16777215 is 0xFFFFFF, 65535 is 0x00FFFF and 255 is 0x0000FF, for
    // slots 0, 1 and 2.
    EXPECT_EQ(ReadSettings(), SettingsText("0,0,1,1,0,0,1,1,0",
                                           Others(atExit.x(), atExit.y(), "16777215,65535,255")));
}

TEST_F(SettingsFileTest, OptionsPositionAndColoursSurviveARestart) {
    // The check box and the eight menu items flip each of the nine options once, so the saved list
    // is the default 0,0,1,1,0,0,1,1,0 inverted.
    form->CheckBox1->click();
    for (QAction* item :
         {form->Function_Options_Zoom_MItem, form->Function_Options_Snap_MItem,
          form->Function_Options_Graph_MItem, form->Function_Options_BGR_MItem,
          form->Function_Options_Topmost_MItem, form->Function_Options_MenuBar_MItem,
          form->Function_Options_MenuIcons_MItem, form->Function_Options_Confirm_MItem})
        item->trigger();
    form->move(40, 30);
    // Values beyond 24 bits are stored and restored as they are.
    SetColours(0x00123456, 0xFFFFFFFF, 0x01000000);
    const WindowState before = StateOf(*form);

    RecreateForm();

    // Colours are written as signed 32-bit decimals: 0x00123456 gives 1193046, 0xFFFFFFFF gives -1
    // and 0x01000000 gives 16777216.
    EXPECT_EQ(ReadSettings(), SettingsText("1,1,0,0,1,1,0,0,1", "40,30,1193046,-1,16777216"));
    EXPECT_EQ(DifferingFacets(before, StateOf(*form)), std::set<std::string>{"window"});
}

TEST_F(SettingsFileTest, SavingKeepsEveryOtherLineOfTheFile) {
    const QByteArray kept = "; written by hand\n[other]\noptions=keep me\n";
    // The two known lines stand in reverse order with different line ends, and another section has
    // its own options line. A save may replace only the two values inside [settings], keeping
    // order and line ends. The one-field options value is too short to count, so defaults are
    // written in its place, while 3,4,5 are taken as colours.
    RestartWith(kept + "[settings]\nothers=1,2,3,4,5\nextra=yes\r\noptions=1\r\n");
    const QPoint atExit = form->pos();
    form.reset();
    EXPECT_EQ(ReadSettings(),
              kept + "[settings]\nothers=" +
                  QByteArray::fromStdString(Others(atExit.x(), atExit.y(), "3,4,5")) +
                  "\nextra=yes\r\noptions=0,0,1,1,0,0,1,1,0\r\n");
}

QByteArray RandomBytes(std::size_t count) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 generator(20240607);
    QByteArray bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes.append(char(generator() & 0xFF));
    return bytes;
}

TEST_F(SettingsFileTest, ADamagedFileGivesTheDefaultsAndReportsNothing) {
    // After the noise and the empty file come eight options instead of nine with no colours, a
    // section header without its closing bracket, overlong values, and lines with no section
    // header at all. The position 100,200 in three of them is valid in itself, but must not be
    // used.
    const QByteArray cases[] = {
        RandomBytes(4096),
        QByteArray(""),
        "[settings]\r\noptions=1,1,1,1,1,1,1,1\r\nothers=100,200\r\n",
        "[settings\r\noptions=1,1,1,1,1,1,1,1,1\r\nothers=100,200,1,2,3\r\n",
        "[settings]\r\noptions=" + QByteArray(5000, '1') + "\r\nothers=" + QByteArray(3000, ',') +
            "\r\n",
        "options=1,1,1,1,1,1,1,1,1\r\nothers=100,200,1,2,3\r\n",
    };
    for (const QByteArray& content : cases) {
        SCOPED_TRACE(content.left(60).toStdString());
        // Set up before the restart and read after the form is gone, so it covers both loading and
        // saving.
        ModalWatch watch;
        RestartWith(content);
        EXPECT_TRUE(form->Options == AppSystemOptions());
        EXPECT_EQ(form->pos(), defaultPlacement);
        ExpectColours(0xFFFFFF, 0x00FFFF, 0x0000FF);
        form.reset();
        EXPECT_EQ(watch.Seen(), 0);
    }
}

// One row of the placement table; what names the row in a failure's trace, and others is the raw
// value loaded.
struct PlacementCase {
    const char* what;
    std::string others;
    std::optional<QPoint> frame; // nothing: where new windows open
};

// A position is restored, frame first, when the window would show at least
// one pixel on a screen; otherwise it opens where new windows open. A
// coordinate that is not an integer falls back alone. The colours are taken
// either way.
TEST_F(SettingsFileTest, APositionIsRestoredOnlyWhenTheWindowMeetsAScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize frame = form->frameGeometry().size();
    // right and bottom lie one past the last column and row. With a screen starting at 0 and a
    // frame 300 wide, leftEdge is -299: the frame covers -299 to 0 and shows one column. At -300
    // it would end at -1 and show none.
    const int right = screen.x() + screen.width();
    const int bottom = screen.y() + screen.height();
    const int leftEdge = screen.x() - frame.width() + 1;
    const int topEdge = screen.y() - frame.height() + 1;
    // The INT_MAX rows matter because adding a frame's width or height to them exceeds the range
    // of int. In "x,5000" the left falls back alone at first, but the result still misses the
    // screen, so both coordinates end at the default.
    const PlacementCase cases[] = {
        {"negative, partly on the screen", Others(-100, -50), QPoint(-100, -50)},
        {"one column on the left edge", Others(leftEdge, 40), QPoint(leftEdge, 40)},
        {"one row on the top edge", Others(40, topEdge), QPoint(40, topEdge)},
        {"one pixel in the bottom right corner", Others(right - 1, bottom - 1),
         QPoint(right - 1, bottom - 1)},
        {"just left of the screen", Others(screen.x() - frame.width(), 40), std::nullopt},
        {"just below the screen", Others(40, bottom), std::nullopt},
        {"on a monitor that is gone", Others(5000, 5000), std::nullopt},
        {"at the largest integers", Others(INT_MAX, INT_MAX), std::nullopt},
        {"at the smallest integers", Others(INT_MIN, INT_MIN), std::nullopt},
        {"left not an integer", "x,40,1,2,3", QPoint(defaultPlacement.x(), 40)},
        {"top not an integer", "40,,1,2,3", QPoint(40, defaultPlacement.y())},
        {"left not an integer, top off the screen", "x,5000,1,2,3", std::nullopt},
        {"neither an integer", "x,y,1,2,3", std::nullopt},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        RestartWith(SettingsText("0,0,1,1,0,0,1,1,0", c.others));
        EXPECT_EQ(form->pos(), c.frame.value_or(defaultPlacement));
        ExpectColours(1, 2, 3);
    }
}

TEST_F(SettingsFileTest, ClosingDuringADragSavesTheColoursFromBeforeIt) {
    // Turns snapping off, so that the pick is the exact pixel under the pointer.
    form->Function_Options_Snap_MItem->trigger();
    Press(form->PaintBox3);
    Move(form->PaintBox3, 100, 50);
    // Slot 1 must really hold the dragged colour now, or the check after the restart would prove
    // nothing.
    ASSERT_EQ(form->Current->GetColour(1), PatternColour(100, 50));
    // No release comes first, so closing has to end the open drag and put the old colours back
    // before saving.
    ASSERT_TRUE(form->close());

    RecreateForm();

    ExpectColours(0xFFFFFF, 0x00FFFF, 0x0000FF);
    EXPECT_TRUE(ReadSettings().contains("others=") &&
                ReadSettings().contains(",16777215,65535,255\r\n"));
}

// Far larger than any file of the program's own: not read, so the defaults
// apply, and never replaced, so nothing in it is lost.
TEST_F(SettingsFileTest, AFileOverOneMebibyteIsNeitherReadNorReplaced) {
    const QByteArray settings = SettingsText("1,1,1,1,1,1,1,1,1", "40,30,1,2,3");
    // Pads valid settings with newlines to 1,048,577 bytes, one over the limit. Since the text at
    // the front would parse, any reading of the file would show in the options, position or
    // colours.
    const QByteArray oversized = settings + QByteArray(1024 * 1024 + 1 - settings.size(), '\n');
    ModalWatch watch;
    RestartWith(oversized);
    EXPECT_TRUE(form->Options == AppSystemOptions());
    EXPECT_EQ(form->pos(), defaultPlacement);
    ExpectColours(0xFFFFFF, 0x00FFFF, 0x0000FF);
    // Gives the form a changed option to save, so that an unchanged file means the save was held
    // back.
    form->Function_Options_Zoom_MItem->trigger();
    form.reset();
    EXPECT_EQ(watch.Seen(), 0);
    EXPECT_TRUE(ReadSettings() == oversized) << "the file changed";
    // Lists hidden entries too, so a temporary file left beside the settings would be found.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"settings.ini"});
}

// The owner's write bit decides for everyone, root included: whoever runs
// the program, a read-only file keeps the settings put into it.
TEST_F(SettingsFileTest, AReadOnlyFileKeepsItsSettingsWhoeverRunsTheProgram) {
    const QByteArray pinned = SettingsText("1,0,1,1,0,0,1,1,0", "40,30,1,2,3");
    RestartWith(pinned);
    ASSERT_EQ(::chmod(QFile::encodeName(SettingsFile()).constData(), 0444), 0);
    // Changes an option and the position, so a save that got through would show in the file and in
    // the next window.
    form->Function_Options_Zoom_MItem->trigger();
    form->move(form->pos() + QPoint(10, 10));
    ModalWatch watch;
    RecreateForm();
    EXPECT_EQ(watch.Seen(), 0);
    EXPECT_EQ(ReadSettings(), pinned);
    EXPECT_TRUE(form->Options.Sync);
    EXPECT_FALSE(form->Options.Zoom);
    EXPECT_EQ(form->pos(), QPoint(40, 30));
}

// The file beside a read-only folder's settings stays as it was.
TEST_F(SettingsFileTest, AReadOnlyFolderKeepsItsFileAndReportsNothing) {
    const QByteArray original = SettingsText("1,1,1,1,1,1,1,1,1", "1,2,3,4,5");
    RestartWith(original);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0555), 0);
    // Asks whether this process can write in spite of the mode, as root can; the test would then
    // show nothing.
    const bool stillWritable = ::access(QFile::encodeName(folder.path()).constData(), W_OK) == 0;
    // The mode is put back before GTEST_SKIP, which returns from the test at once.
    if (stillWritable) {
        ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
        GTEST_SKIP() << "this user may write to read-only folders";
    }
    form->Function_Options_Zoom_MItem->trigger();
    ModalWatch watch;
    form.reset();
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    EXPECT_EQ(ReadSettings(), original);
    EXPECT_EQ(watch.Seen(), 0);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"settings.ini"});
}

// Even for a user whom permissions do not stop: no folder can be made below a
// regular file.
TEST_F(SettingsFileTest, AnUnwritableLocationReportsNothingAndCreatesNothing) {
    WriteSettings("not a folder");
    // Set before the form is recreated, so the new window starts on a path that needs settings.ini
    // to be a folder.
    SettingsPath = folder.filePath("settings.ini/settings.ini");
    ModalWatch watch;
    RecreateForm();
    EXPECT_TRUE(form->Options == AppSystemOptions());
    form.reset();
    EXPECT_EQ(watch.Seen(), 0);
    // ReadSettings still goes to the file in the test folder, not to the changed SettingsPath.
    EXPECT_EQ(ReadSettings(), "not a folder");
}

} // namespace
