#pragma once
#include "screen/ScreenSource.h"

#include <QAccessible>
#include <QWidget>

#include <functional>

class QMouseEvent;
class QPainter;

// A drawing surface whose paint and pointer handlers are attached and
// removed at run time. A handler slot left empty ignores its event.
// Pointer handlers receive the event's position in window and global terms.
class TPaintBox : public QWidget {
  public:
    using PaintHandler = std::function<void(TPaintBox* sender, QPainter& canvas)>;
    using ButtonHandler = std::function<void(TPaintBox* sender, Qt::MouseButton button,
                                             Qt::KeyboardModifiers shift, const PointerEvent& at)>;
    using MoveHandler =
        std::function<void(TPaintBox* sender, Qt::KeyboardModifiers shift, const PointerEvent& at)>;
    using NotifyHandler = std::function<void(TPaintBox* sender)>;

    explicit TPaintBox(QWidget* parent);

    PaintHandler OnPaint;
    ButtonHandler OnMouseDown;
    MoveHandler OnMouseMove;
    ButtonHandler OnMouseUp;
    NotifyHandler OnDblClick;

    PointerEvent PointerOf(const QMouseEvent& event) const;

    // What assistive technology is told the box is; its name is the widget's
    // accessible name and its value the accessible description.
    QAccessible::Role AccessibleRole = QAccessible::Graphic;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
