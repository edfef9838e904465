#pragma once

#include <QLabel>

// The small explanatory lines under settings rows: caption-sized, wrapped, plain text, in the
// secondary text colour or in red for a warning.
class QN7SettingsCaption {
public:
    static QLabel *secondary(const QString &text, QWidget *parent = nullptr);
    static QLabel *red(const QString &text, QWidget *parent = nullptr);
    static const QColor &redColor();
};
