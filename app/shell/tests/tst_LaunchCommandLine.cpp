// The command line as the program reads it: answers, refusals and files.

#include "LaunchCommandLine.h"

#include <QCoreApplication>
#include <QTest>

// Runs argument lists through LaunchCommandLine::parse and compares the outcome, the text and the
// files with what the table expects. parse_data fills the table and parse runs once for each row;
// initTestCase sets the application's name and version before either. Declaring Outcome as a
// metatype lets it pass through the QVariant in which QTest keeps a column's value.
Q_DECLARE_METATYPE(LaunchCommandLine::Outcome)

class tst_LaunchCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("VellHttpUploader"));
        // The --version row expects exactly this number, so the two must change together.
        QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
    }

    void parse_data()
    {
        using O = LaunchCommandLine::Outcome;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<O>("outcome");
        QTest::addColumn<QString>("text"); // contained in the text
        QTest::addColumn<QStringList>("files");
        QTest::newRow("nothing") << QStringList{} << O::run << "" << QStringList{};
        QTest::newRow("--help") << QStringList{"--help"} << O::answer << "Usage: " << QStringList{};
        QTest::newRow("-h") << QStringList{"-h"} << O::answer << "--version" << QStringList{};
        QTest::newRow("usage names the program, not its path")
            << QStringList{"--help"} << O::answer << "Usage: VellHttpUploader [options] [files...]\n"
            << QStringList{};
        QTest::newRow("--help-all is not offered")
            << QStringList{"--help-all"} << O::refuse << "Unknown option 'help-all'" << QStringList{};
        QTest::newRow("--help wins over files")
            << QStringList{"a.jpg", "--help"} << O::answer << "[files...]" << QStringList{};
        QTest::newRow("--version") << QStringList{"--version"} << O::answer << "VellHttpUploader 9.8.7\n"
                                   << QStringList{};
        QTest::newRow("unknown option") << QStringList{"--bogus"} << O::refuse << "Unknown option 'bogus'"
                                        << QStringList{};
        QTest::newRow("unknown option with a file is refused whole")
            << QStringList{"/x/a.jpg", "--frobnicate"} << O::refuse << "Try 'VellHttpUploader --help'" << QStringList{};
        // The word after a single dash is taken as one name: the refusal speaks of 'abc', not of
        // 'a'.
        QTest::newRow("single dash word")
            << QStringList{"-abc"} << O::refuse << "Unknown option 'abc'" << QStringList{};
        // Relative names are joined to the working folder and dot segments folded, so sub/../c.mp4
        // becomes /work/here/c.mp4.
        QTest::newRow("files, relative made absolute")
            << QStringList{"/x/a.jpg", "b.jpg", "sub/../c.mp4"} << O::run << ""
            << QStringList{"/x/a.jpg", "/work/here/b.jpg", "/work/here/c.mp4"};
        // Made absolute, an empty argument would name the working folder, and add all of it.
        QTest::newRow("an empty argument stays empty")
            << QStringList{"", "a.jpg"} << O::run << "" << QStringList{"", "/work/here/a.jpg"};
        // Bytes that are not UTF-8 come carried as lone surrogates, and leave as they came.
        QTest::newRow("carried bytes kept") << QStringList{QString::fromUtf16(u"caf\xdce9.jpg")} << O::run << ""
                                            << QStringList{QString::fromUtf16(u"/work/here/caf\xdce9.jpg")};
        QTest::newRow("a file that looks like an option after --")
            << QStringList{"--", "-odd.jpg"} << O::run << "" << QStringList{"/work/here/-odd.jpg"};
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(LaunchCommandLine::Outcome, outcome);
        QFETCH(QString, text);
        QFETCH(QStringList, files);
        // The program's path goes first, as in argv, and must not turn up among the files. The
        // working folder is passed in, so the result does not depend on where the test is started.
        const LaunchCommandLine line =
            LaunchCommandLine::parse(QStringList{"/usr/bin/VellHttpUploader"} + arguments, "/work/here");
        QCOMPARE(line.outcome, outcome);
        // Every string contains the empty one, so rows with an empty text leave the text
        // unchecked.
        QVERIFY2(line.text.contains(text), qPrintable(line.text));
        QCOMPARE(line.files, files);
    }
};

QTEST_GUILESS_MAIN(tst_LaunchCommandLine)
#include "tst_LaunchCommandLine.moc"
