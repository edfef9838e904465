#pragma once

#include <QLabel>
#include <QPalette>

// The small explanatory lines under settings rows: caption-sized, wrapped, plain text, in the
// secondary text colour or in red for a warning.
class QN7SettingsCaption {
public:
    static QLabel *secondary(const QString &text, QWidget *parent = nullptr);
    static QLabel *red(const QString &text, QWidget *parent = nullptr);
    // The warning red of a look, dark enough to read on its window (the application's look when
    // none is given).
    static QColor redColor(const QPalette &palette = QPalette());
};
