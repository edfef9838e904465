/*
 * Checks the sink that keeps log entries in memory for display: its capacity limit, its change
 * signals, loading an earlier log file, parsing single lines, and writes from other threads.
 * append() changes the list at once, whereas write() may be called from any thread and its entries
 * reach the list only when the main thread processes events. load() puts the parsed lines of a
 * file ahead of the entries already held, and the capacity then applies to both together.
 */
#include "MemoryLogSink.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <thread>
#include <vector>

namespace {

LogEntry entry(const QString &message, LogLevel level = LogLevel::Info, const QString &category = QStringLiteral("app"))
{
    return LogEntry{QDateTime::currentDateTimeUtc(), level, category, message, QString(), 0};
}

// Reduces the held entries to their messages, oldest first, so that content and order are checked
// in one comparison.
QStringList messages(const MemoryLogSink &sink)
{
    QStringList out;
    for (const LogEntry &e : sink.entries())
        out.append(e.message);
    return out;
}

} // namespace

class tst_MemoryLogSink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The parse rows contain local times written for UTC+05:45, so the zone must be set before
        // any of them is converted.
        qputenv("TZ", "NPT-05:45");
        tzset();
    }

    void capacity_data()
    {
        QTest::addColumn<qsizetype>("capacity");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("3") << qsizetype(3) << QStringList{"b", "c", "d"};
        QTest::newRow("0") << qsizetype(0) << QStringList{};
        QTest::newRow("negative counts as 0") << qsizetype(-4) << QStringList{};
    }
    void capacity()
    {
        QFETCH(qsizetype, capacity);
        QFETCH(QStringList, expected);
        MemoryLogSink sink(capacity);
        QVERIFY(sink.capacity() >= 0);
        QSignalSpy appended(&sink, &MemoryLogSink::appended);
        QSignalSpy trimmed(&sink, &MemoryLogSink::trimmedFront);
        for (const char *m : {"a", "b", "c", "d"})
            sink.append(entry(QString::fromLatin1(m)));
        QCOMPARE(messages(sink), expected);
        // appended is signalled for each entry even if it is dropped at once: capacity 0 also
        // gives 4 signals.
        QCOMPARE(appended.size(), 4);
        // The removals may be spread over several signals, so their counts are added up: capacity
        // 3 must remove 1 of the 4 entries, capacity 0 all 4.
        qsizetype removed = 0;
        for (const auto &args : trimmed)
            removed += args.at(0).value<qsizetype>();
        QCOMPARE(removed, 4 - expected.size());
    }

    void capacityIsStoredAndSignalledOnlyOnChange()
    {
        MemoryLogSink sink(5);
        QSignalSpy spy(&sink, &MemoryLogSink::capacityChanged);
        for (const char *m : {"a", "b", "c", "d"})
            sink.append(entry(QString::fromLatin1(m)));
        // Setting the value already held sends no signal; only the change from 5 to 2 below
        // counts.
        sink.setCapacity(5);
        sink.setCapacity(2);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(sink.entries().size(), 4); // trimmed only at the next append
        // This append makes 5 entries for a capacity of 2, so the three oldest go in one step and
        // "d" and "e" remain.
        sink.append(entry(QStringLiteral("e")));
        QCOMPARE(messages(sink), (QStringList{"d", "e"}));
        QSignalSpy cleared(&sink, &MemoryLogSink::cleared);
        sink.clear();
        // Clearing an empty list sends no second signal.
        sink.clear();
        QVERIFY(sink.entries().isEmpty());
        QCOMPARE(cleared.size(), 1);
    }

    void loadGoesAheadOfHeldEntries_data()
    {
        QTest::addColumn<qsizetype>("capacity");
        QTest::addColumn<qsizetype>("lines");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "x", "y"};
        QTest::newRow("all fit") << qsizetype(100) << qsizetype(100) << all;
        // Ten loaded lines and two held entries make 12; capacity 5 drops the first seven and
        // leaves m7, m8, m9, x and y.
        QTest::newRow("trimmed from the front") << qsizetype(5) << qsizetype(100) << all.mid(7);
        // The file ends in a line feed: its last piece is empty, so 4 lines give 3 entries.
        QTest::newRow("n - 1 after a trailing line feed")
            << qsizetype(100) << qsizetype(4) << QStringList{"m7", "m8", "m9", "x", "y"};
        QTest::newRow("negative count loads nothing") << qsizetype(100) << qsizetype(-1) << QStringList{"x", "y"};
    }
    void loadGoesAheadOfHeldEntries()
    {
        QFETCH(qsizetype, capacity);
        QFETCH(qsizetype, lines);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("B.log"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The lines are written at error level while x and y are info, so the check at the end can
        // tell a parsed level from the default one. formattedLine() has no line feed of its own.
        for (int i = 0; i < 10; ++i)
            f.write(entry(QStringLiteral("m%1").arg(i), LogLevel::Error).formattedLine().toUtf8() + '\n');
        // Closing flushes the buffered bytes, so that load() finds the whole file on disk.
        f.close();
        MemoryLogSink sink(capacity);
        sink.append(entry(QStringLiteral("x")));
        sink.append(entry(QStringLiteral("y")));
        sink.load(path, lines);
        QCOMPARE(messages(sink), expected);
        // When nothing was loaded the first entry is x, which is at info level.
        if (expected.size() > 2)
            QCOMPARE(sink.entries().first().level, LogLevel::Error);
    }

    void loadSplitsOnlyAtBareLineFeedsAndSkipsWhatItCannotRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("crlf.log"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The line feed after a carriage return does not split, so this gives two pieces. The last
        // one counts although no line feed ends it.
        f.write("one\r\ntwo\nthree");
        f.close();
        MemoryLogSink sink(10);
        sink.load(path, 10);
        QCOMPARE(messages(sink), (QStringList{"one\r\ntwo", "three"}));

        // A missing file, a folder and a device must each leave the two held entries as they are.
        // /dev/zero has no end, so reading it to the end would never return.
        sink.load(dir.filePath(QStringLiteral("missing.log")), 10);
        sink.load(dir.path(), 10);
        sink.load(QStringLiteral("/dev/zero"), 10);
        QCOMPARE(sink.entries().size(), 2);
    }

    void parseLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<qint64>("msecs");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("message");

        // 2025-03-04 09:05:07.042 in Nepal time (UTC+05:45).
        const qint64 t = QDateTime(QDate(2025, 3, 4), QTime(3, 20, 7, 42), Qt::UTC).toMSecsSinceEpoch();
        // Brackets inside the message must survive the round trip, because only the leading fields
        // are taken apart.
        const LogEntry made{QDateTime::fromMSecsSinceEpoch(t, Qt::UTC), LogLevel::Debug, "net", "a [b] c", "f.cpp", 9};
        QTest::newRow("round trip") << made.formattedLine() << true << t << int(LogLevel::Debug) << "net"
                                    << "a [b] c";
        QTest::newRow("error") << "2025-03-04 09:05:07.042 [E] [up] x" << true << t << int(LogLevel::Error) << "up"
                               << "x";
        // An unknown tag falls back to info, but the time, category and message are still used.
        QTest::newRow("tag W is info") << "2025-03-04 09:05:07.042 [W] [app] hi" << true << t << int(LogLevel::Info)
                                       << "app"
                                       << "hi";
        // The category ends at the first closing bracket. No space follows it here, so the message
        // starts with that bracket; in the other rows the bracket and space are both dropped.
        QTest::newRow("category a]b") << "2025-03-04 09:05:07.042 [I] [a]b] x" << true << t << int(LogLevel::Info)
                                      << "a"
                                      << "]b] x";
        QTest::newRow("empty category") << "2025-03-04 09:05:07.042 [I] [] m" << true << t << int(LogLevel::Info) << ""
                                        << "m";
        // Parsing does not undo the escapes: the message keeps a visible backslash and "n" instead
        // of a line feed.
        const LogEntry escaped{QDateTime::fromMSecsSinceEpoch(t, Qt::UTC), LogLevel::Info, "app", "a\nb\x1b", "", 0};
        QTest::newRow("escaped control character")
            << escaped.formattedLine() << true << t << int(LogLevel::Info) << "app"
            << "a\\nb\\u001b";
        // Text without the leading fields is kept whole as the message, with the epoch as its
        // time, info as its level and an empty category.
        QTest::newRow("hello") << "hello" << true << qint64(0) << int(LogLevel::Info) << ""
                               << "hello";
        // Month 13 makes the time invalid, and then the tag and category are not used either: the
        // whole line becomes the message.
        QTest::newRow("bad time") << "2025-13-04 09:05:07.042 [E] [up] x" << true << qint64(0) << int(LogLevel::Info)
                                  << ""
                                  << "2025-13-04 09:05:07.042 [E] [up] x";
        // Empty text is the one row that gives no entry, which is why the piece after a file's
        // final line feed adds nothing.
        QTest::newRow("empty") << "" << false << qint64(0) << 0 << ""
                               << "";
    }
    void parseLine()
    {
        QFETCH(QString, text);
        QFETCH(bool, parsed);
        QFETCH(qint64, msecs);
        QFETCH(int, level);
        QFETCH(QString, category);
        QFETCH(QString, message);
        const auto e = MemoryLogSink::parseLine(text);
        QCOMPARE(e.has_value(), parsed);
        // The optional is empty here and must not be dereferenced; the row's other columns are
        // only fillers.
        if (!parsed)
            return;
        QCOMPARE(e->timestamp.toMSecsSinceEpoch(), msecs);
        QCOMPARE(int(e->level), level);
        QCOMPARE(e->category, category);
        QCOMPARE(e->message, message);
        QCOMPARE(e->file, QString());
        QCOMPARE(e->line, qint64(0));
    }

    void writesFromSeveralThreadsAllArriveInOrder()
    {
        // The capacity is far above the 8000 entries written, so trimming cannot hide a lost one.
        MemoryLogSink sink(100000);
        QSignalSpy appended(&sink, &MemoryLogSink::appended);
        constexpr int threads = 4, perThread = 2000;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&sink, t] {
                // The category carries the thread's number and the message its running count,
                // which lets the order be checked afterwards.
                for (int i = 0; i < perThread; ++i)
                    sink.write(entry(QString::number(i), LogLevel::Info, QString::number(t)));
            });
        }
        for (auto &w : workers)
            w.join();
        QVERIFY(sink.entries().isEmpty()); // nothing touches the list off the main thread
        // This wait processes events, and that is what moves the written entries into the list.
        QTRY_COMPARE_WITH_TIMEOUT(sink.entries().size(), qsizetype(threads * perThread), 20000);
        QVERIFY(appended.size() < threads * perThread); // batched, not one call per line
        // Order is only promised within one thread, as the threads may interleave freely. next[t]
        // is the count expected from thread t.
        std::vector<int> next(threads, 0);
        for (const LogEntry &e : sink.entries()) {
            const int t = e.category.toInt();
            QCOMPARE(e.message.toInt(), next[t]);
            ++next[t];
        }
    }
};

QTEST_MAIN(tst_MemoryLogSink)
#include "tst_MemoryLogSink.moc"
