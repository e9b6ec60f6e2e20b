// The window's controls and menus, built in their design order.
#include "model/Notations.h"
#include "ui/ModalGuard.h"
#include "ui/QtConversions.h"
#include "ui/TForm1.h"
#include "ui/TPaintBox.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {
// The client area leaves 8 pixels beyond the outermost controls: PaintBox2 ends at 120 + 105 = 225
// and 225 + 8 = 233, while Edit1 ends at 152 + 25 = 177 and 177 + 8 = 185. Moving either control
// means changing these too.
constexpr int kClientWidth = 233;
constexpr int kClientHeight = 185;

QAction* AddItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut = {}) {
    QAction* item = menu->addAction(caption);
    item->setShortcut(shortcut);
    return item;
}

QAction* AddCheckItem(QMenu* menu, const QString& caption) {
    QAction* item = menu->addAction(caption);
    item->setCheckable(true);
    return item;
}

// Hands back the same pointer with its own type, so a control can be made, placed and stored in
// one statement. Coordinates are relative to the parent, and no layout adjusts them later.
template <typename Control> Control* Place(Control* control, int left, int top, int width, int height) {
    control->setGeometry(left, top, width, height);
    return control;
}
} // namespace

void TForm1::BuildControls() {
    auto* client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    // Creation order is also stacking order, since Qt puts a later sibling above an earlier one.
    // PaintBox3, PaintBox4 and PaintBox5 lie inside PaintBox2 and must follow it to receive the
    // mouse. PaintBox3 and PaintBox4 share x 152 to 193 and y 40 to 81, where PaintBox4, made
    // last, wins.
    PaintBox2 = Place(new TPaintBox(client), 120, 8, 105, 105);
    PaintBox5 = Place(new TPaintBox(client), 120, 88, 105, 25);
    // An explicit hide outlasts showing the window, so this strip over the bottom 25 rows of
    // PaintBox2 stays away until it is shown by name.
    PaintBox5->hide();
    PaintBox1 = Place(new TPaintBox(client), 8, 8, 105, 73);
    PaintBox3 = Place(new TPaintBox(client), 152, 40, 65, 57);
    PaintBox4 = Place(new TPaintBox(client), 128, 24, 65, 57);
    Button2 = Place(new QPushButton("&A", client), 192, 120, 33, 25);
    Button2->setToolTip("Copy All to Clipboard");
    CheckBox1 = Place(new QCheckBox("&Sync", client), 8, 88, 105, 25);
    ComboBox1 = Place(new QComboBox(client), 8, 120, 177, 25);
    // The position in this list is the notation number: FormatColour and ParseColour pass
    // currentIndex() straight to WriteColour and ReadColour, so the entries must not be sorted or
    // filtered here.
    for (std::string_view name : BaseNotationNames)
        ComboBox1->addItem(TextOf(name));
    ComboBox1->setCurrentIndex(0);
    Edit1 = Place(new QLineEdit("0xFF, 0xFF, 0xFF", client), 8, 152, 177, 25);
    Button1 = Place(new QPushButton("&C", client), 192, 152, 33, 25);
    Button1->setToolTip("Copy to Clipboard");
    // Needs the finished controls: it copies the buttons' tool tips and adds a label to the parent
    // of ComboBox1.
    NameControls();

    for (QPushButton* button : {Button1, Button2})
        button->setAutoDefault(false);
    // Each call places its second control right after its first, so the calls must run along the
    // chain. Without them Button2, created early, would come before CheckBox1.
    setTabOrder(CheckBox1, ComboBox1);
    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, Button2);
    setTabOrder(Button2, Button1);

    ImageList1.Load();
}

// Building the dialog takes as long as a tenth of the start-up and most runs
// never open it.
void TForm1::CreateColorDialog1() {
    // RunColourDialog calls this before every use; from the second call on, the same dialog is
    // reused, and the form owns it as its parent.
    if (ColorDialog1)
        return;
    ColorDialog1 = new QColorDialog(this);
    // Qt's own dialog always shows the custom colours; a native one may not.
    ColorDialog1->setOption(QColorDialog::DontUseNativeDialog);
}

