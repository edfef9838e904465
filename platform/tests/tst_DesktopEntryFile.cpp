/*
 * Feeds small desktop-entry texts to DesktopEntryFile::parse and compares the groups that come
 * back with the expected ones. Each row of the table gives a text, its header lines and one list
 * of key and value pairs per header, and Qt Test runs the check once per row. Groups and pairs are
 * compared as ordered lists, so order and repeats count.
 */
#include "DesktopEntryFile.h"

#include <QtTest>

using Group = DesktopEntryFile::Group;
using Entries = QList<std::pair<QString, QString>>;

class tst_DesktopEntryFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QList<Entries>>("entries");

        // The line is cut at its first equals sign, so Name=x=y gives the key Name and the value
        // x=y. The backslash stays as written.
        QTest::newRow("one group, trimmed, in file order")
            << "[Desktop Entry]\n  Type = Application \nExec=a b\\sc\nName=x=y\n"
            << QStringList{"[Desktop Entry]"}
            << QList<Entries>{{{"Type", "Application"}, {"Exec", "a b\\sc"}, {"Name", "x=y"}}};
        QTest::newRow("comments, blank lines, keyless lines and keys before a group pass")
            << "Stray=1\n# [Not a group]\n\n[Desktop Entry]\n#Exec=no\n=empty key\nno equals\nExec=yes\n"
            << QStringList{"[Desktop Entry]"} << QList<Entries>{{{"Exec", "yes"}}};
        // The text ends without a newline, and its last line must still be read.
        QTest::newRow("repeats are kept for the reader to rule on")
            << "[Desktop Entry]\nExec=first\nExec=second\n[Desktop Action new]\nExec=action\n[Desktop "
               "Entry]\nExec=third"
            << QStringList{"[Desktop Entry]", "[Desktop Action new]", "[Desktop Entry]"}
            << QList<Entries>{{{"Exec", "first"}, {"Exec", "second"}}, {{"Exec", "action"}}, {{"Exec", "third"}}};
        QTest::newRow("carriage returns and an empty group")
            << "[A]\r\n[Desktop Entry]\r\nName=n\r\n"
            << QStringList{"[A]", "[Desktop Entry]"} << QList<Entries>{{}, {{"Name", "n"}}};
        QTest::newRow("empty text") << "" << QStringList{} << QList<Entries>{};
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, headers);
        QFETCH(QList<Entries>, entries);
        const QList<Group> groups = DesktopEntryFile::parse(text);
        // A mismatch returns here, which keeps headers[i] in range below. Nothing checks the
        // length of entries, so a row needs one list per header.
        QCOMPARE(groups.size(), headers.size());
        for (qsizetype i = 0; i < groups.size(); ++i) {
            QCOMPARE(groups[i].header, headers[i]);
            QCOMPARE(groups[i].entries, entries[i]);
        }
    }
};

QTEST_GUILESS_MAIN(tst_DesktopEntryFile)
#include "tst_DesktopEntryFile.moc"
