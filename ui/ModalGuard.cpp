/*
 * Swallows four kinds of mouse event while a modal widget is active; wheel and key events still
 * pass.
 */
#include "ModalGuard.h"

#include <QApplication>
#include <QEvent>

bool ModalGuard::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return QApplication::activeModalWidget() != nullptr;
    default:
        return false;
    }
}