// Must run before BuildPopupMenu, which reads shortcuts, checkability and images from these items,
// and before BindEvents, which connects the items it finds in the menus.
void TForm1::BuildMainMenu() {
    MainMenu1 = menuBar();
    Function_MItem = MainMenu1->addMenu("&Function");
    Function_Undo_MItem = AddItem(Function_MItem, "&Undo");
    Function_Redo_MItem = AddItem(Function_MItem, "&Redo");
    N1 = Function_MItem->addSeparator();
    Function_Random_MItem = AddItem(Function_MItem, "R&andom", QKeySequence(Qt::CTRL | Qt::Key_R));
    Function_Dialog_MItem = AddItem(Function_MItem, "&Dialog", QKeySequence(Qt::CTRL | Qt::Key_D));
    N2 = Function_MItem->addSeparator();
    Function_Options_MItem = Function_MItem->addMenu("&Options");
    Function_Options_Zoom_MItem = AddCheckItem(Function_Options_MItem, "&Zoom");
    Function_Options_Snap_MItem = AddCheckItem(Function_Options_MItem, "&Snap");
    Function_Options_Graph_MItem = AddCheckItem(Function_Options_MItem, "&Graph");
    Function_Options_BGR_MItem = AddCheckItem(Function_Options_MItem, "&BGR");
    Function_Options_Topmost_MItem = AddCheckItem(Function_Options_MItem, "&Topmost");
    Function_Options_MenuBar_MItem = AddCheckItem(Function_Options_MItem, "&Menu Bar");
    Function_Options_MenuIcons_MItem = AddCheckItem(Function_Options_MItem, "Menu &Icons");
    Function_Options_Confirm_MItem = AddCheckItem(Function_Options_MItem, "&Confirm");
    N4 = Function_Options_MItem->addSeparator();
    Function_Options_Default_MItem = AddItem(Function_Options_MItem, "&Default");
    N3 = Function_MItem->addSeparator();
    Function_Exit_MItem = AddItem(Function_MItem, "E&xit");
    Help_MItem = MainMenu1->addMenu("&Help");
    Help_Help_MItem = AddItem(Help_MItem, "Help", QKeySequence(Qt::Key_F1));
    Help_Tips_MItem = AddItem(Help_MItem, "&Tips");
    N5 = Help_MItem->addSeparator();
    Help_About_MItem = AddItem(Help_MItem, "&About");

    // Shortcuts keep working while the menu bar is hidden.
    addActions({Function_Random_MItem, Function_Dialog_MItem, Help_Help_MItem});

    MainMenu1Images.Bind(Function_Undo_MItem, 0);
    MainMenu1Images.Bind(Function_Random_MItem, 1);
    // A submenu is represented in its parent menu by its menuAction(), so that action carries the
    // image.
    MainMenu1Images.Bind(Function_Options_MItem->menuAction(), 2);
    MainMenu1Images.Bind(Function_Exit_MItem, 3);
    MainMenu1Images.Bind(Help_Help_MItem, 4);
    MainMenu1Images.Bind(Help_About_MItem, 5);
    MainMenu1Images.SetImages(&ImageList1);
}

