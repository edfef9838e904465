#include "TestPrerequisite.h"
#include "LogFileRename.h"
#include "LogWriter.h"
#include "RotatingFileLogSink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The system's own words for an error, in the language the test runs in (the program shows them).
QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

struct Diagnostics {
    std::mutex mutex;
    QList<QPair<RotatingFileLogSink::DiagnosticLevel, QString>> items;
    RotatingFileLogSink::DiagnosticHandler handler()
    {
        return [this](RotatingFileLogSink::DiagnosticLevel level, const QString &text) {
            std::lock_guard lock(mutex);
            items.append({level, text});
        };
    }
    QStringList texts()
    {
        std::lock_guard lock(mutex);
        QStringList out;
        for (const auto &item : items)
            out.append(item.second);
        return out;
    }
};

// A line of exactly 100 bytes with its "\n": 23 (time) + " [I] [c] " (9) + 67 + 1.
LogEntry hundredByteEntry(int n)
{
    QString message = QStringLiteral("line %1 ").arg(n, 3, 10, QChar(u'0'));
    message = message.leftJustified(67, u'.');
    return LogEntry{QDateTime::currentDateTimeUtc(), LogLevel::Info, QStringLiteral("c"), message, {}, 1};
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Numbers of the "line NNN" entries in a file, in file order.
QList<int> lineNumbers(const QString &path)
{
    QList<int> out;
    static const QRegularExpression re(QStringLiteral("\\[I\\] \\[c\\] line (\\d+) "));
    const QString text = QString::fromUtf8(readAll(path));
    auto it = re.globalMatch(text);
    while (it.hasNext())
        out.append(it.next().captured(1).toInt());
    return out;
}

QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out.append(i);
    return out;
}

// Renames whose source or target file name is the one named here fail with EACCES; a move into
// the refused target from refusedToExceptFrom (the undoing of a shift) still works.
std::atomic<const char *> refusedFrom{nullptr};
std::atomic<const char *> refusedTo{nullptr};
std::atomic<const char *> refusedToExceptFrom{nullptr};

bool endsWithName(const char *path, const char *name)
{
    return name && QByteArray(path).endsWith(QByteArray("/") + name);
}

int refusingRename(const char *from, const char *to)
{
    if (endsWithName(from, refusedFrom.load()) ||
        (endsWithName(to, refusedTo.load()) && !endsWithName(from, refusedToExceptFrom.load()))) {
        errno = EACCES;
        return -1;
    }
    return ::rename(from, to);
}

// Every entry of a folder, hidden ones included, with its content.
QMap<QString, QByteArray> folderContents(const QString &folder)
{
    QMap<QString, QByteArray> out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        out.insert(name, readAll(dir.filePath(name)));
    return out;
}

} // namespace

