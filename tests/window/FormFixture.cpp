/*
 * Builds the window under test over a fake screen and drives it with synthetic input. SetUp
 * redirects the settings path before CreateForm builds the form, and TearDown undoes this in
 * reverse. Mouse helpers send Qt events straight to a widget, while the position a drag samples
 * comes from the fake screen's pointer. Modal windows block their caller, so their answers are
 * queued beforehand through OnNextModal.
 */
#include "FormFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>

Image PatternDesktop(int width, int height) {
    Image desktop(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            desktop.SetPixel(x, y, PixelFromColour(PatternColour(x, y)));
    return desktop;
}

TColor PatternColour(int x, int y) {
    // Red is the lowest byte and blue the third. For example, (300, 10) gives red 44, green 10 and
    // blue 155, packed as 0x9B0A2C.
    return TColor(x & 0xFF) | TColor(y & 0xFF) << 8 | TColor(((x + y) / 2) & 0xFF) << 16;
}

TColor WidgetPixel(QWidget* widget, int x, int y) {
    const QImage image = widget->grab().toImage();
    const QRgb rgb = image.pixel(x, y);
    return TColor(qRed(rgb)) | TColor(qGreen(rgb)) << 8 | TColor(qBlue(rgb)) << 16;
}

void OnNextModal(std::function<void(QWidget* modal)> action) {
    // Polls from the event loop of the modal window itself: the callback runs
    // as soon as that loop processes events, whatever the machine's speed.
    auto* poll = new QTimer;
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Stopped before the action, which may run an event loop of its own where another tick
        // would repeat it. Deletion is deferred because this runs inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        action(modal);
    });
    poll->start();
}

void AnswerNextMessageBox(QMessageBox::StandardButton button, QString* text, QString* caption) {
    // Captured by value, since this function returns before the box opens; text and caption must
    // still exist then.
    OnNextModal([=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << "the modal window is no message box";
        if (text)
            *text = box->text();
        if (caption)
            *caption = box->windowTitle();
        box->button(button)->click();
    });
}

void FormTest::SetUp() {
    ASSERT_TRUE(folder.isValid());
    savedSettingsPath = SettingsPath;
    SettingsPath = SettingsFile();
    CreateForm();
}

void FormTest::TearDown() {
    // The destructor saves settings, so it must run while the path still points into the temporary
    // folder.
    form.reset();
    SettingsPath = savedSettingsPath;
}

QString FormTest::SettingsFile() const { return folder.filePath("settings.ini"); }

void FormTest::CreateForm() {
    auto fake = std::make_unique<FakeScreenSource>(PatternDesktop());
    // The form takes ownership, so this pointer is valid only until that form is destroyed.
    screen = fake.get();
    form = std::make_unique<TForm1>(std::move(fake));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

void FormTest::RecreateForm() {
    // Destroyed first, so that its settings are saved before the new window is constructed.
    form.reset();
    CreateForm();
}

void FormTest::MovePointerTo(int x, int y) { screen->SetPointer({x, y}); }

namespace {
void SendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    const QPointF local(2, 2);
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}
} // namespace

void FormTest::Press(QWidget* viewer, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    SendMouse(viewer, QEvent::MouseButtonPress, button, button, modifiers);
}

void FormTest::Move(QWidget* viewer, int screenX, int screenY, Qt::KeyboardModifiers modifiers) {
    // Set before the event, whose handler reads the pointer from the fake screen.
    MovePointerTo(screenX, screenY);
    SendMouse(viewer, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, modifiers);
}

void FormTest::Release(QWidget* viewer, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    SendMouse(viewer, QEvent::MouseButtonRelease, button, Qt::NoButton, modifiers);
}

// As Qt delivers it: press, release, double-click, release.
void FormTest::DoubleClick(QWidget* viewer) {
    Press(viewer);
    Release(viewer);
    SendMouse(viewer, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, {});
    Release(viewer);
}

void FormTest::KeyDown(Qt::Key key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    QTest::simulateEvent(form->windowHandle(), true, key, modifiers, QString(), autoRepeat);
}

void FormTest::KeyUp(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::simulateEvent(form->windowHandle(), false, key, modifiers, QString(), false);
}
