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
        {PaintBox1, "Zoom viewer"}, {PaintBox2, "Slot 0"},   {PaintBox3, "Slot 1"},
        {PaintBox4, "Slot 2"},      {PaintBox5, "RGB graph"}, {Edit1, "Colour"},
        {CheckBox1, "Sync"},
    };
    for (const auto& [control, name] : names)
        control->setAccessibleName(name);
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
    const std::pair<TPaintBox*, int> slotViewers[] = {{PaintBox2, 0}, {PaintBox3, 1}, {PaintBox4, 2}};
    for (const auto& [viewer, slot] : slotViewers) {
        QString text;
        FormatColour(Current->GetColour(slot), text);
        SetValue(viewer, text);
    }
    const ColourComponents active = SplitColour(Current->GetActiveColour());
    SetValue(PaintBox5, QStringLiteral("Red %1, green %2, blue %3")
                            .arg(active.red)
                            .arg(active.green)
                            .arg(active.blue));
}
