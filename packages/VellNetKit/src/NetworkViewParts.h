#pragma once

#include "NetworkTint.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

class QBoxLayout;
class QFont;
class QFrame;
class QLabel;
class QLayout;
class QWidget;

// Building blocks the network views share: plain-text labels (every text they show may hold
// outside text), tinted symbols, fonts, dividers and the locale's time and date forms.
namespace NetworkViewParts {

// A label that never reads its text as markup.
QLabel *textLabel(const QString &text, QWidget *parent, NetworkTint tint = NetworkTint::primary);
void setTint(QLabel *label, NetworkTint tint);
void makeSelectable(QLabel *label);

// A label showing a named symbol, side logical pixels square; the name is kept in the
// "symbol" property so a reader can tell which one it shows.
QLabel *symbolLabel(const QString &name, NetworkTint tint, int side, QWidget *parent);
void setSymbol(QLabel *label, const QString &name, NetworkTint tint, int side);
// The symbol side that matches a line of text in the given font.
int symbolSide(const QFont &font);

// Tints every tinted label and symbol under root again, from root's current palette (after a
// switch between the light and the dark look).
void retint(QWidget *root);

QFont headline(const QFont &base);
QFont callout(const QFont &base);
QFont caption(const QFont &base);
QFont monospaced(const QFont &base);

QFrame *divider(QWidget *parent);
// Deletes every item of the layout, widgets and nested layouts included.
void clearLayout(QLayout *layout);

// The locale's standard time (hours, minutes and seconds) without a time zone: Qt's short time
// drops the seconds and its long one adds the zone, so the zone is taken out of the long one.
QString timeText(const QTime &time, const QLocale &locale);
// The locale's abbreviated date: its long date without the weekday, the month name shortened.
QString dateText(const QDate &date, const QLocale &locale);

} // namespace NetworkViewParts
