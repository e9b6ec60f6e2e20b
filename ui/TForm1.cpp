// The window's life: construction, close, destruction, and the history.
#include "ui/TForm1.h"
#include "ui/TGui.h"
#include "ui/TPaintBox.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QSessionManager>
#include <QWindow>

#include <cstdlib>
#include <ctime>

TForm1::TForm1(std::unique_ptr<ScreenSource> screen, QWidget* parent)
    : QMainWindow(parent), Screen(std::move(screen)) {
    // CustomizeWindowHint drops the default frame buttons, so only the listed ones remain;
    // maximize is left out, as the size is fixed below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    BuildControls();
    BuildMainMenu();
    // Each context item is paired with its main-menu twin, so the main menu must exist first.
    BuildPopupMenu();
    BindEvents();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Asking for the id creates the native window; without it windowHandle() would be null for the
    // filter here and for the placement in LoadSettings.
    winId();
    // Keys reach the window's handlers before the focused control.
    windowHandle()->installEventFilter(this);

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    QCoreApplication::setApplicationName(ProductName);
    setWindowTitle(ProductName);
    SwatchBitmap = std::make_unique<Image>(PaintBox2->width(), PaintBox2->height());
    GraphBitmap = std::make_unique<Image>(PaintBox5->width(), PaintBox5->height());
    Current = std::make_unique<AppData>();
    Current->SetImageSize(PaintBox1->width(), PaintBox1->height());
    Current->GetBitmap().Fill(PixelFromColour(clWhite));
    // Red sits in the low byte, so 0x00FFFF is yellow and 0x0000FF is red. LoadSettings takes
    // these three as the defaults for the stored colours.
    Current->SetColour(0xFFFFFF, 0);
    Current->SetColour(0x00FFFF, 1);
    Current->SetColour(0x0000FF, 2);
    Current->SetActive(2);
    DragBackup = std::make_unique<AppData>();
    UndoSnapshot = std::make_unique<AppData>();
    ResetHistory();
    ListenToScreen();
    // Needs the menus, the native window and Current in place, as it applies the options, places
    // the window and sets the slot colours.
    LoadSettings();
    CheckBox1->setFocus();
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &TForm1::SessionEndQuery);
}

TForm1::~TForm1() {
    // Reads the slot colours from Current, so it must run before the resets below.
    SaveSettings();
    UndoSnapshot.reset();
    DragBackup.reset();
    Current.reset();
    GraphBitmap.reset();
    SwatchBitmap.reset();
}

void TForm1::FormCloseQuery(QObject*, bool& CanClose) {
    // CanClose is left as it came, so callers must set it to true beforehand.
    if (!Options.Confirm)
        return;
    CanClose = AskQuestion("Quitting the application.\r\n\r\nSure?", "Confirmation");
}

void TForm1::FormClose(QObject*) { EndDrag(false); }

// Logging off asks the same question as closing when the session lets the
// program talk to the user.
void TForm1::SessionEndQuery(QSessionManager& manager) {
    if (!manager.allowsInteraction())
        return;
    bool canClose = true;
    FormCloseQuery(this, canClose);
    // The session manager holds the interaction for this program until it is released, so it is
    // given back once the question is answered.
    manager.release();
    if (!canClose)
        manager.cancel();
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FormCloseQuery(this, canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    // This ends a running drag, so a refused close has to return before it.
    FormClose(this);
    event->accept();
}

namespace {
// Enter types a carriage return, Ctrl+Enter a line feed.
char TypedCharacter(const QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return event->modifiers().testFlag(Qt::ControlModifier) ? '\n' : '\r';
    const QString text = event->text();
    // Keys without text, such as the arrows, and characters outside Latin-1 both come out as '\0'.
    return text.size() == 1 ? text.at(0).toLatin1() : '\0';
}
} // namespace

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched == windowHandle() && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        int key = keyEvent->key();
        if (type == QEvent::KeyPress) {
            // The handler takes the key by reference: setting it to 0 stops the press here, and
            // any other value lets it go on to the focused control. Releases below go on in either
            // case.
            FormKeyDown(this, key, keyEvent->modifiers());
            return key == 0;
        }
        // A held key's repeats are no releases.
        if (!keyEvent->isAutoRepeat())
            FormKeyUp(this, key, keyEvent->modifiers());
        return false;
    }
    if (watched == Edit1 && type == QEvent::KeyPress) {
        char key = TypedCharacter(static_cast<QKeyEvent*>(event));
        // Without this exit the test after the handler would take '\0' for a used key and swallow
        // the arrows.
        if (key == '\0')
            return false;
        Edit1KeyPress(Edit1, key);
        return key == '\0';
    }
    return QMainWindow::eventFilter(watched, event);
}

namespace {
// Shows a box with the text's CR LF breaks as its only line breaks: Qt wraps
// a text wider than half the screen, so the text's label is held at the
// width of its longest line and the box grows to fit it.
QMessageBox::StandardButton ShowBox(QMessageBox::Icon icon, const QString& caption,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    QWidget* owner) {
    QMessageBox box(icon, caption, QString(text).replace("\r\n", "\n"), buttons, owner);
    // Polishing applies the style's font first, so the size hint below is measured with the font
    // the box will show.
    box.ensurePolished();
    // QMessageBox gives no access to its text label, so it is recognised by its text.
    for (QLabel* label : box.findChildren<QLabel*>())
        if (label->text() == box.text())
            label->setMinimumWidth(label->sizeHint().width());
    return QMessageBox::StandardButton(box.exec());
}
} // namespace

// Escape or closing the box counts as Cancel and gives false. The box runs its own event loop, so
// other events still arrive before this returns.
bool TForm1::AskQuestion(const QString& text, const QString& caption) {
    return ShowBox(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                   this) == QMessageBox::Ok;
}

void TForm1::ShowInformation(const QString& text, const QString& caption) {
    ShowBox(QMessageBox::Information, caption, text, QMessageBox::Ok, this);
}

void TForm1::ResetHistory() {
    Function_Undo_MItem->setEnabled(false);
    Function_Redo_MItem->setEnabled(false);
    MirrorHistory();
}

// One snapshot serves both undo and redo, and the enabled item tells which way it leads. Each save
// overwrites the last, so the history is one step deep: SaveUndo followed by SaveRedo leaves only
// the redo record.
void TForm1::SaveUndo(const AppData& record) {
    UndoSnapshot->CopyFrom(record);
    Function_Undo_MItem->setEnabled(true);
    Function_Redo_MItem->setEnabled(false);
    MirrorHistory();
}

void TForm1::SaveRedo(const AppData& record) {
    UndoSnapshot->CopyFrom(record);
    Function_Undo_MItem->setEnabled(false);
    Function_Redo_MItem->setEnabled(true);
    MirrorHistory();
}

// Copies the enabled state of every paired item, not just undo and redo. Enabling a main item
// alone leaves its twin stale until this runs.
void TForm1::MirrorHistory() {
    for (const MenuTwin& twin : MenuTwins)
        twin.Popup->setEnabled(twin.Main->isEnabled());
}
