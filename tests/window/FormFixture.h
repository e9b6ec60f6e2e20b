#pragma once
#include "ui/TGui.h"
#include "screen/FakeScreenSource.h"
#include "ui/TForm1.h"

#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class QWidget;

// A desktop whose every pixel differs from its neighbours, so a capture
// shows where it was taken: red = x, green = y, blue = (x + y) / 2, wrapped.
Image PatternDesktop(int width = 640, int height = 480);
TColor PatternColour(int x, int y);

// The colour of one pixel of a widget as drawn now (its paint handler runs).
TColor WidgetPixel(QWidget* widget, int x, int y);

// Runs `action` once the next modal window (a message box or a dialog)
// opens, from inside its event loop: no timing is involved.
void OnNextModal(std::function<void(QWidget* modal)> action);
// Presses the given button of the next message box, and records its text.
void AnswerNextMessageBox(QMessageBox::StandardButton button, QString* text = nullptr,
                          QString* caption = nullptr);

// A shown main window over a fake screen, with its settings file in a
// temporary folder of its own.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Rebuilds the window (running the destructor, so settings are saved).
    void RecreateForm();
    QString SettingsFile() const;

    // Pointer helpers: the fake screen's pointer is what the drag reads.
    void MovePointerTo(int x, int y);
    void Press(QWidget* viewer, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {});
    void Move(QWidget* viewer, int screenX, int screenY, Qt::KeyboardModifiers modifiers = {});
    void Release(QWidget* viewer, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = {});
    void DoubleClick(QWidget* viewer);
    // Runs the window's paint pass that changes are waiting for, as the end
    // of the display frame would.
    void PaintPending() { form->Painting.PaintHeld(); }
    // Keys go through the window, as the platform delivers them.
    void KeyDown(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false);
    void KeyUp(Qt::Key key, Qt::KeyboardModifiers modifiers = {});

    QTemporaryDir folder;
    FakeScreenSource* screen = nullptr;
    std::unique_ptr<TForm1> form;

private:
    void CreateForm();
    QString savedSettingsPath;
};
