/*
 * Checks the process-wide Log object: which levels pass the minimum, the order in which sinks get
 * an entry, the lookup of the file sink, and swapping sinks while other threads log. Tests install
 * recording sinks, log through the shared object and then read back what the sinks kept. Because
 * that object outlives each test, cleanup() must restore its sinks and minimum level, or one
 * test's settings would leak into the next.
 */
#include "ConsoleLogSink.h"
#include "Log.h"
#include "RotatingFileLogSink.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Collects entries; records the order in which sinks were called through a shared counter.
class RecordingSink : public LogSink {
public:
    explicit RecordingSink(std::atomic<int> *order = nullptr) : m_order(order) {}
    void write(const LogEntry &entry) override
    {
        // Several threads can write to one sink at once, as in replacingSinksWhileOthersLog, and
        // QList does not lock its own appends.
        std::lock_guard lock(mutex);
        entries.append(entry);
        // fetch_add returns the value before the addition, so the first sink called records 0 and
        // the second 1.
        if (m_order)
            orders.append(m_order->fetch_add(1));
    }
    std::mutex mutex;
    QList<LogEntry> entries;
    QList<int> orders;

private:
    // Not owned: the counter must outlive the last write to this sink. When null, no order is
    // recorded.
    std::atomic<int> *m_order;
};

} // namespace

class TestLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this after each test function and after each data row. fileSinkLookup relies on
    // it, since it expects to start without a file sink.
    void cleanup()
    {
        Log::shared().setSinks({std::make_shared<ConsoleLogSink>()});
        Log::shared().setMinimumLevel(LogLevel::Info);
    }

    void levelTable_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QString>("expectedTags"); // tags written by error, info, debug, always, log(debug)

        // At the error minimum only error() and always() get through, which gives "E,I"; at debug
        // all five calls do.
        QTest::newRow("error") << int(LogLevel::Error) << QStringLiteral("E,I");
        QTest::newRow("info") << int(LogLevel::Info) << QStringLiteral("E,I,I");
        QTest::newRow("debug") << int(LogLevel::Debug) << QStringLiteral("E,I,D,I,D");
    }

    void levelTable()
    {
        QFETCH(int, minimum);
        QFETCH(QString, expectedTags);
        auto sink = std::make_shared<RecordingSink>();
        Log::shared().setSinks({sink});
        Log::shared().setMinimumLevel(LogLevel(minimum));

        Log::shared().error(QStringLiteral("c"), QStringLiteral("error"));
        Log::shared().info(QStringLiteral("c"), QStringLiteral("info"));
        Log::shared().debug(QStringLiteral("c"), QStringLiteral("debug"));
        Log::shared().always(QStringLiteral("c"), QStringLiteral("always"));
        Log::shared().log(LogLevel::Debug, QStringLiteral("c"), QStringLiteral("log debug"));

        QStringList tags;
        // The entries are read right after the calls without any wait, so the sinks must have been
        // called before log() returned.
        for (const LogEntry &e : sink->entries)
            tags.append(LogLevels::tag(e.level));
        QCOMPARE(tags.join(u','), expectedTags);
        // "always" is written whatever the minimum, always as info.
        const auto always = std::find_if(sink->entries.begin(), sink->entries.end(),
                                         [](const LogEntry &e) { return e.message == QStringLiteral("always"); });
        QVERIFY(always != sink->entries.end());
        QCOMPARE(always->level, LogLevel::Info);
    }

    void levelValues()
    {
        QCOMPARE(LogLevels::fromRaw(0), std::optional<LogLevel>(LogLevel::Error));
        QCOMPARE(LogLevels::fromRaw(2), std::optional<LogLevel>(LogLevel::Debug));
        // 3 and -1 lie one step past either end and give an empty optional, not the nearest level.
        QVERIFY(!LogLevels::fromRaw(3));
        QVERIFY(!LogLevels::fromRaw(-1));
        QCOMPARE(LogLevels::all(), (QList<LogLevel>{LogLevel::Error, LogLevel::Info, LogLevel::Debug}));
        QCOMPARE(LogLevels::displayName(LogLevel::Info), QStringLiteral("Normal (info + errors)"));
    }

    void sinksReceiveTheSameEntryInListOrder()
    {
        std::atomic<int> order{0};
        auto first = std::make_shared<RecordingSink>(&order);
        auto second = std::make_shared<RecordingSink>(&order);
        Log::shared().setSinks({first, second});
        Log::shared().info(QStringLiteral("app"), QStringLiteral("ready"));

        QCOMPARE(first->entries.size(), 1);
        QCOMPARE(second->entries.size(), 1);
        QCOMPARE(first->entries[0], second->entries[0]);
        QCOMPARE(first->orders, QList<int>{0});
        QCOMPARE(second->orders, QList<int>{1});
        // The caller's file is reduced to its last component; the line is the call's.
        QCOMPARE(first->entries[0].file, QStringLiteral("tst_Log.cpp"));
        QVERIFY(first->entries[0].line > 0);
        QVERIFY(!first->entries[0].formattedLine().contains(QStringLiteral("tst_Log")));
    }

    void emptySinkListDoesNothing()
    {
        // An empty list is a valid setting: it silences the log, and no default sink is put back.
        Log::shared().setSinks({});
        Log::shared().error(QStringLiteral("app"), QStringLiteral("nobody hears this"));
        QVERIFY(Log::shared().sinks().empty());
    }

    void fileSinkLookup()
    {
        QVERIFY(!Log::fileSink());
        QVERIFY(!Log::fileLoggingError());
        QTemporaryDir dir;
        auto file = std::make_shared<RotatingFileLogSink>(dir.path(), QStringLiteral("B"), 1000, 2);
        Log::shared().setSinks({std::make_shared<ConsoleLogSink>(), file});
        // Comparing the pointers shows that the very object passed in is found, even though it
        // comes second in the list.
        QCOMPARE(Log::fileSink(), file);
        QVERIFY(!Log::fileLoggingError());
    }

    // Replacing the sinks while other threads log must neither crash nor lose the old list
    // under a caller that still uses it.
    void replacingSinksWhileOthersLog()
    {
        auto a = std::make_shared<RecordingSink>();
        auto b = std::make_shared<RecordingSink>();
        Log::shared().setSinks({a});
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // The lambda uses stop and calls by reference, so the threads must be joined before
            // this function returns.
            threads.emplace_back([&] {
                while (!stop.load()) {
                    Log::shared().info(QStringLiteral("t"), QStringLiteral("line"));
                    calls.fetch_add(1);
                }
            });
        }
        // Each swap drops the previous unnamed sink from the Log while a thread may still be
        // writing to it; only a reference held by that thread can then keep it alive.
        for (int i = 0; i < 2000; ++i)
            Log::shared().setSinks({(i % 2) ? a : b, std::make_shared<RecordingSink>()});
        stop = true;
        for (auto &t : threads)
            t.join();
        // Every list installed here holds exactly one of a and b, so a call can add at most one
        // entry to their sum. The lists can be read without the mutex because the threads have
        // been joined.
        QCOMPARE(qsizetype(a->entries.size() + b->entries.size()) <= calls.load(), true);
        // With no calls at all the bound above would hold as 0 <= 0 and prove nothing.
        QVERIFY(calls.load() > 0);
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_Log.moc"
