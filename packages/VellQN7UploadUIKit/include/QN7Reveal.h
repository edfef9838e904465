#pragma once

#include <QString>

// "Show in File Manager" for one file of the lists: the file selected in its folder when it
// exists, else its parent folder opened. Never reports a failure.
class QN7Reveal {
public:
    static void reveal(const QString &path);
};
