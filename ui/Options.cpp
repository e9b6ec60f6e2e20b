// Bringing the window in line with the options record.
#include "model/Notations.h"
#include "ui/QtConversions.h"
#include "ui/TForm1.h"
#include "ui/TPaintBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>

#include <array>

namespace {
constexpr int OptionItemCount = AppSystemOptions::FieldCount - 1;
using OptionItems = std::array<QAction*, OptionItemCount>;

// The entries of fields 1 to 8 (Sync has none), in field order.
OptionItems MainOptionItems(const TForm1& form) {
    return {form.Function_Options_Zoom_MItem,      form.Function_Options_Snap_MItem,
            form.Function_Options_Graph_MItem,     form.Function_Options_BGR_MItem,
            form.Function_Options_Topmost_MItem,   form.Function_Options_MenuBar_MItem,
            form.Function_Options_MenuIcons_MItem, form.Function_Options_Confirm_MItem};
}

void Shift(QWidget* control, int topChange, int heightChange) {
    const QRect g = control->geometry();
    control->setGeometry(g.left(), g.top() + topChange, g.width(), g.height() + heightChange);
}

// Shows or hides the graph under the colour viewer, which gives up or takes
// back the graph's room; the amounts are the same both ways, so the viewers
// return exactly to where they were. True when anything changed.
bool ShowGraph(TForm1& form, bool graph) {
    if (form.PaintBox5->isHidden() != graph)
        return false;
    const int s = graph ? -1 : 1;
    const int d = form.PaintBox5->height() / 3;
    Shift(form.PaintBox2, 0, 4 * d * s);
    Shift(form.PaintBox3, 0, d * s);
    Shift(form.PaintBox4, 0, d * s);
    Shift(form.PaintBox3, 2 * d * s, 0);
    Shift(form.PaintBox4, d * s, 0);
    form.PaintBox5->setVisible(graph);
    return true;
}

// Appends or removes the BGR notations, keeping the selected entry while it
// still exists. True when anything changed.
bool ShowBgrNotations(QComboBox* list, bool bgr) {
    if ((list->count() > BaseNotationCount) == bgr)
        return false;
    const int selected = list->currentIndex();
    if (bgr) {
        for (std::string_view name : BgrNotationNames)
            list->addItem(TextOf(name));
    } else {
        while (list->count() > BaseNotationCount)
            list->removeItem(list->count() - 1);
    }
    list->setCurrentIndex(selected < list->count() ? selected : 0);
    return true;
}

// Without the bar the Help entries move into the context menu. The bar itself
// is hidden too, as an empty bar would still take its height; the client area
// is of fixed size, so the window's height follows the bar at once.
void ShowMenuBar(TForm1& form, bool menuBar) {
    if (form.Function_MItem->menuAction()->isVisible() == menuBar)
        return;
    form.Function_MItem->menuAction()->setVisible(menuBar);
    form.Help_MItem->menuAction()->setVisible(menuBar);
    form.Popup_N3_MItem->setVisible(!menuBar);
    form.Popup_Help_MItem->menuAction()->setVisible(!menuBar);
    form.MainMenu1->setVisible(menuBar);
    form.layout()->activate();
}

void SetCheckMarks(const TForm1& form, const AppSystemOptions& options) {
    const OptionItems mainItems = MainOptionItems(form);
    for (int i = 0; i < OptionItemCount; ++i)
        mainItems[std::size_t(i)]->setChecked(options.Field(i + 1));
    for (const TForm1::MenuTwin& twin : form.MenuTwins)
        if (twin.Main->isCheckable())
            twin.Popup->setChecked(twin.Main->isChecked());
}
} // namespace

void TForm1::ApplyOptions(AppSystemOptions options) {
    Options = options;
    bool changed = ShowGraph(*this, Options.Graph);
    changed = ShowBgrNotations(ComboBox1, Options.BGR) || changed;
    SetTopmost(Options.Topmost);
    ShowMenuBar(*this, Options.MenuBar);
    MainMenu1Images.SetImages(Options.MenuIcons ? &ImageList1 : nullptr);
    PopupMenu1Images.SetImages(MainMenu1Images.Images());
    RepaintViewer();
    if (changed)
        RefreshColour();
    // Setting the box raises no click, so no nested apply follows; the one
    // that would has nothing left to change.
    CheckBox1->setChecked(Options.Sync);
    SetCheckMarks(*this, Options);
}

void TForm1::CheckBox1Click(QObject*) {
    AppSystemOptions copy = Options;
    copy.Sync = CheckBox1->isChecked();
    ApplyOptions(copy);
}

int TForm1::OptionIndexOfItem(const QObject* item) const {
    const OptionItems items = MainOptionItems(*this);
    for (int i = 0; i < OptionItemCount; ++i)
        if (item == items[std::size_t(i)])
            return i + 1;
    return -1;
}

void TForm1::ToggleOption(int index) {
    AppSystemOptions copy = Options;
    copy.Field(index) = !copy.Field(index);
    ApplyOptions(copy);
}

void TForm1::RestoreDefaultOptions() {
    if (AskQuestion("Applying default settings.\r\n\r\nSure?", "Default"))
        ApplyOptions(AppSystemOptions());
}
