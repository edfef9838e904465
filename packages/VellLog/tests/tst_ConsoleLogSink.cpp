#include "ConsoleLogSink.h"
#include "Log.h"
#include "RotatingFileLogSink.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pty.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

LogEntry numbered(int n)
{
    static const QDateTime stamp = QDateTime::currentDateTimeUtc();
    return LogEntry{stamp, LogLevel::Info, QStringLiteral("c"), QStringLiteral("line %1").arg(n), {}, 1};
}

// A pipe whose reading end a thread drains once started; stands in for a terminal.
class Pipe {
public:
    Pipe()
    {
        int fds[2];
        QVERIFY(::pipe2(fds, O_CLOEXEC) == 0);
        readFd = fds[0];
        writeFd = fds[1];
    }
    ~Pipe()
    {
        if (writeFd >= 0)
            ::close(writeFd);
        if (m_reader.joinable())
            m_reader.join();
        if (readFd >= 0)
            ::close(readFd);
    }
    // Leaves the pipe full, so the next write to it blocks until the reader starts.
    void fill()
    {
        const int flags = ::fcntl(writeFd, F_GETFL);
        ::fcntl(writeFd, F_SETFL, flags | O_NONBLOCK);
        const QByteArray junk(4096, 'x');
        qint64 total = 0;
        for (;;) {
            const ssize_t n = ::write(writeFd, junk.constData(), size_t(junk.size()));
            if (n <= 0)
                break;
            total += n;
        }
        ::fcntl(writeFd, F_SETFL, flags);
        m_skip = total;
    }
    void startReading()
    {
        m_reader = std::thread([this] {
            char buf[65536];
            for (;;) {
                const ssize_t n = ::read(readFd, buf, sizeof buf);
                if (n <= 0)
                    return;
                std::lock_guard lock(m_mutex);
                m_data.append(buf, n);
            }
        });
    }
    // Closes the writing end and returns everything read, less what fill() put in.
    QStringList closeAndReadLines()
    {
        ::close(writeFd);
        writeFd = -1;
        m_reader.join();
        std::lock_guard lock(m_mutex);
        return QString::fromUtf8(m_data.mid(m_skip)).split(u'\n', Qt::SkipEmptyParts);
    }
    // Everything read so far, less what fill() put in.
    QStringList linesSoFar()
    {
        std::lock_guard lock(m_mutex);
        return QString::fromUtf8(m_data.mid(m_skip)).split(u'\n', Qt::SkipEmptyParts);
    }
    // Numbers of the "line N" entries, in output order.
    static QList<int> numbers(const QStringList &lines)
    {
        QList<int> out;
        static const QRegularExpression re(QStringLiteral("\\[I\\] \\[c\\] line (\\d+)$"));
        for (const QString &line : lines) {
            const auto m = re.match(line);
            if (m.hasMatch())
                out.append(m.captured(1).toInt());
        }
        return out;
    }

    int readFd = -1;
    int writeFd = -1;

private:
    std::thread m_reader;
    std::mutex m_mutex;
    QByteArray m_data;
    qint64 m_skip = 0;
};

// A pseudo-terminal whose screen side nobody reads.
class Terminal {
public:
    Terminal()
    {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            master = slave = -1;
    }
    ~Terminal()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    // Leaves the terminal's output full, so the next write to it blocks.
    void fill()
    {
        const int flags = ::fcntl(slave, F_GETFL);
        ::fcntl(slave, F_SETFL, flags | O_NONBLOCK);
        const QByteArray junk(256, 'x');
        while (::write(slave, junk.constData(), size_t(junk.size())) > 0) {
        }
        ::fcntl(slave, F_SETFL, flags);
    }
    int master = -1;
    int slave = -1;
};

QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Per thread, the numbers of its "t<thread> n<number>" lines, in output order.
QList<QList<int>> numbersByThread(const QStringList &lines, int threads)
{
    QList<QList<int>> out(threads);
    static const QRegularExpression re(QStringLiteral("\\[I\\] \\[c\\] t(\\d+) n(\\d+)$"));
    for (const QString &line : lines) {
        const auto m = re.match(line);
        if (m.hasMatch() && m.captured(1).toInt() < threads)
            out[m.captured(1).toInt()].append(m.captured(2).toInt());
    }
    return out;
}

QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out.append(i);
    return out;
}

} // namespace

class TestConsoleLogSink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every accepted line comes out whole, once and in order, whether the sink is flushed or
    // simply destroyed.
    void linesKeepTheirOrderAndNoneIsLost_data()
    {
        QTest::addColumn<bool>("flushFirst");
        QTest::newRow("flushed") << true;
        QTest::newRow("destroyed") << false;
    }

    void linesKeepTheirOrderAndNoneIsLost()
    {
        QFETCH(bool, flushFirst);
        Pipe pipe;
        pipe.startReading();
        const int total = 5000;
        {
            ConsoleLogSink sink(pipe.writeFd, total);
            for (int i = 1; i <= total; ++i)
                sink.write(numbered(i));
            if (flushFirst)
                sink.flush();
        }
        const QStringList lines = pipe.closeAndReadLines();
        QCOMPARE(lines.size(), total);
        QCOMPARE(Pipe::numbers(lines), range(1, total));
        QCOMPARE(lines.first(), numbered(1).formattedLine());
    }

    // Output that stops taking bytes never holds up a caller: lines beyond the queue are dropped
    // and counted, and once the output drains the console shows the count after the kept lines.
    void blockedOutputDropsAndCountsLines()
    {
        Pipe pipe;
        pipe.fill();
        const int capacity = 50;
        const int total = 1000;
        {
            ConsoleLogSink sink(pipe.writeFd, capacity);
            for (int i = 1; i <= total; ++i)
                sink.write(numbered(i)); // would hang here if a full queue made callers wait
            pipe.startReading();
            sink.flush();
            sink.write(numbered(total + 1)); // room again once the output drains
        }
        const QStringList lines = pipe.closeAndReadLines();
        const QList<int> kept = Pipe::numbers(lines);
        qint64 dropped = 0;
        static const QRegularExpression note(
            QStringLiteral("\\[E\\] \\[log\\] console output could not keep up: (\\d+) lines not shown here$"));
        for (const QString &line : lines) {
            const auto m = note.match(line);
            if (m.hasMatch())
                dropped += m.captured(1).toLongLong();
        }
        QVERIFY(dropped > 0);
        QCOMPARE(kept.size() + dropped, qint64(total + 1));
        // At most one batch in the writer's hands, a full queue, and the last line.
        QVERIFY(kept.size() <= 2 * capacity + 1);
        QCOMPARE(kept.last(), total + 1);
        // What was kept is in order; only lines that found the queue full are missing.
        QVERIFY(std::is_sorted(kept.begin(), kept.end()));
        QCOMPARE(kept.mid(0, capacity), range(1, capacity));
    }

    // Destroying the sink while the output is stuck returns after the shutdown wait instead of
    // hanging the quit. The stuck writer keeps its descriptor, so this pipe is left open.
    void destructionDoesNotHangOnStuckOutput()
    {
        // Kept open for the rest of the process: a writer still blocks on it. Held by a static,
        // so the leak check sees it as kept, not lost.
        static Pipe *const pipe = new Pipe;
        pipe->fill();
        {
            ConsoleLogSink sink(pipe->writeFd, 10, std::chrono::milliseconds(50));
            sink.write(numbered(1));
            sink.flush(); // bounded by the shutdown wait as well
        }
        QVERIFY(true);
    }

    // A console that stops reading gets the lines it missed once it reads again, without
    // waiting for another line to come.
    void heldLinesComeOutOnceTheOutputReadsAgain()
    {
        Pipe pipe;
        pipe.fill();
        ConsoleLogSink sink(pipe.writeFd, 100);
        for (int i = 1; i <= 5; ++i)
            sink.write(numbered(i));
        // Long enough for the writer to find the output full and go quiet.
        QTest::qWait(int(5 * RotatingFileLogSink::tick.count()));
        pipe.startReading();
        QTRY_COMPARE_WITH_TIMEOUT(Pipe::numbers(pipe.linesSoFar()), range(1, 5), 5000);
    }

    // The console and the file share one writer: a console pipe that nobody reads must never
    // hold back the file's lines, an error line, or a flush of the file, and never a caller.
    void stuckConsoleNeverDelaysTheFile_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::newRow("pipe") << false;
        QTest::newRow("terminal") << true;
    }

    void stuckConsoleNeverDelaysTheFile()
    {
        QFETCH(bool, terminal);
        Pipe pipe;
        pipe.fill(); // and never read
        // A terminal whose screen stops reading (the program's output on a pseudo-terminal
        // nobody reads), filled the same way.
        Terminal tty;
        if (terminal)
            tty.fill();
        const int consoleFd = terminal ? tty.slave : pipe.writeFd;
        QVERIFY(consoleFd >= 0);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("B.log"));
        auto console = std::make_shared<ConsoleLogSink>(consoleFd, 50, std::chrono::milliseconds(50));
        auto file = std::make_shared<RotatingFileLogSink>(tmp.path(), QStringLiteral("B"), 1'000'000, 5);
        Log::shared().setSinks({console, file});
        for (int i = 1; i <= 300; ++i) {
            Log::shared().always(QStringLiteral("c"), QStringLiteral("line %1").arg(i));
            if (i % 100 == 0)
                QTest::qWait(30); // lines that come over several ticks, not one burst
        }
        // Without a flush: the writer's own ticks bring them.
        QTRY_COMPARE_WITH_TIMEOUT(Pipe::numbers(fileLines(path)), range(1, 300), 5000);
        Log::shared().error(QStringLiteral("c"), QStringLiteral("broken"));
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(path).last().endsWith(QStringLiteral("[E] [c] broken")), 5000);
        Log::shared().always(QStringLiteral("c"), QStringLiteral("line 301"));
        file->flush();
        QCOMPARE(Pipe::numbers(fileLines(path)), range(1, 301));
        Log::shared().flush(); // bounded by the console's shutdown wait
        Log::shared().setSinks({});
    }

    // Lines logged from many threads at once reach both sinks whole, each thread's lines in the
    // order it logged them.
    void linesFromManyThreadsKeepTheirOrderPerThread()
    {
        Pipe pipe;
        pipe.startReading();
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("B.log"));
        const int threads = 8;
        const int perThread = 500;
        {
            auto console = std::make_shared<ConsoleLogSink>(pipe.writeFd, threads * perThread);
            auto file = std::make_shared<RotatingFileLogSink>(tmp.path(), QStringLiteral("B"), 100'000'000, 5);
            Log::shared().setSinks({console, file});
            std::vector<std::thread> loggers;
            for (int t = 0; t < threads; ++t) {
                loggers.emplace_back([t] {
                    for (int n = 1; n <= perThread; ++n) {
                        Log::shared().always(QStringLiteral("c"), QStringLiteral("t%1 n%2").arg(t).arg(n));
                        if (n % 100 == 0)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                });
            }
            for (auto &logger : loggers)
                logger.join();
            Log::shared().flush();
            Log::shared().setSinks({});
        }
        const QStringList consoleLines = pipe.closeAndReadLines();
        const QStringList written = fileLines(path);
        QCOMPARE(written.size(), threads * perThread);
        QCOMPARE(consoleLines.size(), threads * perThread);
        const QList<QList<int>> inFile = numbersByThread(written, threads);
        const QList<QList<int>> onConsole = numbersByThread(consoleLines, threads);
        for (int t = 0; t < threads; ++t) {
            QCOMPARE(inFile[t], range(1, perThread));
            QCOMPARE(onConsole[t], range(1, perThread));
        }
    }

    // The facade's flush reaches the console sink: what was logged is out before it returns.
    void facadeFlushWritesTheConsole()
    {
        Pipe pipe;
        pipe.startReading();
        auto sink = std::make_shared<ConsoleLogSink>(pipe.writeFd);
        Log::shared().setSinks({sink});
        Log::shared().always(QStringLiteral("c"), QStringLiteral("line 7"));
        Log::shared().flush();
        Log::shared().setSinks({});
        // The sink is still alive here (this test holds it), so only flush can have written.
        const QStringList lines = pipe.closeAndReadLines();
        QCOMPARE(Pipe::numbers(lines), QList<int>{7});
    }
};

QTEST_GUILESS_MAIN(TestConsoleLogSink)
#include "tst_ConsoleLogSink.moc"
