#pragma once

#include <QLabel>

// The page's last line: the program's name and its version lines, small and selectable.
class VersionFooter : public QLabel {
    Q_OBJECT
public:
    explicit VersionFooter(QWidget *parent = nullptr);
    static QString text();
};
