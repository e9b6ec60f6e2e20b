/*
 * Checks the form's geometry, stacking, captions, focus order and accelerators, and then which
 * control takes a mouse press at a given point. The expected rectangles stand in kPlaces, once for
 * the hidden graph and once for the shown one, and are matched by index with the controls from
 * ControlsInCreationOrder. LayoutTest switches between the two layouts through ApplyOptions.
 * PressTest builds on it, sending presses through the native window so that Qt's own hit testing
 * picks the receiver, and then reads the colour slots to see what the press did.
 */
#include "FormFixture.h"
#include "ui/TPaintBox.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <optional>
#include <vector>

namespace {

// A control's rectangle relative to the client area in both layouts. ExpectPlaces gets a pointer
// to one of the two QRect members, so one loop serves both.
struct ControlPlace {
    const char* name;
    QRect design;    // graph hidden
    QRect withGraph; // the default options: graph shown
};

// In creation order, which is also the stacking order (later lies above).
const ControlPlace kPlaces[] = {
    {"PaintBox2", {120, 8, 105, 105}, {120, 8, 105, 73}},
    {"PaintBox5", {120, 88, 105, 25}, {120, 88, 105, 25}},
    {"PaintBox1", {8, 8, 105, 73}, {8, 8, 105, 73}},
    {"PaintBox3", {152, 40, 65, 57}, {152, 24, 65, 49}},
    {"PaintBox4", {128, 24, 65, 57}, {128, 16, 65, 49}},
    {"Button2", {192, 120, 33, 25}, {192, 120, 33, 25}},
    {"CheckBox1", {8, 88, 105, 25}, {8, 88, 105, 25}},
    {"ComboBox1", {8, 120, 177, 25}, {8, 120, 177, 25}},
    {"Edit1", {8, 152, 177, 25}, {8, 152, 177, 25}},
    {"Button1", {192, 152, 33, 25}, {192, 152, 33, 25}},
};

// A hidden label whose buddy is a control, there for assistive technology.
bool IsNamingLabel(const QWidget* widget) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    // isHidden is true for a widget hidden in its own right, whatever the state of its parents, so
    // a visible label with a buddy still counts as a control.
    return label && label->buddy() && label->isHidden();
}

// The order must match kPlaces entry by entry: ExpectPlaces and ControlNamed pair the two by
// index, and the stacking test compares against this list directly.
std::vector<QWidget*> ControlsInCreationOrder(const TForm1& f) {
    return {f.PaintBox2, f.PaintBox5, f.PaintBox1, f.PaintBox3, f.PaintBox4,
            f.Button2,   f.CheckBox1, f.ComboBox1, f.Edit1,     f.Button1};
}

class LayoutTest : public FormTest {
  protected:
    void ShowGraph(bool on) {
        AppSystemOptions options = form->Options;
        options.Graph = on;
        form->ApplyOptions(options);
    }

    void ExpectPlaces(QRect ControlPlace::*place) {
        const std::vector<QWidget*> controls = ControlsInCreationOrder(*form);
        for (std::size_t i = 0; i < controls.size(); ++i)
            EXPECT_EQ(controls[i]->geometry(), kPlaces[i].*place) << kPlaces[i].name;
    }
};

TEST_F(LayoutTest, ClientAreaIs233By185UnderTheMenuBar) {
    EXPECT_EQ(form->centralWidget()->size(), QSize(233, 185));
    EXPECT_EQ(form->centralWidget()->pos(), QPoint(0, form->menuBar()->height()));
    EXPECT_GT(form->menuBar()->height(), 0);
    // The menu bar's height depends on font and style, so it is added to the fixed 185 and not
    // written as a number.
    EXPECT_EQ(form->size(), QSize(233, 185 + form->menuBar()->height()));
}

TEST_F(LayoutTest, WithTheDefaultOptionsTheGraphLayoutIsInForce) {
    ExpectPlaces(&ControlPlace::withGraph);
    EXPECT_TRUE(form->PaintBox5->isVisible());
}

TEST_F(LayoutTest, HidingTheGraphGivesTheDesignLayout) {
    ShowGraph(false);
    ExpectPlaces(&ControlPlace::design);
    EXPECT_FALSE(form->PaintBox5->isVisible());
    EXPECT_EQ(form->centralWidget()->size(), QSize(233, 185));
}

TEST_F(LayoutTest, ShowingTheGraphAgainReturnsEveryValueExactly) {
    ShowGraph(false);
    ShowGraph(true);
    ExpectPlaces(&ControlPlace::withGraph);
    // Showing a graph that is already shown must change nothing. A layout that shrank the current
    // sizes would take PaintBox2 from 73 to 41 high here, as 105 to 73 is a step of 32.
    ShowGraph(true);
    ExpectPlaces(&ControlPlace::withGraph);
}

