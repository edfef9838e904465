#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

// The groups of a desktop entry file (the freedesktop.org Desktop Entry format) as they stand:
// each group's header line ("[Desktop Entry]") and its "key=value" lines in file order, key and
// value trimmed, values not unescaped. Blank lines, comments and lines without a key are passed
// over, and so are keys before the first group. What a file means (which group counts, whether
// the first or the last of a repeated key wins) is the reader's own rule.
struct DesktopEntryFile {
    struct Group {
        QString header;
        QList<std::pair<QString, QString>> entries;
    };

    static constexpr QStringView entryGroup = u"[Desktop Entry]";

    static QList<Group> parse(QStringView text);
};
