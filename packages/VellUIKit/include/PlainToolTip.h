#pragma once

#include <QString>
#include <Qt>

class QWidget;

// Tooltips made from plain text: a path, a server's message, a network's name. The tooltip shows
// the text as written, never as markup; screen readers get the same text as the widget's
// description (Qt otherwise hands them the tooltip itself, markup and all).
namespace PlainToolTip {

void set(QWidget *widget, const QString &text, Qt::WhiteSpaceMode mode = Qt::WhiteSpaceNormal);

} // namespace PlainToolTip
