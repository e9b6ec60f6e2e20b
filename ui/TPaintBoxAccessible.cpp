#include "TPaintBoxAccessible.h"
#include "TPaintBox.h"

TPaintBoxAccessible::TPaintBoxAccessible(TPaintBox* box) : QAccessibleWidget(box) {}

// Read at every call: the role may be set after the interface was made.
QAccessible::Role TPaintBoxAccessible::role() const {
    return static_cast<const TPaintBox*>(widget())->AccessibleRole;
}

QString TPaintBoxAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value)
        return widget()->accessibleDescription();
    return QAccessibleWidget::text(t);
}

namespace {
// TPaintBox has no meta-object of its own, so Qt asks under its base class's
// name; only real paint boxes get the interface.
QAccessibleInterface* PaintBoxInterface(const QString&, QObject* object) {
    auto* box = dynamic_cast<TPaintBox*>(object);
    return box ? new TPaintBoxAccessible(box) : nullptr;
}
} // namespace

void InstallTPaintBoxAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(PaintBoxInterface);
        return true;
    }();
    (void)installed;
}
