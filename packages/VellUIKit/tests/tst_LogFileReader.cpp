/*
 * Writes files into temporary folders and checks what LogFileReader returns for them: the lines,
 * the tail flag and the total. In the table tests a _data slot fills the rows that the slot of the
 * same name fetches by column name, so the two must change together. The level tests hold the
 * reader against LogLine, and the filter test works on lines built in memory. The last two tests
 * cover paths that are not regular files and a file that changes under the reader. No state is
 * shared between tests.
 */
#include "LogFileReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace {

QByteArray numberedLines(int count)
{
    QByteArray out;
    for (int i = 1; i <= count; ++i)
        out += "l" + QByteArray::number(i) + '\n';
    return out;
}

// The length matters: a row that appends a space and a tag puts that space at byte 23, the fixed
// place where the level is looked for first.
const QByteArray stamp = "2025-03-04 09:05:07.042"; // 23 bytes, as the line format writes it

} // namespace

class tst_LogFileReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<qsizetype>("maxLines");
        QTest::addColumn<qsizetype>("maxBytes");
        QTest::addColumn<QStringList>("expected"); // all texts, or first and last when "count" is set
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<bool>("isTail");
        QTest::addColumn<qint64>("totalLines");

        const qsizetype L = LogFileReader::tailLines, B = LogFileReader::tailBytes;
        QTest::newRow("ten lines") << numberedLines(10) << false << L << B
                                   << QStringList{"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8", "l9", "l10"}
                                   << qsizetype(10) << false << qint64(10);
        // "l1\n" .. "l4\n" is 12 bytes; a 9-byte window starts right after a line feed and still
        // drops its first piece.
        QTest::newRow("window drops its first piece") << numberedLines(4) << false << L << qsizetype(9)
                                                      << QStringList{"l3", "l4"} << qsizetype(2) << true << qint64(4);
        // The first line kept is 12,000 - 5,000 + 1 = 7,001. The total still counts the lines in
        // front of the tail.
        QTest::newRow("12,000 lines, newest 5000")
            << numberedLines(12000) << false << qsizetype(5000) << B << QStringList{"l7001", "l12000"}
            << qsizetype(5000) << true << qint64(12000);
        // With whole set neither limit applies: 5,000 lines and 10 bytes are passed, yet all
        // 12,000 lines come back and are not marked as a tail.
        QTest::newRow("12,000 lines whole")
            << numberedLines(12000) << true << qsizetype(5000) << qsizetype(10) << QStringList{"l1", "l12000"}
            << qsizetype(12000) << false << qint64(12000);
        // One carriage return before the line feed belongs to the line end and a second one is
        // text, so b\r\r\n reads as b\r.
        QTest::newRow("carriage returns") << QByteArray("a\r\nb\r\r\n") << false << L << B << QStringList{"a", "b\r"}
                                          << qsizetype(2) << false << qint64(2);
        // Six lines go in, one comes back and two are counted, so the total is a count of its own
        // and not the number of lines returned.
        QTest::newRow("blank lines") << QByteArray("\n  \n\t\n\r\nx\n\xc2\xa0\n") << false << L << B << QStringList{"x"}
                                     << qsizetype(1) << false << qint64(2);
        // The literal is split because a hex escape takes every hex digit behind it, and b is one.
        // The byte ff is never valid in UTF-8 and is read as U+FFFD.
        QTest::newRow("invalid utf-8") << QByteArray("a\xff"
                                                     "b\n")
                                       << false << L << B << QStringList{QStringLiteral("a\uFFFDb")} << qsizetype(1)
                                       << false << qint64(1);
        // The 10-byte window starts inside the only line. Its first piece is dropped and nothing
        // is left, yet the total of 1 covers the whole file.
        QTest::newRow("no line feed in the window")
            << QByteArray(50, 'x') << false << L << qsizetype(10) << QStringList{} << qsizetype(0) << true << qint64(1);
        QTest::newRow("last line without line feed")
            << QByteArray("a\nb") << false << L << B << QStringList{"a", "b"} << qsizetype(2) << false << qint64(2);
        QTest::newRow("empty file") << QByteArray() << false << L << B << QStringList{} << qsizetype(0) << false
                                    << qint64(0);
    }
    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        QFETCH(qsizetype, maxLines);
        QFETCH(qsizetype, maxBytes);
        QFETCH(QStringList, expected);
        QFETCH(qsizetype, count);
        QFETCH(bool, isTail);
        QFETCH(qint64, totalLines);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("B.log"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const LogFileContents c = LogFileReader::read(path, whole, maxLines, maxBytes);
        QCOMPARE(c.lines.size(), count);
        QStringList texts;
        for (const LogLine &l : c.lines)
            texts.append(l.text);
        // Rows with thousands of lines list just the first and the last text. An empty result
        // takes the first branch, as 0 equals 0, so first() and last() are not called on an empty
        // list.
        if (expected.size() == count)
            QCOMPARE(texts, expected);
        else
            QCOMPARE((QStringList{texts.first(), texts.last()}), expected);
        QCOMPARE(c.isTail, isTail);
        QCOMPARE(c.totalLines, totalLines);
    }

    void level_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("level");
        QTest::newRow("error at its place") << stamp + " [E] [app] x" << int(LogLine::Level::Error);
        QTest::newRow("info at its place wins over a later debug")
            << stamp + " [I] [app] a [D] b" << int(LogLine::Level::Info);
        QTest::newRow("debug at its place") << stamp + " [D] [app] x" << int(LogLine::Level::Debug);
        QTest::newRow("short line: search order E, D, I") << QByteArray("x [I] y [D] z") << int(LogLine::Level::Debug);
        // The line ends right behind the bracket, so a search for the tag with its trailing space
        // misses and the level stays plain.
        QTest::newRow("short line, tag without trailing space") << QByteArray("abc [D]") << int(LogLine::Level::Plain);
        QTest::newRow("no tag") << QByteArray("just some words here, nothing more than that")
                                << int(LogLine::Level::Plain);
        QTest::newRow("long line, tag elsewhere")
            << QByteArray("something else first then [E] later on") << int(LogLine::Level::Error);
        // Byte 23 falls inside the "é" (2 bytes at 22..23): the fixed place is compared byte for
        // byte and misses, the search finds the info tag.
        QTest::newRow("multi-byte character at byte 23")
            << QByteArray("2025-03-04 09:05:07.04\xc3\xa9 [I] x") << int(LogLine::Level::Info);
    }
    void level()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, level);
        // The level is taken three ways, from the raw bytes, from the decoded text and through a
        // file, and all three must agree.
        QCOMPARE(int(LogLine::levelOf(line)), level);
        QCOMPARE(int(LogLine(QString::fromUtf8(line)).level), level);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("l.log")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(line + '\n');
        f.close();
        const LogFileContents c = LogFileReader::read(f.fileName(), false);
        QCOMPARE(c.lines.size(), 1);
        QCOMPARE(int(c.lines.first().level), level);
    }

    void invalidByteReadsAsTheDecodedLine()
    {
        // An invalid byte before the tag: decoded, it is three bytes, and the tag is no longer at
        // its fixed place. The reader and LogLine read the same decoded text the same way.
        const QByteArray line("2025-03-04 09:05:07.04\xff [I] [app] a [E] b");
        // As raw bytes the tag follows 22 + 1 = 23 bytes and would read as info. Decoded, it
        // follows 22 + 3 = 25 bytes, so the fixed place misses and the search finds [E] before it
        // tries [I].
        const LogLine::Level decoded = LogLine(QString::fromUtf8(line)).level;
        QCOMPARE(int(decoded), int(LogLine::Level::Error));
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("l.log")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(line + '\n');
        f.close();
        const LogFileContents c = LogFileReader::read(f.fileName(), false);
        QCOMPARE(c.lines.size(), 1);
        QCOMPARE(int(c.lines.first().level), int(decoded));
    }

    void filter_data()
    {
        QTest::addColumn<bool>("showError");
        QTest::addColumn<bool>("showInfo");
        QTest::addColumn<bool>("showDebug");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all off") << false << false << false << "" << QStringList{};
        QTest::newRow("info alone takes plain too") << false << true << false << "" << QStringList{"info one", "plain"};
        // The search is trimmed to nothing, and an empty search holds back no line.
        QTest::newRow("only spaces match every shown line")
            << true << true << true << " \t " << QStringList{"ERR two", "info one", "dbg", "plain"};
        QTest::newRow("capitals find small letters") << true << true << true << "INFO" << QStringList{"info one"};
        QTest::newRow("search trimmed of blanks and tabs")
            << true << true << true << "\t two  " << QStringList{"ERR two"};
        // The line feed stays in the search and no line's text contains one, so nothing matches.
        // Without it, "two" would find "ERR two".
        QTest::newRow("line break is not trimmed") << true << true << true << "two\n" << QStringList{};
    }
    void filter()
    {
        QFETCH(bool, showError);
        QFETCH(bool, showInfo);
        QFETCH(bool, showDebug);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        // The levels are given outright and the texts carry no tags, so the filter has to go by
        // the stored level.
        const QList<LogLine> lines{{"ERR two", LogLine::Level::Error},
                                   {"info one", LogLine::Level::Info},
                                   {"dbg", LogLine::Level::Debug},
                                   {"plain", LogLine::Level::Plain}};
        QStringList texts;
        for (const LogLine &l : LogFileReader::filter(lines, showError, showInfo, showDebug, search))
            texts.append(l.text);
        QCOMPARE(texts, expected);
    }

    void notRegularFilesReadEmptyAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo without a writer") << "fifo";
        QTest::newRow("/dev/zero") << "zero";
        QTest::newRow("directory") << "dir";
        QTest::newRow("missing") << "missing";
    }
    // A failure here would be a hang rather than a wrong result: opening a fifo for reading
    // normally blocks until a writer comes, and /dev/zero never ends. Tail and whole reads are
    // both tried.
    void notRegularFilesReadEmptyAtOnce()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path;
        if (kind == u"fifo") {
            path = dir.filePath(QStringLiteral("fifo.log"));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"zero") {
            path = QStringLiteral("/dev/zero");
        } else if (kind == u"dir") {
            path = dir.path();
        } else {
            path = dir.filePath(QStringLiteral("none.log"));
        }
        QCOMPARE(LogFileReader::read(path, false), LogFileContents::empty());
        QCOMPARE(LogFileReader::read(path, true), LogFileContents::empty());
    }

    // Another thread keeps truncating and rewriting the file: no crash (a mapped file would
    // raise SIGBUS), and every result is well-formed.
    void fileTruncatedWhileReading()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("B.log"));
        // Creates the file before the writer thread starts, so that the first read finds one. The
        // temporary QFile closes it again at once.
        QFile(path).open(QIODevice::WriteOnly);
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            QByteArray content;
            // Each line takes 41 to 45 bytes, so the finished file is far larger than the
            // 100,000-byte window the tail reads use.
            for (int i = 0; i < 20000; ++i)
                content += stamp + " [I] [app] line " + QByteArray::number(i) + '\n';
            while (!stop.load()) {
                QFile f(path);
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    continue;
                // Writing in 64 KiB pieces lets reads meet the file at many lengths. The flag is
                // checked between pieces too, so the thread ends soon after it is set.
                for (qsizetype at = 0; at < content.size() && !stop.load(); at += 65536)
                    f.write(content.mid(at, 65536));
            }
        });
        for (int i = 0; i < 200; ++i) {
            // Even rounds read the tail and odd rounds the whole file, so both ways run against
            // the writer. The limit of 5,000 lines binds the tail alone.
            const bool whole = i % 2 == 1;
            const LogFileContents c = LogFileReader::read(path, whole, 5000, 100000);
            QVERIFY(c.totalLines >= c.lines.size());
            QVERIFY(whole || c.lines.size() <= 5000);
            for (const LogLine &l : c.lines) {
                QVERIFY(!l.text.isEmpty());
                QVERIFY(!l.text.contains(u'\n'));
            }
        }
        // The flag must be set before join, or the writer would loop for ever and join with it.
        // The thread uses path and stop by reference, so it has to end before they go out of
        // scope.
        stop = true;
        writer.join();
    }
};

QTEST_MAIN(tst_LogFileReader)
#include "tst_LogFileReader.moc"
