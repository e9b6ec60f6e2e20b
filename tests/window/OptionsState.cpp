/*
 * Turns the visible state of a TForm1 into text so that tests can compare whole windows. StateOf
 * reads the options record, widgets, actions and native window, passes them through small
 * formatting helpers and stores one string per named facet. DifferingFacets then compares two such
 * maps and returns the names that changed. Separately, ModalWatch polls for modal windows from a
 * timer, counting and closing what it finds. StateOf needs a form whose native window already
 * exists, because it dereferences windowHandle().
 */
#include "OptionsState.h"
#include "settings/SettingsCodec.h"
#include "ui/TPaintBox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>

#include <sstream>

namespace {
// Position first, then size: QRect(120, 8, 105, 73) becomes "120,8 105x73".
std::string Text(const QRect& r) {
    std::ostringstream out;
    out << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
    return out.str();
}

std::string Text(const QSize& s) {
    return std::to_string(s.width()) + 'x' + std::to_string(s.height());
}

std::string Shown(bool shown) {
    return shown ? "shown" : "hidden";
}

// One digit per action in list order, so the string can only be compared with one built in the
// same order, as CheckMarksFor does with fields 1 to 8.
std::string Checks(std::initializer_list<const QAction*> items) {
    std::string marks;
    for (const QAction* item : items)
        marks += item->isChecked() ? '1' : '0';
    return marks;
}

std::string Icons(std::initializer_list<const QAction*> items) {
    std::string icons;
    for (const QAction* item : items)
        icons += item->icon().isNull() ? '-' : 'I';
    return icons;
}

// Count, selection and item texts share one facet, so a list that grows, loses its selection
// (index -1) or renames an entry shows as a single difference.
std::string Notations(const QComboBox* list) {
    std::string text = std::to_string(list->count()) + " entries, entry " +
                       std::to_string(list->currentIndex()) + " selected:";
    for (int i = 0; i < list->count(); ++i)
        text += " [" + list->itemText(i).toStdString() + ']';
    return text;
}

// The widget's flag and the native window's flag are separate copies; printing both exposes a
// change that reached only one of them.
std::string Topmost(const TForm1& form) {
    return std::string("widget ") +
           (form.windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? "on" : "off") + ", native " +
           (form.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint) ? "on" : "off");
}
} // namespace

// Each call writes the same set of keys, which is what lets DifferingFacets compare two results
// completely.
WindowState StateOf(const TForm1& f) {
    WindowState state;
    state["options"] = OptionsText(f.Options);
    state["sync box"] = f.CheckBox1->isChecked() ? "checked" : "clear";
    state["main check marks"] =
        Checks({f.Function_Options_Zoom_MItem, f.Function_Options_Snap_MItem,
                f.Function_Options_Graph_MItem, f.Function_Options_BGR_MItem,
                f.Function_Options_Topmost_MItem, f.Function_Options_MenuBar_MItem,
                f.Function_Options_MenuIcons_MItem, f.Function_Options_Confirm_MItem});
    state["context check marks"] = Checks(
        {f.Popup_Options_Zoom_MItem, f.Popup_Options_Snap_MItem, f.Popup_Options_Graph_MItem,
         f.Popup_Options_BGR_MItem, f.Popup_Options_Topmost_MItem, f.Popup_Options_MenuBar_MItem,
         f.Popup_Options_MenuIcons_MItem, f.Popup_Options_Confirm_MItem});
    // isHidden() tells whether PaintBox5 itself was hidden, whatever the state of its parents.
    state["viewers"] = "PaintBox2 " + Text(f.PaintBox2->geometry()) + ", PaintBox3 " +
                       Text(f.PaintBox3->geometry()) + ", PaintBox4 " +
                       Text(f.PaintBox4->geometry()) + ", PaintBox5 " +
                       Text(f.PaintBox5->geometry()) + ' ' + Shown(!f.PaintBox5->isHidden());
    state["notations"] = Notations(f.ComboBox1);
    state["colour text"] = f.Edit1->text().toStdString();
    state["topmost"] = Topmost(f);
    state["menu bar"] = "bar " + Shown(f.MainMenu1->isVisible()) + ", Function " +
                        Shown(f.Function_MItem->menuAction()->isVisible()) + ", Help " +
                        Shown(f.Help_MItem->menuAction()->isVisible()) + "; context separator " +
                        Shown(f.Popup_N3_MItem->isVisible()) + ", context Help " +
                        Shown(f.Popup_Help_MItem->menuAction()->isVisible());
    state["client size"] = Text(f.centralWidget()->size());
    state["window size"] = Text(f.size());
    state["position"] = std::to_string(f.pos().x()) + ',' + std::to_string(f.pos().y());
    // The QWindow's address and id are part of the text, so an operation that recreates the native
    // window counts as a change even if the new one looks the same.
    state["window"] = Shown(f.isVisible()) + ", native window " +
                      std::to_string(quintptr(f.windowHandle())) + " id " +
                      std::to_string(f.windowHandle()->winId());
    state["main icons"] = Icons({f.Function_Undo_MItem, f.Function_Random_MItem,
                                 f.Function_Options_MItem->menuAction(), f.Function_Exit_MItem,
                                 f.Help_Help_MItem, f.Help_About_MItem});
    state["context icons"] =
        Icons({f.Popup_Undo_MItem, f.Popup_Random_MItem, f.Popup_Options_MItem->menuAction(),
               f.Popup_Help_Help_MItem, f.Popup_Help_About_MItem});
    state["colours"] = std::to_string(f.Current->GetColour(0)) + ',' +
                       std::to_string(f.Current->GetColour(1)) + ',' +
                       std::to_string(f.Current->GetColour(2)) + " active " +
                       std::to_string(f.Current->GetActive());
    state["history"] = std::string("undo ") + (f.Function_Undo_MItem->isEnabled() ? "on" : "off") +
                       ", redo " + (f.Function_Redo_MItem->isEnabled() ? "on" : "off");
    return state;
}

// Walks the facets of `a`: one that is missing from `b` counts as differing, while one found only
// in `b` is not reported.
std::set<std::string> DifferingFacets(const WindowState& a, const WindowState& b) {
    std::set<std::string> names;
    for (const auto& [facet, text] : a) {
        const auto other = b.find(facet);
        if (other == b.end() || other->second != text)
            names.insert(facet);
    }
    return names;
}

std::string OptionsText(const AppSystemOptions& options) {
    return EncodeOptions(options);
}

ModalWatch::ModalWatch() : timer_(new QTimer) {
    // Polled from whichever event loop runs, a modal one included.
    timer_->setInterval(0);
    // The lambda holds `this`, so the connection must not outlive the watch; it ends when the
    // timer is deleted.
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Counted before closing and once per tick, so a window that refuses to close is
            // counted again on the next one.
            ++seen_;
            modal->close();
        }
    });
    timer_->start();
}

// The timer has no parent, so the watch owns it and deletes it here.
ModalWatch::~ModalWatch() {
    delete timer_;
}
