/*
 * Moves an edit and its button out of a grid into a new row widget, then puts that widget into the
 * grid in their place.
 */
#include "ui/formrows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

QWidget *pairEditWithButton(QGridLayout *grid, QLineEdit *edit, QPushButton *button, int row, int column,
                            int columnSpan)
{
    auto *rowWidget = new QWidget(grid->parentWidget());
    auto *box = new QHBoxLayout(rowWidget);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);

    // removeWidget ends the grid's layout of the two but leaves their parent unchanged, hence the
    // setParent calls that follow.
    grid->removeWidget(edit);
    grid->removeWidget(button);
    edit->setParent(rowWidget);
    button->setParent(rowWidget);

    edit->setFixedHeight(36);
    button->setFixedSize(72, 36);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    box->addWidget(edit, 1);
    box->addWidget(button, 0, Qt::AlignVCenter);
    grid->addWidget(rowWidget, row, column, 1, columnSpan);
    return rowWidget;
}
