#pragma once
#include <QAccessibleWidget>

class TPaintBox;

// A paint box as assistive technology sees it: a drawing surface without
// text of its own, with the role its owner gave it and a value in words.
// The value is the box's accessible description: AT-SPI hands descriptions
// to screen readers but has no text values, so one text serves both.
class TPaintBoxAccessible : public QAccessibleWidget {
  public:
    explicit TPaintBoxAccessible(TPaintBox* box);
    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
};

// Makes Qt describe every paint box through TPaintBoxAccessible; repeated
// calls install the factory once.
void InstallTPaintBoxAccessibility();