// Mirrors the main menu item by item. The popup entries hold no commands of their own; each pair
// in MenuTwins leads a click back to the main item.
void TForm1::BuildPopupMenu() {
    PopupMenu1 = new QMenu(this);
    QMenu* m = PopupMenu1;
    Popup_Undo_MItem = AddTwin(m, "&Undo", Function_Undo_MItem);
    Popup_Redo_MItem = AddTwin(m, "&Redo", Function_Redo_MItem);
    Popup_N1_MItem = m->addSeparator();
    Popup_Random_MItem = AddTwin(m, "&Random", Function_Random_MItem);
    Popup_Dialog_MItem = AddTwin(m, "&Dialog", Function_Dialog_MItem);
    Popup_N2_MItem = m->addSeparator();
    Popup_Options_MItem = m->addMenu("&Options");
    // addMenu makes its own action, so this pair is recorded by hand. It lets the image loop below
    // find the submenu's picture.
    MenuTwins.push_back({Popup_Options_MItem->menuAction(), Function_Options_MItem->menuAction()});
    QMenu* o = Popup_Options_MItem;
    Popup_Options_Zoom_MItem = AddTwin(o, "&Zoom", Function_Options_Zoom_MItem);
    Popup_Options_Snap_MItem = AddTwin(o, "&Snap", Function_Options_Snap_MItem);
    Popup_Options_Graph_MItem = AddTwin(o, "&Graph", Function_Options_Graph_MItem);
    Popup_Options_BGR_MItem = AddTwin(o, "&BGR", Function_Options_BGR_MItem);
    Popup_Options_Topmost_MItem = AddTwin(o, "&Topmost", Function_Options_Topmost_MItem);
    Popup_Options_MenuBar_MItem = AddTwin(o, "&Menu Bar", Function_Options_MenuBar_MItem);
    Popup_Options_MenuIcons_MItem = AddTwin(o, "Menu &Icons", Function_Options_MenuIcons_MItem);
    Popup_Options_Confirm_MItem = AddTwin(o, "&Confirm", Function_Options_Confirm_MItem);
    Popup_Options_N1_MItem = o->addSeparator();
    Popup_Options_Default_MItem = AddTwin(o, "&Default", Function_Options_Default_MItem);
    Popup_N3_MItem = m->addSeparator();
    // This separator and the Help submenu start hidden together. Their items still exist and are
    // connected in BindEvents, so making them visible is enough to use them.
    Popup_N3_MItem->setVisible(false);
    Popup_Help_MItem = m->addMenu("&Help");
    Popup_Help_MItem->menuAction()->setVisible(false);
    Popup_Help_Help_MItem = AddTwin(Popup_Help_MItem, "&Help", Help_Help_MItem);
    Popup_Help_Tips_MItem = AddTwin(Popup_Help_MItem, "&Tips", Help_Tips_MItem);
    Popup_Help_N1_MItem = Popup_Help_MItem->addSeparator();
    Popup_Help_About_MItem = AddTwin(Popup_Help_MItem, "&About", Help_About_MItem);

    // Runs after the last twin is recorded, or later ones would get no picture. The test is for
    // presence, not for the number, so Undo's image 0 is carried over as well.
    for (const MenuTwin& twin : MenuTwins)
        if (const auto image = MainMenu1Images.ImageOf(twin.Main))
            PopupMenu1Images.Bind(twin.Popup, *image);
    PopupMenu1Images.SetImages(MainMenu1Images.Images());
}

// A twin only shows its main item's shortcut: the key itself is caught by
// the main-menu item, as two live items with one key would cancel each other.
QAction* TForm1::AddTwin(QMenu* menu, const QString& caption, QAction* main) {
    const QKeySequence shortcut = main->shortcut();
    // QMenu shows the text after a tab in its shortcut column: Random becomes "&Random", a tab and
    // Ctrl+R, while Undo, without a shortcut, keeps its bare caption.
    const QString text = shortcut.isEmpty()
                             ? caption
                             : caption + '\t' + shortcut.toString(QKeySequence::NativeText);
    QAction* item = menu->addAction(text);
    // Only the ability to be checked is copied, not the current check mark or enabled state.
    item->setCheckable(main->isCheckable());
    MenuTwins.push_back({item, main});
    return item;
}

