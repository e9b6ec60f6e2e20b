// What assistive technology reads about the window's controls.
#include "ui/TForm1.h"
#include "ui/TPaintBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

// The viewers draw without text, the copy buttons' captions are single
// letters and the colour text has no label, so each gets a name of its own.
// The viewers take no focus: they are read, not operated, from the keyboard.
void TForm1::NameControls() {
    const std::pair<QWidget*, const char*> names[] = {
        {PaintBox1, "Zoom viewer"}, {PaintBox5, "RGB graph"}, {Edit1, "Colour"}, {CheckBox1, "Sync"},
    };
    for (const auto& [control, name] : names)
        control->setAccessibleName(name);
    const auto viewers = SlotViewers();
    for (std::size_t slot = 0; slot < viewers.size(); ++slot)
        viewers[slot]->setAccessibleName(QStringLiteral("Slot %1").arg(slot));
    for (QPushButton* button : {Button1, Button2})
        button->setAccessibleName(button->toolTip());
    // On Linux Qt names a combo box by the label whose buddy it is, not by
    // its accessible name; the label is not shown, the list explains itself.
    auto* notationLabel = new QLabel("Notation", ComboBox1->parentWidget());
    notationLabel->setBuddy(ComboBox1);
    notationLabel->hide();
    PaintBox5->AccessibleRole = QAccessible::Chart;
}

namespace {
// Only a real change is announced.
void SetValue(TPaintBox* viewer, const QString& value) {
    if (viewer->accessibleDescription() != value)
        viewer->setAccessibleDescription(value);
}
} // namespace

void TForm1::DescribeColours() {
    const auto viewers = SlotViewers();
    for (std::size_t slot = 0; slot < viewers.size(); ++slot) {
        QString text;
        FormatColour(Current->GetColour(int(slot)), text);
        SetValue(viewers[slot], text);
    }
    const ColourComponents active = SplitColour(Current->GetActiveColour());
    SetValue(PaintBox5, QStringLiteral("Red %1, green %2, blue %3")
                            .arg(active.red)
                            .arg(active.green)
                            .arg(active.blue));
}
