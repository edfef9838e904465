#pragma once

#include <QColor>
#include <QString>

class QAbstractButton;
class QPushButton;
class QFont;
class QLabel;
class QWidget;

// The small texts of settings screens, made the same way everywhere: captions in a smaller font
// and the palette's secondary colour (which follows a switch between light and dark), warnings
// in orange, and buttons that look like links. Labels show their text as plain text: what they
// show is often a path or a system message.
namespace SmallText {

// The orange of warnings and failures, readable on light and dark windows.
QColor warningColor();
// A wrapping caption label in the secondary colour.
QLabel *caption(const QString &text, QWidget *parent = nullptr);
// The same in the warning colour.
QLabel *warning(const QString &text, QWidget *parent = nullptr);
// A push button in the small control size of footers and selection bars.
QPushButton *button(const QString &text, QWidget *parent = nullptr);
// A flat button drawn in the palette's link colour.
QAbstractButton *linkButton(const QString &text, QWidget *parent = nullptr);
// Makes label's text selectable with the mouse and the keyboard (paths a person may copy).
void makeSelectable(QLabel *label);

} // namespace SmallText
