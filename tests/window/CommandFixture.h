#pragma once
#include "FormFixture.h"
#include "ui/TPaintBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <array>
#include <functional>

// The history as both menus show it.
struct HistoryState {
    bool undo = false;
    bool redo = false;
    bool operator==(const HistoryState& o) const { return undo == o.undo && redo == o.redo; }
};

inline std::ostream& operator<<(std::ostream& out, const HistoryState& h) {
    return out << "{undo " << h.undo << ", redo " << h.redo << "}";
}

class CommandTest : public FormTest {
  protected:
    // The main menu's state; the context menu must agree with it.
    HistoryState History() const {
        EXPECT_EQ(form->Popup_Undo_MItem->isEnabled(), form->Function_Undo_MItem->isEnabled());
        EXPECT_EQ(form->Popup_Redo_MItem->isEnabled(), form->Function_Redo_MItem->isEnabled());
        return {form->Function_Undo_MItem->isEnabled(), form->Function_Redo_MItem->isEnabled()};
    }

    std::array<TColor, 3> Colours() const {
        return {form->Current->GetColour(0), form->Current->GetColour(1),
                form->Current->GetColour(2)};
    }

    void SetOptions(const std::function<void(AppSystemOptions&)>& change) {
        AppSystemOptions options = form->Options;
        change(options);
        form->ApplyOptions(options);
    }

    // Types into the colour text as the user does, replacing what it holds.
    void Type(const QString& text) {
        form->Edit1->setFocus();
        form->Edit1->selectAll();
        QTest::keyClick(form->Edit1, Qt::Key_Backspace);
        QTest::keyClicks(form->Edit1, text);
    }

    // A notation chosen by the user in the list, from the keyboard.
    void ChooseNotationBelow() { QTest::keyClick(form->ComboBox1, Qt::Key_Down); }

    static QByteArray ClipboardBytes() {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? data->data("text/plain") : QByteArray();
    }
    static void ClearClipboard() { QGuiApplication::clipboard()->clear(); }

    // Starts a colour drag on the slot 1 area and samples at (x, y).
    void DragSlot1To(int x, int y) {
        SetOptions([](AppSystemOptions& o) { o.Snap = false; });
        Press(form->PaintBox3);
        Move(form->PaintBox3, x, y);
    }
};