TEST_F(LayoutTest, ControlsStackInCreationOrderOnTheClientArea) {
    std::vector<QWidget*> children;
    // A label that only names a control for assistive technology is none.
    for (QObject* child : form->centralWidget()->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !IsNamingLabel(widget))
            children.push_back(widget);
    EXPECT_EQ(children, ControlsInCreationOrder(*form));
}

TEST_F(LayoutTest, WindowHasAFixedSizeAndNoMaximiseButton) {
    // Equal minimum and maximum sizes are what make a Qt window fixed.
    EXPECT_EQ(form->minimumSize(), form->size());
    EXPECT_EQ(form->maximumSize(), form->size());
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
}

TEST_F(LayoutTest, WindowKeepsItsSizeWhenAskedToResize) {
    const QSize before = form->size();
    form->resize(400, 300);
    EXPECT_EQ(form->size(), before);
}

TEST_F(LayoutTest, CaptionsHintsAndTheNotationList) {
    // The ampersand marks the next letter as the Alt accelerator, which
    // UnderlinedLettersActAsAccelerators presses.
    EXPECT_EQ(form->Button2->text(), "&A");
    EXPECT_EQ(form->Button2->toolTip(), "Copy All to Clipboard");
    EXPECT_EQ(form->Button1->text(), "&C");
    EXPECT_EQ(form->Button1->toolTip(), "Copy to Clipboard");
    EXPECT_EQ(form->CheckBox1->text(), "&Sync");
    for (QWidget* control :
         {static_cast<QWidget*>(form->CheckBox1), static_cast<QWidget*>(form->ComboBox1),
          static_cast<QWidget*>(form->Edit1)})
        EXPECT_TRUE(control->toolTip().isEmpty());
    EXPECT_FALSE(form->ComboBox1->isEditable());
    QStringList items;
    for (int i = 0; i < form->ComboBox1->count(); ++i)
        items << form->ComboBox1->itemText(i);
    EXPECT_EQ(items, QStringList({"RGB (n, n, n)", "RGB (0x, 0x, 0x)", "RGB (n)", "RGB (0x)",
                                  "RGB (bin)", "HTML (UC)", "HTML (LC)"}));
    EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
}

TEST_F(LayoutTest, SyncCheckBoxHasTheFocusAtStart) {
    EXPECT_EQ(QApplication::focusWidget(), form->CheckBox1);
}

TEST_F(LayoutTest, TabWalksCheckBoxListTextCopyAllCopyAndAround) {
    // Starts at the list because the check box already has the focus; the last Tab wraps round to
    // it.
    const std::vector<QWidget*> order = {form->ComboBox1, form->Edit1, form->Button2, form->Button1,
                                         form->CheckBox1};
    for (QWidget* expected : order) {
        QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected);
    }
    // Going back from the check box wraps the other way, to the last control in the order.
    QTest::keyClick(form->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->Button1);
}

// A button's accelerator presses it visibly first and clicks it when Qt's
// animation ends, so the click is awaited.
TEST_F(LayoutTest, UnderlinedLettersActAsAccelerators) {
    // Qt's shortcut map answers for the active window, so keys sent before activation could be
    // lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Options.Sync; }));
    EXPECT_TRUE(form->CheckBox1->isChecked());

    QClipboard* clipboard = QGuiApplication::clipboard();
    // Cleared first, so that text left from earlier cannot satisfy the wait below.
    clipboard->clear();
    QTest::keyClick(form->windowHandle(), Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboard->text() == "255, 0, 0"; }));

    QTest::keyClick(form->windowHandle(), Qt::Key_A, Qt::AltModifier);
    // Copy All writes slots 0 to 2 in order and ends each line with CR LF, the last one included.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return clipboard->text() == "255, 0, 0\r\n255, 255, 0\r\n255, 255, 255\r\n"; }));
}

TEST_F(LayoutTest, ViewersTakeNoFocus) {
    for (QWidget* viewer :
         {form->PaintBox1, form->PaintBox2, form->PaintBox3, form->PaintBox4, form->PaintBox5})
        EXPECT_EQ(viewer->focusPolicy(), Qt::NoFocus);
}

// A press on the client area at `point`: which control takes it, and which
// slot (if any) it selects.
struct PressCase {
    QPoint point;
    const char* receiver; // nullptr: the bare background
    // Empty when the press starts no drag; the slots and the active slot must then stay as they
    // were.
    std::optional<int> slot;
};

