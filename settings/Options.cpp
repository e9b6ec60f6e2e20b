// Bringing the window in line with the options record.
#include "model/Notations.h"
#include "ui/TForm1.h"
#include "ui/TPaintBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace {
void ShiftBy(QWidget* control, int topChange, int heightChange) {
    const QRect g = control->geometry();
    control->setGeometry(g.left(), g.top() + topChange, g.width(), g.height() + heightChange);
}
} // namespace

// Compares the window's present state, not the previous record, with the new options, so applying
// the same record twice does not move the boxes or add the names a second time.
void TForm1::ApplyOptions(AppSystemOptions options) {
    Options = options;
    bool changed = false;
    if (PaintBox5->isHidden() == Options.Graph) {
        const int s = Options.Graph ? -1 : 1;
        // Switching off exactly undoes switching on, because d comes from PaintBox5's height,
        // which does not change here. With a height of 90, d is 30: switching on takes 120 off
        // PaintBox2's height and 30 off PaintBox3's and PaintBox4's, then moves PaintBox3 up by 60
        // and PaintBox4 up by 30.
        const int d = PaintBox5->height() / 3;
        ShiftBy(PaintBox2, 0, 4 * d * s);
        ShiftBy(PaintBox3, 0, d * s);
        ShiftBy(PaintBox4, 0, d * s);
        ShiftBy(PaintBox3, 2 * d * s, 0);
        ShiftBy(PaintBox4, d * s, 0);
        PaintBox5->setVisible(Options.Graph);
        changed = true;
    }
    if ((ComboBox1->count() > BaseNotationCount) != Options.BGR) {
        // Read before the list changes, since removing the current entry makes the combo box
        // choose another; an index beyond the shortened list falls back to 0.
        const int selected = ComboBox1->currentIndex();
        if (Options.BGR) {
            for (std::string_view name : BgrNotationNames)
                ComboBox1->addItem(QString::fromLatin1(name.data(), int(name.size())));
        } else {
            while (ComboBox1->count() > BaseNotationCount)
                ComboBox1->removeItem(ComboBox1->count() - 1);
        }
        ComboBox1->setCurrentIndex(selected < ComboBox1->count() ? selected : 0);
        changed = true;
    }
    SetTopmost(Options.Topmost);
    // One entry is tested for the whole group, so the entries below must change together; the
    // popup's two show exactly when the bar's two do not.
    if (Function_MItem->menuAction()->isVisible() != Options.MenuBar) {
        Function_MItem->menuAction()->setVisible(Options.MenuBar);
        Help_MItem->menuAction()->setVisible(Options.MenuBar);
        Popup_N3_MItem->setVisible(!Options.MenuBar);
        Popup_Help_MItem->menuAction()->setVisible(!Options.MenuBar);
        // An empty bar takes no room; the client area keeps its size.
        MainMenu1->setVisible(Options.MenuBar);
    }
    MainMenu1Images.SetImages(Options.MenuIcons ? &ImageList1 : nullptr);
    PopupMenu1Images.SetImages(MainMenu1Images.Images());
    RepaintViewer();
    if (changed)
        RefreshColour();
    // setChecked does not emit clicked, so updating the box here does not pass for a user's click.
    CheckBox1->setChecked(Options.Sync);
    // Position i shows field i + 1, up to field 8; field 0 has no menu item. The popup list below
    // and OptionIndexOfItem need this same order.
    QAction* const mainItems[] = {
        Function_Options_Zoom_MItem,    Function_Options_Snap_MItem,
        Function_Options_Graph_MItem,   Function_Options_BGR_MItem,
        Function_Options_Topmost_MItem, Function_Options_MenuBar_MItem,
        Function_Options_MenuIcons_MItem, Function_Options_Confirm_MItem};
    QAction* const popupItems[] = {
        Popup_Options_Zoom_MItem,    Popup_Options_Snap_MItem,
        Popup_Options_Graph_MItem,   Popup_Options_BGR_MItem,
        Popup_Options_Topmost_MItem, Popup_Options_MenuBar_MItem,
        Popup_Options_MenuIcons_MItem, Popup_Options_Confirm_MItem};
    for (int i = 0; i < 8; ++i)
        mainItems[i]->setChecked(Options.Field(i + 1));
    for (int i = 0; i < 8; ++i)
        popupItems[i]->setChecked(mainItems[i]->isChecked());
}

void TForm1::CheckBox1Click(QObject*) {
    AppSystemOptions copy = Options;
    copy.Sync = CheckBox1->isChecked();
    ApplyOptions(copy);
}

// The inverse of the pairing in ApplyOptions: 1 to 8 for the main menu's items, -1 for any other
// object, popup items included.
int TForm1::OptionIndexOfItem(const QObject* item) const {
    const QAction* const items[] = {
        Function_Options_Zoom_MItem,    Function_Options_Snap_MItem,
        Function_Options_Graph_MItem,   Function_Options_BGR_MItem,
        Function_Options_Topmost_MItem, Function_Options_MenuBar_MItem,
        Function_Options_MenuIcons_MItem, Function_Options_Confirm_MItem};
    for (int i = 0; i < 8; ++i)
        if (item == items[i])
            return i + 1;
    return -1;
}

// index must be a valid field number, which the -1 from OptionIndexOfItem is not.
void TForm1::ToggleOption(int index) {
    AppSystemOptions copy = Options;
    copy.Field(index) = !copy.Field(index);
    ApplyOptions(copy);
}

void TForm1::RestoreDefaultOptions() {
    if (AskQuestion("Applying default settings.\r\n\r\nSure?", "Default"))
        ApplyOptions(AppSystemOptions());
}
