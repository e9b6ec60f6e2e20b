/*
 * Checks the help, tips and about commands by answering their message boxes and recording how they
 * looked. A test arranges the answer with AnswerNextBox, triggers the menu item and then reads
 * `seen`. Pages the program asks the desktop to open end up in OpenedUrls. The fixture points the
 * global HelpPath into its own folder for the length of a test, so whether a help page exists
 * depends on the test calling WriteFile first. The last test leaves the window aside and tries the
 * choice of path on its own.
 */
#include "CommandFixture.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <vector>

// Receives what the program asks the desktop to open, so no browser starts.
class OpenedUrls : public QObject {
    Q_OBJECT
  public:
    // Qt calls the handler by its name, so Open must stay a slot and the class needs Q_OBJECT.
    OpenedUrls() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    // The registration holds for the whole process, so it must go before the object does.
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler("file"); }
    std::vector<QUrl> urls;

  public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

namespace {
struct BoxSeen {
    bool opened = false;
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Answers the next message box with `button`, recording how it looked.
void AnswerNextBox(QMessageBox::StandardButton button, BoxSeen& seen) {
    // `seen` is held by reference and must outlive the box; the fixture keeps it as a member. The
    // button must be one the box has, since QMessageBox::button returns null for others.
    OnNextModal([button, &seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << "the modal window is no message box";
        seen = {true, box->text(), box->windowTitle(), box->icon(), box->standardButtons()};
        box->button(button)->click();
    });
}

// The box shows CR LF line breaks as plain line feeds.
QString Shown(const char* text) {
    // Expected texts are written with CR LF, so they pass through here before being compared with
    // what the box returned.
    return QString(text).replace("\r\n", "\n");
}

bool AnyModalOpen() {
    return QApplication::activeModalWidget() != nullptr;
}

void WriteFile(const QString& path) {
    // QFile creates no folders, so the missing parents are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<!DOCTYPE html><title>help</title>");
}
} // namespace

class HelpCommandTest : public CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        // HelpPath is shared by the whole process. The old value is kept here and put back in
        // TearDown, so later tests do not look into this test's folder.
        savedHelpPath = HelpPath;
        HelpPath = folder.filePath("help/index.html");
    }
    void TearDown() override {
        HelpPath = savedHelpPath;
        CommandTest::TearDown();
    }

    OpenedUrls opened;
    BoxSeen seen;
    QString savedHelpPath;
};

TEST_F(HelpCommandTest, HelpAsksAndOpensThePageOnOk) {
    WriteFile(HelpPath);
    AnswerNextBox(QMessageBox::Ok, seen);
    form->Help_Help_MItem->trigger();

    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.text, Shown("Opening HTML help file.\r\n\r\nSure?"));
    EXPECT_EQ(seen.caption, "Help");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    // Exactly one request is expected; a second would mean the page opened twice.
    ASSERT_EQ(opened.urls.size(), 1u);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(HelpPath));
    EXPECT_FALSE(AnyModalOpen());
}

TEST_F(HelpCommandTest, HelpCancelledOpensNothing) {
    WriteFile(HelpPath);
    AnswerNextBox(QMessageBox::Cancel, seen);
    form->Help_Help_MItem->trigger();
    ASSERT_TRUE(seen.opened);
    EXPECT_TRUE(opened.urls.empty());
}

TEST_F(HelpCommandTest, HelpWithTheHelpFolderMissingReportsNothing) {
    // OK is given although no page was written. The command must then end quietly, with nothing
    // opened and no further box left on screen.
    AnswerNextBox(QMessageBox::Ok, seen);
    form->Help_Help_MItem->trigger();
    ASSERT_TRUE(seen.opened);
    EXPECT_TRUE(opened.urls.empty());
    EXPECT_FALSE(AnyModalOpen());
}

