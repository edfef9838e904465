/*
 * Reads key=value text into groups in file order, keeping repeated headers and keys as separate
 * entries. Comments, lines without a key and entries before the first header are dropped.
 */
#include "DesktopEntryFile.h"

QList<DesktopEntryFile::Group> DesktopEntryFile::parse(QStringView text)
{
    QList<Group> groups;
    for (QStringView line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // The header is stored with its brackets.
            groups.append(Group{line.toString(), {}});
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (groups.isEmpty() || equals <= 0)
            continue;
        // Splits at the first equals sign: "Exec=a --b=c" gives "Exec" and "a --b=c".
        groups.last().entries.emplaceBack(line.first(equals).trimmed().toString(),
                                          line.sliced(equals + 1).trimmed().toString());
    }
    return groups;
}
