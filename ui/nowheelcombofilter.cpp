#include "ui/nowheelcombofilter.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>

bool NoWheelComboFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        if (auto *combo = qobject_cast<QComboBox *>(watched)) {
            // The list is visible only while its popup is open.
            const QAbstractItemView *list = combo->view();
            if (!list || !list->isVisible()) {
                // Accepted as well as filtered: an ignored wheel event would travel on to the
                // parents and scroll the form.
                event->accept();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
