// What assistive technology reads about the window's controls.
#include "CommandFixture.h"

#include <QAccessible>
#include <QCheckBox>

#include <vector>

namespace {
struct Described {
    QString name;
    QAccessible::Role role = QAccessible::NoRole;
    QString value;
    // EXPECT_EQ compares through this, so a wrong role fails a row even where name and value
    // match.
    bool operator==(const Described& o) const {
        return name == o.name && role == o.role && value == o.value;
    }
};

// GoogleTest finds this by its name and prints a readable value on failure. The stream keeps its
// number base, so std::dec puts it back after the role.
void PrintTo(const Described& d, std::ostream* out) {
    *out << "{\"" << d.name.toStdString() << "\", role 0x" << std::hex << int(d.role) << std::dec
         << ", \"" << d.value.toStdString() << "\"}";
}

// The name a screen reader speaks: a label's text where a label names the
// control (on Linux, Qt names combo boxes only that way), else its own name.
QString SpokenName(QAccessibleInterface* element) {
    // Each relation is a pair of the related element and the relation's kind, so first().first is
    // the first label's own interface.
    const auto labels = element->relations(QAccessible::Label);
    return labels.isEmpty() ? element->text(QAccessible::Name)
                            : labels.first().first->text(QAccessible::Name);
}

Described Describe(QWidget* control) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(control);
    // A control without an interface yields a value that matches no expected row, so the test
    // reports a failed comparison instead of using a null pointer.
    if (!element)
        return {"(no interface)", QAccessible::NoRole, {}};
    return {SpokenName(element), element->role(), element->text(QAccessible::Value)};
}
} // namespace

class AccessibilityTest : public CommandTest {
  protected:
    // Slot order is 0, 1, 2, which the expected vectors below must keep.
    std::vector<QString> SlotValues() {
        return {Describe(form->PaintBox2).value, Describe(form->PaintBox3).value,
                Describe(form->PaintBox4).value};
    }
};

TEST_F(AccessibilityTest, EveryControlHasANameARoleAndItsValue) {
    struct Row {
        QWidget* control;
        Described described;
    };
    // These are the starting colours. Slot 2 is active at first, so the graph and the colour text
    // both show its red. The check box and the buttons have a name and a role but an empty value.
    const Row rows[] = {
        {form->PaintBox1, {"Zoom viewer", QAccessible::Graphic, ""}},
        {form->PaintBox2, {"Slot 0", QAccessible::Graphic, "255, 255, 255"}},
        {form->PaintBox3, {"Slot 1", QAccessible::Graphic, "255, 255, 0"}},
        {form->PaintBox4, {"Slot 2", QAccessible::Graphic, "255, 0, 0"}},
        {form->PaintBox5, {"RGB graph", QAccessible::Chart, "Red 255, green 0, blue 0"}},
        {form->CheckBox1, {"Sync", QAccessible::CheckBox, ""}},
        {form->ComboBox1, {"Notation", QAccessible::ComboBox, "RGB (n, n, n)"}},
        {form->Edit1, {"Colour", QAccessible::EditableText, "255, 0, 0"}},
        {form->Button2, {"Copy All to Clipboard", QAccessible::Button, ""}},
        {form->Button1, {"Copy to Clipboard", QAccessible::Button, ""}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Describe(row.control), row.described) << row.described.name.toStdString();
}

TEST_F(AccessibilityTest, ASlotsValueFollowsAPickAndTheNotation) {
    DragSlot1To(100, 50);
    // A drag's values follow at the window's next paint.
    PaintPending();
    // The pattern desktop's pixel (100, 50) is red 100, green 50, blue 75.
    EXPECT_EQ(SlotValues(), (std::vector<QString>{"255, 255, 255", "100, 50, 75", "255, 0, 0"}));
    // The press on slot 1 made it the active slot, so the graph now describes the picked colour.
    EXPECT_EQ(Describe(form->PaintBox5).value, "Red 100, green 50, blue 75");

    // Ending the drag here keeps the pick. The new notation then rewrites the same numbers: 100 is
    // 0x64, 50 is 0x32 and 75 is 0x4B.
    Release(form->PaintBox3);
    ChooseNotationBelow();
    EXPECT_EQ(SlotValues(),
              (std::vector<QString>{"0xFF, 0xFF, 0xFF", "0x64, 0x32, 0x4B", "0xFF, 0x00, 0x00"}));
    EXPECT_EQ(Describe(form->ComboBox1).value, "RGB (0x, 0x, 0x)");
}

TEST_F(AccessibilityTest, ACancelledPickGivesTheOldValueBack) {
    DragSlot1To(100, 50);
    KeyDown(Qt::Key_Escape);
    EXPECT_EQ(SlotValues(), (std::vector<QString>{"255, 255, 255", "255, 255, 0", "255, 0, 0"}));
    // The graph is back on slot 2's red, so the cancel restored the active slot as well as slot
    // 1's yellow.
    EXPECT_EQ(Describe(form->PaintBox5).value, "Red 255, green 0, blue 0");
}

TEST_F(AccessibilityTest, AColourTypedIntoTheTextReachesTheActiveSlotsValue) {
    Type("1, 2, 3");
    // Typing alone sets no colour; Return applies the text to slot 2, the active slot at start.
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_EQ(Describe(form->PaintBox4).value, "1, 2, 3");
    EXPECT_EQ(Describe(form->PaintBox5).value, "Red 1, green 2, blue 3");
}