QWidget* ControlNamed(const TForm1& f, const char* name) {
    // A null name stands for the bare background, where childAt returns null as well, so the two
    // compare equal.
    if (!name)
        return nullptr;
    const std::vector<QWidget*> controls = ControlsInCreationOrder(f);
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (std::string_view(kPlaces[i].name) == name)
            return controls[i];
    // A misspelt name in a case table would otherwise look like the background, so it is reported
    // as a failure.
    ADD_FAILURE() << "no control " << name;
    return nullptr;
}

class PressTest : public LayoutTest {
  protected:
    // Presses and releases through the window, as the platform delivers
    // them; with Snap on the release samples the pointer's pixel into the
    // pressed slot.
    void Click(QPoint clientPoint) {
        // The native window's coordinates start above the menu bar, while the cases count from the
        // client area.
        const QPoint inWindow = form->centralWidget()->mapTo(form.get(), clientPoint);
        QTest::mousePress(form->windowHandle(), Qt::LeftButton, {}, inWindow);
        QTest::mouseRelease(form->windowHandle(), Qt::LeftButton, {}, inWindow);
    }

    void Check(const std::vector<PressCase>& cases) {
        // Moves on by one pixel per case, so the first case samples x = 301 and the next 302, and
        // a colour left by an earlier case is not mistaken for a new one.
        int pointerX = 300;
        for (const PressCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "press at " << c.point.x() << ", " << c.point.y());
            EXPECT_EQ(form->centralWidget()->childAt(c.point), ControlNamed(*form, c.receiver));

            // Read again for every case, because the slots keep what earlier presses put into
            // them.
            const TColor before[] = {form->Current->GetColour(0), form->Current->GetColour(1),
                                     form->Current->GetColour(2)};
            const int activeBefore = form->Current->GetActive();
            MovePointerTo(++pointerX, 200);
            Click(c.point);
            for (int slot = 0; slot < 3; ++slot) {
                // An empty optional never equals an int, so a case without a slot expects the old
                // colour in all three.
                const TColor expected =
                    slot == c.slot ? PatternColour(pointerX, 200) : before[slot];
                EXPECT_EQ(form->Current->GetColour(slot), expected) << "slot " << slot;
            }
            EXPECT_EQ(form->Current->GetActive(), c.slot.value_or(activeBefore));
        }
    }
};

TEST_F(PressTest, WithTheGraphShownTheTopmostVisibleViewerTakesThePress) {
    // The edges follow from kPlaces. PaintBox4 starts at 128, 16 and is 65 by 49, so its last
    // pixel is 128 + 65 - 1 = 192, 16 + 49 - 1 = 64; PaintBox3 starts at 152, 24 and ends at 216,
    // 72. Where they overlap, PaintBox4 wins because it was created later.
    Check({
        {{160, 30}, "PaintBox4", 2},  // where the slot 1 and slot 2 areas overlap
        {{152, 24}, "PaintBox4", 2},  // the overlap's first pixel
        {{192, 64}, "PaintBox4", 2},  // and its last
        {{140, 20}, "PaintBox4", 2},  // slot 2 area alone
        {{193, 64}, "PaintBox3", 1},  // right of the slot 2 area
        {{192, 65}, "PaintBox3", 1},  // below it
        {{216, 72}, "PaintBox3", 1},  // slot 1 area's last pixel
        {{217, 72}, "PaintBox2", 0},  // colour viewer outside both areas
        {{125, 75}, "PaintBox2", 0},  // colour viewer's lower edge, shortened
        {{130, 85}, nullptr, {}},     // the gap between colour viewer and graph
        {{130, 95}, "PaintBox5", {}}, // the graph takes presses but starts no drag
        {{20, 20}, "PaintBox1", {}},  // zoom viewer
        {{115, 50}, nullptr, {}},     // background between the viewers
    });
}

TEST_F(PressTest, WithTheGraphHiddenTheDesignAreasTakeThePress) {
    ShowGraph(false);
    // With the design heights PaintBox4 ends at 192, 80, PaintBox3 at 216, 96 and PaintBox2 at
    // 224, 112. A hidden widget takes no press, so 130, 95 now falls through to PaintBox2.
    Check({
        {{160, 50}, "PaintBox4", 2},
        {{152, 40}, "PaintBox4", 2},
        {{192, 80}, "PaintBox4", 2},
        {{140, 30}, "PaintBox4", 2},
        {{193, 80}, "PaintBox3", 1},
        {{192, 81}, "PaintBox3", 1},
        {{216, 96}, "PaintBox3", 1},
        {{217, 96}, "PaintBox2", 0},
        {{130, 95}, "PaintBox2", 0}, // where the hidden graph would be
        {{224, 112}, "PaintBox2", 0},
        {{20, 20}, "PaintBox1", {}},
    });
}

} // namespace
