#include "QN7PickerChange.h"

#include <QComboBox>

namespace {
// QComboBox sets its current row before it reports a pick, so the row shown before the pick is
// kept beside it.
const char *const shownRow = "vellShownRow";
} // namespace

void QN7PickerChange::shown(QComboBox *box)
{
    box->setProperty(shownRow, box->currentIndex());
}

bool QN7PickerChange::take(QComboBox *box, int index)
{
    const QVariant before = box->property(shownRow);
    if (before.isValid() && before.toInt() == index)
        return false;
    box->setProperty(shownRow, index);
    return true;
}