class TestRotatingFileLogSink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newSinkCreatesEmptyCurrentFileInPrivateFolder()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("logs/Vell"));
        RotatingFileLogSink sink(folder, QStringLiteral("B"), 1000, 5);
        QVERIFY(QFile::exists(folder + QStringLiteral("/B.log")));
        QCOMPARE(QFileInfo(folder + QStringLiteral("/B.log")).size(), 0);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        sink.write(hundredByteEntry(1));
        sink.flush();
        QCOMPARE(QFileInfo(folder + QStringLiteral("/B.log")).size(), 100);
    }

    // The writer passes once a tick while lines come and sleeps once they stop, woken only by the line that
    // finds it asleep: lines that come one at a time, a burst, and a line after a long quiet
    // must all reach the file without a flush.
    void linesReachTheFileWithoutAFlush()
    {
        QTemporaryDir tmp;
        RotatingFileLogSink sink(tmp.path(), QStringLiteral("B"), 1'000'000, 5);
        const QString path = tmp.filePath(QStringLiteral("B.log"));
        for (int i = 1; i <= 3; ++i) {
            sink.write(hundredByteEntry(i));
            QTRY_COMPARE_WITH_TIMEOUT(lineNumbers(path), range(1, i), 5000);
        }
        for (int i = 4; i <= 500; ++i)
            sink.write(hundredByteEntry(i));
        QTRY_COMPARE_WITH_TIMEOUT(lineNumbers(path).size(), 500, 5000);
        QCOMPARE(lineNumbers(path), range(1, 500));
        // Long after the last line the writer has gone to sleep: a line must wake it.
        QTest::qWait(int(RotatingFileLogSink::syncInterval.count() + 9 * RotatingFileLogSink::tick.count()));
        sink.write(hundredByteEntry(501));
        QTRY_COMPARE_WITH_TIMEOUT(lineNumbers(path), range(1, 501), 5000);
    }

    // A quiet log costs nothing between its lines: a lone line takes one pass of the writer (one
    // more when its sync must wait for the sync interval), and then the writer sleeps until the
    // next line instead of ticking.
    void loneLinesWakeTheWriterOnlyToWriteAndSync()
    {
        QTemporaryDir tmp;
        RotatingFileLogSink sink(tmp.path(), QStringLiteral("B"), 1'000'000, 5);
        const QString path = tmp.filePath(QStringLiteral("B.log"));
        const std::shared_ptr<LogWriter> writer = LogWriter::shared();
        const int settle = int(RotatingFileLogSink::syncInterval.count() + 6 * RotatingFileLogSink::tick.count());
        for (int i = 1; i <= 3; ++i) {
            QTest::qWait(settle);
            const quint64 before = writer->passes();
            sink.write(hundredByteEntry(i));
            QTRY_COMPARE_WITH_TIMEOUT(lineNumbers(path), range(1, i), 5000);
            QTest::qWait(settle);
            QVERIFY2(writer->passes() - before <= 2,
                     qPrintable(QStringLiteral("%1 passes for line %2").arg(writer->passes() - before).arg(i)));
        }
        // Lines closer together than the sync interval: the sync that waits for it still comes,
        // then the writer is quiet.
        QTest::qWait(settle);
        sink.write(hundredByteEntry(4));
        QTRY_COMPARE_WITH_TIMEOUT(lineNumbers(path), range(1, 4), 5000);
        sink.write(hundredByteEntry(5));
        QTRY_COMPARE_WITH_TIMEOUT(lineNumbers(path), range(1, 5), 5000);
        QTest::qWait(settle);
        const quint64 quiet = writer->passes();
        QTest::qWait(settle);
        QCOMPARE(writer->passes(), quiet);
    }

    // Lines that keep coming are gathered: the writer passes at most once a tick for them (and
    // for the syncs that come due), not once a line.
    void linesThatKeepComingAreWrittenATickAtATime()
    {
        QTemporaryDir tmp;
        RotatingFileLogSink sink(tmp.path(), QStringLiteral("B"), 1'000'000, 5);
        const QString path = tmp.filePath(QStringLiteral("B.log"));
        const std::shared_ptr<LogWriter> writer = LogWriter::shared();
        const quint64 before = writer->passes();
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i <= 100; ++i) {
            sink.write(hundredByteEntry(i));
            QThread::msleep(2);
        }
        QTRY_COMPARE_WITH_TIMEOUT(lineNumbers(path), range(1, 100), 5000);
        const qint64 ms = clock.elapsed();
        const quint64 passes = writer->passes() - before;
        const quint64 bound =
            quint64(ms / RotatingFileLogSink::tick.count() + ms / RotatingFileLogSink::syncInterval.count() + 3);
        QVERIFY2(passes <= bound, qPrintable(QStringLiteral("%1 passes in %2 ms").arg(passes).arg(ms)));
    }

    // An error line is not held back for the lines that may follow it.
    void errorLineIsWrittenWithoutGathering()
    {
        QTemporaryDir tmp;
        RotatingFileLogSink sink(tmp.path(), QStringLiteral("B"), 1'000'000, 5);
        const QString path = tmp.filePath(QStringLiteral("B.log"));
        sink.write(hundredByteEntry(1));
        sink.write(LogEntry{
            QDateTime::currentDateTimeUtc(), LogLevel::Error, QStringLiteral("c"), QStringLiteral("broken"), {}, 1});
        QTRY_VERIFY_WITH_TIMEOUT(readAll(path).contains("[E] [c] broken"), 5000);
        QCOMPARE(lineNumbers(path), range(1, 1));
    }

    // Whatever is queued when the sink goes is written.
    void queuedLinesAreWrittenWhenTheSinkGoes()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("B.log"));
        {
            RotatingFileLogSink sink(tmp.path(), QStringLiteral("B"), 1'000'000, 5);
            for (int i = 1; i <= 50; ++i)
                sink.write(hundredByteEntry(i));
        }
        QCOMPARE(lineNumbers(path), range(1, 50));
    }

    void rotationAtTheSizeBoundary_data()
    {
        QTest::addColumn<int>("maxFiles");
        QTest::addColumn<QList<QList<int>>>("expected"); // B.log, B-1.log, B-2.log, ...

        QTest::newRow("one file") << 1 << QList<QList<int>>{{10}};
        QTest::newRow("zero files") << 0 << QList<QList<int>>{{10}};
        QTest::newRow("two files") << 2 << QList<QList<int>>{{10}, range(7, 9)};
        QTest::newRow("five files") << 5 << QList<QList<int>>{{10}, range(7, 9), range(4, 6), range(1, 3)};
    }

    void rotationAtTheSizeBoundary()
    {
        QFETCH(int, maxFiles);
        QFETCH(QList<QList<int>>, expected);
        QTemporaryDir tmp;
        {
            // 300 bytes hold exactly three 100-byte lines; the fourth rotates.
            RotatingFileLogSink sink(tmp.path(), QStringLiteral("B"), 300, maxFiles);
            for (int i = 1; i <= 10; ++i)
                sink.write(hundredByteEntry(i));
            sink.flush();
            QStringList names;
            for (const QString &f : sink.logFiles())
                names.append(QFileInfo(f).fileName());
            QStringList expectedNames{QStringLiteral("B.log")};
            for (int i = 1; i < expected.size(); ++i)
                expectedNames.append(QStringLiteral("B-%1.log").arg(i));
            QCOMPARE(names, expectedNames);
            QCOMPARE(sink.totalSize(), qint64(1000 - 100 * (10 - [&] {
                                                         int n = 0;
                                                         for (const auto &l : expected)
                                                             n += int(l.size());
                                                         return n;
                                                     }())));
        }
        QCOMPARE(lineNumbers(tmp.filePath(QStringLiteral("B.log"))), expected[0]);
        for (int i = 1; i < expected.size(); ++i)
            QCOMPARE(lineNumbers(tmp.filePath(QStringLiteral("B-%1.log").arg(i))), expected[i]);
    }

    void lineLongerThanTheMaximumIsWrittenWhole()
    {
        QTemporaryDir tmp;
        RotatingFileLogSink sink(tmp.path(), QStringLiteral("B"), 50, 3);
        sink.write(hundredByteEntry(1));
        sink.write(hundredByteEntry(2));
        sink.flush();
        QCOMPARE(lineNumbers(tmp.filePath(QStringLiteral("B.log"))), QList<int>{2});
        QCOMPARE(lineNumbers(tmp.filePath(QStringLiteral("B-1.log"))), QList<int>{1});
        // The empty file of the first rotation was moved too.
        QCOMPARE(QFileInfo(tmp.filePath(QStringLiteral("B-2.log"))).size(), 0);
    }

    // Another copy of the program may be writing the same folder: append, and count from disk.
    void appendsToAnExistingFileAndCountsItsSize()
    {
        QTemporaryDir tmp;
        QFile existing(tmp.filePath(QStringLiteral("B.log")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(QByteArray(250, 'x').append('\n'));
        existing.close();
        RotatingFileLogSink sink(tmp.path(), QStringLiteral("B"), 300, 2);
        sink.write(hundredByteEntry(1));
        sink.flush();
        QCOMPARE(readAll(tmp.filePath(QStringLiteral("B-1.log"))), QByteArray(250, 'x').append('\n'));
        QCOMPARE(lineNumbers(tmp.filePath(QStringLiteral("B.log"))), QList<int>{1});
    }

    // The folder path names a regular file: nothing can be opened until it becomes a folder.
    void failingStateAndRecoveryNote()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("notAFolder"));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        Diagnostics diag;
        const QDateTime started = QDateTime::currentDateTime();
        RotatingFileLogSink sink(folder, QStringLiteral("B"), 100000, 5, RotatingFileLogSink::defaultQueueCapacity,
                                 diag.handler());
        const QString openError = QStringLiteral("log file cannot be opened: ") + folder +
                                  QStringLiteral("/B.log — POSIX#20 — ") + systemText(ENOTDIR) +
                                  QStringLiteral("; creating ") + folder + QStringLiteral(" failed: POSIX#20 — ") +
                                  systemText(ENOTDIR) + QStringLiteral("; file logging is OFF");
        QCOMPARE(sink.fileLoggingError(), std::optional<QString>(openError));
        QCOMPARE(diag.texts(), QStringList{openError});

        // Two lines are lost: the first retries the open at once and fails, the second comes
        // before the reopen interval has passed.
        sink.write(hundredByteEntry(1));
        sink.write(hundredByteEntry(2));
        sink.flush();
        QCOMPARE(diag.texts(), QStringList{openError}); // reported once per failing period

        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkdir(folder));
        sink.write(hundredByteEntry(3)); // within the interval: still lost, no reopen
        sink.setReopenInterval(std::chrono::milliseconds(0));
        sink.write(hundredByteEntry(4));
        sink.flush();

        const QStringList lines =
            QString::fromUtf8(readAll(folder + QStringLiteral("/B.log"))).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        static const QRegularExpression note(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[E\\] \\[log\\] log file was unwritable from "
            "(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) to (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) "
            "\\(3 lines lost\\): (.*)$"));
        const auto match = note.match(lines[0]);
        QVERIFY2(match.hasMatch(), qPrintable(lines[0]));
        QCOMPARE(match.captured(3), escapeLogText(openError));
        const QDateTime from = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QDateTime to = QDateTime::fromString(match.captured(2), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(from.secsTo(started) <= 1 && from <= to);
        QVERIFY(lines[1].endsWith(hundredByteEntry(4).message));
        QVERIFY(!sink.fileLoggingError());
        QCOMPARE(diag.texts().size(), 2);
        QVERIFY(diag.texts().last().startsWith(QStringLiteral("log file writable again: ") + folder +
                                               QStringLiteral("/B.log (3 lines lost)")));
    }

    // The current file is a link to /dev/full: it opens, but every write fails.
    void writeFailuresAreCountedUntilTheFileWorksAgain()
    {
        if (!QFile::exists(QStringLiteral("/dev/full")))
            VELL_CANNOT_RUN("no /dev/full");
        QTemporaryDir tmp;
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), tmp.filePath(QStringLiteral("B.log"))));
        Diagnostics diag;
        RotatingFileLogSink sink(tmp.path(), QStringLiteral("B"), 100000, 3, RotatingFileLogSink::defaultQueueCapacity,
                                 diag.handler());
        QVERIFY(!sink.fileLoggingError());
        sink.write(hundredByteEntry(1));
        sink.flush();
        sink.write(hundredByteEntry(2));
        sink.flush();
        const QString writeError = QStringLiteral("log file write failed: ") + tmp.filePath(QStringLiteral("B.log")) +
                                   QStringLiteral(" — POSIX#28 — ") + systemText(ENOSPC);
        QCOMPARE(sink.fileLoggingError(), std::optional<QString>(writeError));
        QCOMPARE(diag.texts(), QStringList{writeError});

        // clearAll removes the link and starts a real file; the next line brings the note.
        sink.clearAll();
        sink.write(hundredByteEntry(3));
        sink.flush();
        const QStringList lines =
            QString::fromUtf8(readAll(tmp.filePath(QStringLiteral("B.log")))).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains(QStringLiteral(" (2 lines lost): ") + writeError), qPrintable(lines[0]));
        QVERIFY(!sink.fileLoggingError());
    }

    // A rename that keeps failing must not shift the older files away line after line.
    void failedRotationWaitsBeforeTheNextTry()
    {
        QTemporaryDir tmp;
        QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("B-1.log/keep")));
        Diagnostics diag;
        RotatingFileLogSink sink(tmp.path(), QStringLiteral("B"), 300, 2, RotatingFileLogSink::defaultQueueCapacity,
                                 diag.handler());
        for (int i = 1; i <= 10; ++i)
            sink.write(hundredByteEntry(i));
        sink.flush();
        const QString failure = QStringLiteral("log rotate failed: B.log → B-1.log — POSIX#21 — ") + systemText(EISDIR);
        QCOMPARE(diag.texts(), QStringList{failure});
        const QStringList lines =
            QString::fromUtf8(readAll(tmp.filePath(QStringLiteral("B.log")))).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 11);
        QVERIFY(lines[3].endsWith(QStringLiteral("[E] [log] ") + failure));
        QCOMPARE(lineNumbers(tmp.filePath(QStringLiteral("B.log"))), range(1, 10));
    }

    // While the current file cannot be moved to index 1, rotation after rotation leaves all five
    // files exactly as they were and the current file grows past the limit; once the move works
    // again, one rotation shifts them all.
    void failedRotationsLeaveEveryFileAsItWas_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("current file cannot be moved") << QByteArray("B.log") << QByteArray();
        QTest::newRow("index 1 refuses it, after the older files moved") << QByteArray() << QByteArray("B-1.log");
    }

    void failedRotationsLeaveEveryFileAsItWas()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QTemporaryDir tmp;
        QMap<QString, QByteArray> before;
        before.insert(QStringLiteral("B.log"), QByteArray(249, 'c').append('\n'));
        for (int i = 1; i <= 4; ++i)
            before.insert(QStringLiteral("B-%1.log").arg(i),
                          QByteArray("rotated file ").append(QByteArray::number(i)).append('\n'));
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QFile f(tmp.filePath(it.key()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(it.value());
        }

        struct RestoreRename {
            ~RestoreRename()
            {
                LogFileRename::hook().store(&::rename);
                refusedFrom = nullptr;
                refusedTo = nullptr;
                refusedToExceptFrom = nullptr;
            }
        } restore;
        refusedFrom = from.isEmpty() ? nullptr : from.constData();
        refusedTo = to.isEmpty() ? nullptr : to.constData();
        refusedToExceptFrom = "B-2.log";
        LogFileRename::hook().store(&refusingRename);

        Diagnostics diag;
        RotatingFileLogSink sink(tmp.path(), QStringLiteral("B"), 300, 5, RotatingFileLogSink::defaultQueueCapacity,
                                 diag.handler());
        sink.setReopenInterval(std::chrono::milliseconds(0)); // every line that overflows tries again
        for (int i = 1; i <= 4; ++i) {
            sink.write(hundredByteEntry(i));
            sink.flush();
        }
        QCOMPARE(diag.texts().size(), 4);
        for (const QString &text : diag.texts())
            QVERIFY2(text.startsWith(QStringLiteral("log rotate failed: B.log → B-1.log — POSIX#13 — ")),
                     qPrintable(text));

        QMap<QString, QByteArray> after = folderContents(tmp.path());
        QCOMPARE(after.keys(), before.keys()); // nothing gone, nothing left aside
        for (int i = 1; i <= 4; ++i) {
            const QString name = QStringLiteral("B-%1.log").arg(i);
            QCOMPARE(after[name], before[name]);
        }
        const QByteArray grown = after[QStringLiteral("B.log")];
        QVERIFY(grown.startsWith(before[QStringLiteral("B.log")]));
        QVERIFY(grown.size() > 300);
        QCOMPARE(lineNumbers(tmp.filePath(QStringLiteral("B.log"))), range(1, 4));

        refusedFrom = nullptr;
        refusedTo = nullptr;
        sink.write(hundredByteEntry(5));
        sink.flush();
        after = folderContents(tmp.path());
        QCOMPARE(after.keys(), before.keys());
        QCOMPARE(after[QStringLiteral("B-1.log")], grown);
        for (int i = 2; i <= 4; ++i)
            QCOMPARE(after[QStringLiteral("B-%1.log").arg(i)], before[QStringLiteral("B-%1.log").arg(i - 1)]);
        QCOMPARE(lineNumbers(tmp.filePath(QStringLiteral("B.log"))), QList<int>{5});
        QCOMPARE(diag.texts().size(), 4);
    }

    void linesThatDoNotFitTheQueueAreCountedAsLost()
    {
        QTemporaryDir tmp;
        const int total = 20000;
        {
            RotatingFileLogSink sink(tmp.path(), QStringLiteral("B"), 100'000'000, 2, 1);
            for (int i = 1; i <= total; ++i)
                sink.write(hundredByteEntry(i % 1000));
            sink.write(hundredByteEntry(999)); // carries the note if the last lines were dropped
            sink.flush();
        }
        const QString text = QString::fromUtf8(readAll(tmp.filePath(QStringLiteral("B.log"))));
        qsizetype lost = 0;
        static const QRegularExpression note(QStringLiteral("\\((\\d+) lines lost\\): log queue full"));
        auto it = note.globalMatch(text);
        while (it.hasNext())
            lost += it.next().captured(1).toLongLong();
        const qsizetype written = lineNumbers(tmp.filePath(QStringLiteral("B.log"))).size();
        QCOMPARE(written + lost, qsizetype(total + 1));
        qDebug() << "lines lost to a full queue:" << lost;
    }

    void logFilesOrderAndFiltering()
    {
        QTemporaryDir tmp;
        for (const char *name : {"B.log", "B-1.log", "B-2.log", "B-10.log", "B-old.log", "B-Helper.log", "B-+3.log",
                                 "B-.log", "B-5.LOG", "B2.log", ".B-3.log", "Other.log"}) {
            QFile f(tmp.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x\n");
        }
        RotatingFileLogSink sink(tmp.path(), QStringLiteral("B"), 1000, 5);
        QStringList names;
        for (const QString &f : sink.logFiles())
            names.append(QFileInfo(f).fileName());
        // Only the names the sink itself makes: another program's "B-old.log" or "B-Helper.log"
        // in the same folder is never listed, so never deleted.
        QCOMPARE(names, (QStringList{"B.log", "B-1.log", "B-2.log", "B-10.log"}));
        QCOMPARE(sink.totalSize(), qint64(8));

        sink.clearAll();
        QStringList left = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(left, (QStringList{".B-3.log", "B-+3.log", "B-.log", "B-5.LOG", "B-Helper.log", "B-old.log", "B.log",
                                    "B2.log", "Other.log"}));
        QCOMPARE(QFileInfo(tmp.filePath(QStringLiteral("B.log"))).size(), 0);
    }

    void rotationIndex_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("index");
        QTest::newRow("current") << "B.log" << qint64(-1);
        QTest::newRow("one") << "B-1.log" << qint64(1);
        QTest::newRow("ten") << "B-10.log" << qint64(10);
        QTest::newRow("plus") << "B-+3.log" << qint64(3);
        QTest::newRow("word") << "B-old.log" << std::numeric_limits<qint64>::max();
        QTest::newRow("empty") << "B-.log" << std::numeric_limits<qint64>::max();
        QTest::newRow("too big") << "B-99999999999999999999.log" << std::numeric_limits<qint64>::max();
    }

    void rotationIndex()
    {
        QFETCH(QString, name);
        QFETCH(qint64, index);
        QCOMPARE(RotatingFileLogSink::rotationIndex(name, QStringLiteral("B")), index);
    }

    void defaultBaseName_data()
    {
        QTest::addColumn<QString>("appName");
        QTest::addColumn<QString>("baseName");
        QTest::newRow("blanks and dots") << "My App 2.0"
                                         << "MyApp20";
        QTest::newRow("punctuation only") << "!?. ,;"
                                          << "app";
        QTest::newRow("dash underscore kept") << "Vell-Http_Uploader"
                                              << "Vell-Http_Uploader";
        QTest::newRow("letters of other scripts") << "Fotó Stänt 写真!"
                                                  << "FotóStänt写真";
        QTest::newRow("empty") << ""
                               << "app";
    }

    void defaultBaseName()
    {
        QFETCH(QString, appName);
        QFETCH(QString, baseName);
        QCOMPARE(RotatingFileLogSink::defaultBaseName(appName), baseName);
    }

    void defaultFolderFollowsXdgStateHome()
    {
        QTemporaryDir tmp;
        qputenv("XDG_STATE_HOME", QFile::encodeName(tmp.path()));
        const QString folder = RotatingFileLogSink::defaultFolder(QStringLiteral("Vell"));
        QCOMPARE(folder, tmp.filePath(QStringLiteral("Vell")));
        QVERIFY(QFileInfo(folder).isDir());
    }
};

QTEST_GUILESS_MAIN(TestRotatingFileLogSink)
#include "tst_RotatingFileLogSink.moc"
