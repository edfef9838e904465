/*
 * Checks what the system log sink hands on for an entry: its subsystem name, category, priority
 * and unchanged message. The first test passes a handler that catches the records, so they can be
 * compared without a system log; the second uses the sink without one.
 */
#include "OSLogSink.h"

#include <QtTest>

class TestOSLogSink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recordsCarryCategoryPriorityAndLiteralMessage()
    {
        QList<OSLogSink::Record> records;
        // The handler appends to records by reference, so the list is declared before the sink.
        OSLogSink sink(QStringLiteral("org.vell.test"), [&](const OSLogSink::Record &r) { records.append(r); });
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The percent signs must arrive untouched, which shows that the message is never used as a
        // format string.
        sink.write(
            LogEntry{now, LogLevel::Error, QStringLiteral("upload"), QStringLiteral("100% %s %{public}s"), {}, 1});
        sink.write(LogEntry{now, LogLevel::Debug, QStringLiteral("upload"), QString(), {}, 2});
        sink.write(LogEntry{now, LogLevel::Info, QStringLiteral("net"), QStringLiteral("up"), {}, 3});

        QCOMPARE(records.size(), 3);
        QCOMPARE(records[0], (OSLogSink::Record{QStringLiteral("org.vell.test"), QStringLiteral("upload"), 3,
                                                QStringLiteral("100% %s %{public}s")}));
        // The priorities are those of syslog: 3 for errors, 6 for info and 7 for debug.
        QCOMPARE(records[1].priority, 7);
        QCOMPARE(records[1].message, QString());
        QCOMPARE(records[2].category, QStringLiteral("net"));
        QCOMPARE(records[2].priority, 6);
        // One logger per category, made once.
        QCOMPARE(sink.loggerCount(), 2);
    }

    void journalPathDoesNotCrashWithoutJournal()
    {
        OSLogSink sink(QStringLiteral("org.vell.test"));
        sink.write(LogEntry{
            QDateTime::currentDateTimeUtc(), LogLevel::Info, QStringLiteral("app"), QStringLiteral("hello %s"), {}, 1});
        QCOMPARE(sink.loggerCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestOSLogSink)
#include "tst_OSLogSink.moc"