TEST_F(HelpCommandTest, HelpAsksEvenWithConfirmOff) {
    // Confirm governs the question asked on exit, but the help question must come regardless.
    SetOptions([](AppSystemOptions& o) { o.Confirm = false; });
    AnswerNextBox(QMessageBox::Cancel, seen);
    form->Help_Help_MItem->trigger();
    EXPECT_TRUE(seen.opened);
}

TEST_F(HelpCommandTest, F1AsksTheHelpQuestion) {
    AnswerNextBox(QMessageBox::Cancel, seen);
    KeyDown(Qt::Key_F1);
    // The caption is empty until a box has been recorded, so this also proves that F1 opened one.
    EXPECT_EQ(seen.caption, "Help");
}

TEST_F(HelpCommandTest, HelpCancelsARunningDrag) {
    DragSlot1To(100, 50);
    AnswerNextBox(QMessageBox::Cancel, seen);
    form->Help_Help_MItem->trigger();
    EXPECT_EQ(form->DragSource, nullptr);
    // Slot 1 is yellow again, so the colour sampled at (100, 50) was taken back.
    EXPECT_EQ(form->Current->GetColour(1), 0x00FFFFu);
}

TEST_F(HelpCommandTest, TipsShowsTheElevenLines) {
    AnswerNextBox(QMessageBox::Ok, seen);
    form->Help_Tips_MItem->trigger();
    // The leading spaces in the last two lines belong to the text and are compared too.
    EXPECT_EQ(seen.text,
              Shown("[Mouse Operation]\r\n"
                    "To zoom in around the mouse pointer, start dragging from top left viewer.\r\n"
                    "To pick up a color, start dragging from top right viewer.\r\n"
                    "\r\n"
                    "[Key Function While Dragging]\r\n"
                    "To suspend the state, press Shift Key.\r\n"
                    "To cancel, press Escape Key.\r\n"
                    "To update while Options-Snap is checked on, press Control Key.\r\n"
                    "\r\n"
                    " [Others]\r\n"
                    " To show Color Dialog, double click on top right viewer."));
    EXPECT_EQ(seen.caption, "Tips");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
}

TEST_F(HelpCommandTest, AboutShowsNamePlatformVersionAndCopyright) {
    AnswerNextBox(QMessageBox::Ok, seen);
    form->Help_About_MItem->trigger();
    EXPECT_EQ(seen.text, "Veltro for Linux Version " VELTRO_VERSION ".\n\n" + CopyrightText);
    EXPECT_FALSE(CopyrightText.isEmpty());
    EXPECT_EQ(seen.caption, "About");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
}

TEST_F(HelpCommandTest, ContextMenuTwinsShowTheSameBoxes) {
    const std::pair<QAction*, const char*> twins[] = {
        {form->Popup_Help_Help_MItem, "Help"},
        {form->Popup_Help_Tips_MItem, "Tips"},
        {form->Popup_Help_About_MItem, "About"},
    };
    // `seen` is reused. The three captions differ, so a record left from the item before cannot
    // satisfy the check.
    for (const auto& [item, caption] : twins) {
        AnswerNextBox(QMessageBox::Ok, seen);
        item->trigger();
        EXPECT_EQ(seen.caption, caption);
    }
}

// Beside the executable in a build tree, under share/ once installed.
TEST(HelpPath, PrefersThePageBesideTheExecutableThenTheInstalledOne) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The path is joined by plain concatenation, so the folder must end in a slash.
    const QString bin = root.filePath("bin") + '/';
    QDir().mkpath(bin);
    const QString beside = bin + "help/index.html";
    const QString installed = root.filePath("share/veltro/help/index.html");

    // With no page at all, the path beside the executable is the fallback.
    EXPECT_EQ(ChooseHelpPath(bin), beside) << "neither exists";
    // The installed page is written first so that it can be chosen alone; adding the other one
    // then shows which wins when both exist.
    WriteFile(installed);
    EXPECT_EQ(ChooseHelpPath(bin), installed);
    WriteFile(beside);
    EXPECT_EQ(ChooseHelpPath(bin), beside);
}

#include "CommandHelpTest.moc"