// Comes after the controls and both menus are built, as it dereferences them and walks the menus'
// present actions; an item added later is not connected.
void TForm1::BindEvents() {
    auto* modalGuard = new ModalGuard(this);
    for (TPaintBox* viewer : {PaintBox1, PaintBox2, PaintBox3, PaintBox4}) {
        viewer->installEventFilter(modalGuard);
        AttachRestHandlers(viewer);
    }
    // PaintBox1 is left out, so a double click there asks for no dialog. On the others it only
    // sets DialogRequested, and PaintBoxMouseUp opens the dialog.
    for (TPaintBox* viewer : {PaintBox2, PaintBox3, PaintBox4})
        viewer->OnDblClick = [this](TPaintBox* s) { PaintBoxDblClick(s); };
    PaintBox1->OnPaint = [this](TPaintBox* s, QPainter& c) { PaintBox1Paint(s, c); };
    PaintBox2->OnPaint = [this](TPaintBox* s, QPainter& c) { PaintBox2Paint(s, c); };
    PaintBox5->OnPaint = [this](TPaintBox* s, QPainter& c) { PaintBox5Paint(s, c); };
    // Sample only marks the colour as unshown and requests a pass, so several samples within one
    // frame cost a single refresh here.
    Painting.BeforePass = [this] {
        if (ColourUnshown)
            RefreshColour();
    };
    // Their paints cover the whole box, so nothing under them is painted first.
    for (TPaintBox* viewer : {PaintBox1, PaintBox2, PaintBox5})
        viewer->setAttribute(Qt::WA_OpaquePaintEvent);

    // Both clicked and the combo box's activated report the user's action; setChecked and
    // setCurrentIndex in code do not run these handlers.
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(CheckBox1); });
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Click(ComboBox1); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    Edit1->installEventFilter(this);
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(PopupMenu1); });

    // actions() does not descend into submenus, so the Options list is appended and its own entry
    // skipped. The item is captured because the handler tells commands apart by pointer. Since
    // triggered is not sent by setChecked, check marks can be set in code without running a
    // command.
    for (QAction* item : Function_MItem->actions() + Function_Options_MItem->actions())
        if (!item->isSeparator() && !item->menu())
            connect(item, &QAction::triggered, this, [this, item] { Function_MItemClick(item); });
    for (QAction* item : Help_MItem->actions())
        if (!item->isSeparator())
            connect(item, &QAction::triggered, this, [this, item] { Help_MItemClick(item); });
    for (QAction* item : PopupMenu1->actions() + Popup_Options_MItem->actions() +
                             Popup_Help_MItem->actions())
        if (!item->isSeparator() && !item->menu())
            connect(item, &QAction::triggered, this, [this, item] { Popup_MItemClick(item); });

    // Every control but the colour text (which keeps its own edit menu)
    // opens the program's context menu; the bare background opens none.
    for (QWidget* control : std::initializer_list<QWidget*>{
             PaintBox2, PaintBox5, PaintBox1, PaintBox3, PaintBox4, Button2, CheckBox1, ComboBox1,
             Button1}) {
        control->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position arrives in the control's own coordinates, so the control is captured with
        // it. For PaintBox1, placed at 8, 8, a click at 10, 5 is client point 18, 13 before the
        // window's screen position is added.
        connect(control, &QWidget::customContextMenuRequested, this,
                [this, control](const QPoint& position) { PopupMenuAt(control, position); });
    }
}

void TForm1::PopupMenuAt(QWidget* control, const QPoint& position) {
    // popup() returns at once; the choice arrives later through the items' triggered signals. A
    // running drag is cancelled first, through aboutToShow.
    PopupMenu1->popup(control->mapToGlobal(position));
}

// A sender without a pair does nothing. Otherwise the main item is triggered, which also flips its
// check mark if it has one, and its handler does the work.
void TForm1::Popup_MItemClick(QObject* Sender) {
    for (const MenuTwin& twin : MenuTwins) {
        if (Sender == twin.Popup) {
            Click(twin.Main);
            return;
        }
    }
}

// The handler runs before trigger() returns. For a double click, PaintBoxMouseUp clicks the
// popup's Dialog item, Popup_MItemClick clicks the main one, and the dialog has closed before
// DialogRequested is cleared. Both items must be enabled for this.
void TForm1::Click(QAction* item) {
    if (item->isEnabled())
        item->trigger();
}
