/*
 * Checks how a LogEntry becomes one line of text: local time, level tag, category and message,
 * with control characters escaped. The data rows share one fixed instant and one time zone, so the
 * expected text can be written out in full. The zone has to be set before the first row is
 * formatted.
 */
#include "LogEntry.h"

#include <QtTest>

#include <ctime>

class TestLogEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A fixed zone with a non-whole-hour offset shows that the local time is used.
        qputenv("TZ", "NPT-05:45");
        // Makes the C library read TZ again. In POSIX notation the sign is reversed, so "-05:45"
        // means 5 hours 45 minutes ahead of UTC.
        tzset();
    }

    void formattedLine_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");

        // Month, day, hour and milliseconds are all small enough to show the zero padding: 42 ms
        // must appear as ".042".
        const QString t = QStringLiteral("2025-03-04 09:05:07.042");
        QTest::newRow("plain") << int(LogLevel::Info) << "app"
                               << "ready" << t + " [I] [app] ready";
        QTest::newRow("error tag") << int(LogLevel::Error) << "upload"
                                   << "[qn7] QN7 FAIL a.jpg: HTTP 401"
                                   << t + " [E] [upload] [qn7] QN7 FAIL a.jpg: HTTP 401";
        QTest::newRow("debug tag") << int(LogLevel::Debug) << "net"
                                   << "x" << t + " [D] [net] x";
        QTest::newRow("empty category") << int(LogLevel::Info) << ""
                                        << "m" << t + " [I] [] m";
        // The space after the category stays, so the line ends in a blank.
        QTest::newRow("empty message") << int(LogLevel::Info) << "app"
                                       << "" << t + " [I] [app] ";
        QTest::newRow("bracket kept") << int(LogLevel::Info) << "a]b"
                                      << "x" << t + " [I] [a]b] x";
        // Text after a line break that looks like an entry of its own must stay inside this line,
        // or a reader of the log would count two entries.
        QTest::newRow("line break escaped") << int(LogLevel::Info) << "app"
                                            << "one\n2025-01-01 00:00:00.000 [E] [app] forged"
                                            << t + " [I] [app] one\\n2025-01-01 00:00:00.000 [E] [app] forged";
        QTest::newRow("cr tab escaped") << int(LogLevel::Info) << "app"
                                        << "a\rb\tc" << t + " [I] [app] a\\rb\\tc";
        QTest::newRow("other controls escaped")
            << int(LogLevel::Info) << "ca\nt"
            << QString(QStringLiteral("esc") + QChar(0x1b) + QChar(0x2028) + QChar(0x85))
            << t + " [I] [ca\\nt] esc\\u001b\\u2028\\u0085";
        // A file name with a right-to-left override would show the rest of the line reversed.
        QTest::newRow("bidi controls escaped")
            << int(LogLevel::Info) << "upload"
            << QString(QStringLiteral("QN7 OK a") + QChar(0x202e) + QStringLiteral("gpj.mp4") + QChar(0x2066) +
                       QStringLiteral(" -> done"))
            << t + " [I] [upload] QN7 OK a\\u202egpj.mp4\\u2066 -> done";
        QTest::newRow("unicode kept") << int(LogLevel::Info) << "app"
                                      << "Zoë – 写真" << t + " [I] [app] Zoë – 写真";
    }

    void formattedLine()
    {
        QFETCH(int, level);
        QFETCH(QString, category);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // 09:05:07.042 at +05:45 is 03:20:07.042 UTC.
        const QDateTime stamp(QDate(2025, 3, 4), QTime(3, 20, 7, 42), Qt::UTC);
        // The file name and the 12 appear in no expected text: the formatted line leaves the
        // source position out.
        const LogEntry entry{stamp, LogLevel(level), category, message, QStringLiteral("File.cpp"), 12};
        QCOMPARE(entry.formattedLine(), expected);
        QVERIFY(!entry.formattedLine().contains(u'\n'));
    }

    void escapeLeavesCleanTextAlone()
    {
        // The literal holds a single backslash, and it is not doubled. Escaping therefore cannot
        // be undone reliably: a backslash followed by "n" in the original looks just like an
        // escaped line feed.
        const QString clean = QStringLiteral("a/b c\\d");
        QCOMPARE(escapeLogText(clean), clean);
    }
};

QTEST_GUILESS_MAIN(TestLogEntry)
#include "tst_LogEntry.moc"
