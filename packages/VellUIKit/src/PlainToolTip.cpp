#include "PlainToolTip.h"

#include <QTextDocument>
#include <QWidget>

namespace PlainToolTip {

void set(QWidget *widget, const QString &text, Qt::WhiteSpaceMode mode)
{
    // A text that holds "<" or "&" would be taken for markup: it goes in escaped.
    widget->setToolTip(Qt::convertFromPlainText(text, mode));
    widget->setAccessibleDescription(text);
}

} // namespace PlainToolTip
