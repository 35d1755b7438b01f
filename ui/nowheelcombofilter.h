#pragma once

#include <QObject>

// Keeps the mouse wheel from changing a closed combo box while the user scrolls the form.
// With the combo's list open the wheel scrolls the list as usual.
class NoWheelComboFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
