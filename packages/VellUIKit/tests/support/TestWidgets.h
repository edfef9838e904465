#pragma once

#include <QStringList>

class QPushButton;
class QWidget;

// Finding things in a built view the way a person would: by what they read.
namespace TestWidgets {

// The first push button under w whose text is title, or null.
QPushButton *button(const QWidget *w, const QString &title);
// The texts of every label under w that shows one.
QStringList labelTexts(const QWidget *w);

} // namespace TestWidgets
