// The yardstick of start-up time and idle memory: a window with the same
// widgets, menus and geometry as the program's, and no program logic.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

// Returns the same pointer with its own type, so a combo box can be created, placed and then
// filled. The control belongs to the parent given to its constructor.
template <typename Control>
Control* Place(Control* control, int left, int top, int width, int height) {
    control->setGeometry(left, top, width, height);
    return control;
}

void AddItems(QMenu* menu, int count) {
    for (int item = 1; item <= count; ++item)
        menu->addAction(QStringLiteral("Item %1").arg(item));
}

// Two menus with a submenu, as many items as the program's.
void AddMenus(QMenuBar* bar, QMenu* context) {
    QMenu* first = bar->addMenu(QStringLiteral("&First"));
    AddItems(first, 5);
    AddItems(first->addMenu(QStringLiteral("&Sub")), 9);
    AddItems(bar->addMenu(QStringLiteral("&Second")), 3);
    AddItems(context, 4);
    AddItems(context->addMenu(QStringLiteral("&Sub")), 9);
    AddItems(context->addMenu(QStringLiteral("S&econd")), 3);
}

void AddControls(QWidget* client) {
    // The boxes overlap, and a later sibling lies above an earlier one: the last box covers part
    // of the fourth.
    for (const QRect& box : {QRect(120, 8, 105, 105), QRect(120, 88, 105, 25), QRect(8, 8, 105, 73),
                             QRect(152, 40, 65, 57), QRect(128, 24, 65, 57)})
        Place(new QWidget(client), box.x(), box.y(), box.width(), box.height());
    Place(new QPushButton(QStringLiteral("&A"), client), 192, 120, 33, 25);
    Place(new QCheckBox(QStringLiteral("&Check"), client), 8, 88, 105, 25);
    auto* combo = Place(new QComboBox(client), 8, 120, 177, 25);
    for (int item = 1; item <= 7; ++item)
        combo->addItem(QStringLiteral("Choice %1").arg(item));
    Place(new QLineEdit(QStringLiteral("0xFF, 0xFF, 0xFF"), client), 8, 152, 177, 25);
    Place(new QPushButton(QStringLiteral("&C"), client), 192, 152, 33, 25);
}

void AttachContextMenu(QWidget* control, QMenu* menu) {
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives a point relative to the control, while popup needs a screen position. The
    // menu is the connection's context object, so the connection ends with it.
    QObject::connect(control, &QWidget::customContextMenuRequested, menu,
                     [control, menu](const QPoint& at) { menu->popup(control->mapToGlobal(at)); });
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    auto* client = new QWidget(&window);
    // Leaves a margin of 8 to the right and below: the outermost controls end at 192 + 33 = 225
    // and 152 + 25 = 177.
    client->setFixedSize(233, 185);
    client->setAutoFillBackground(true);
    window.setCentralWidget(client);
    AddControls(client);
    auto* context = new QMenu(&window);
    AddMenus(window.menuBar(), context);
    AttachContextMenu(client, context);
    // Holds the window at its layout's size hint, so it follows the client's fixed size plus the
    // menu bar and cannot be resized.
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    window.setWindowTitle(QStringLiteral("Bare"));
    window.show();
    return application.exec();
}
