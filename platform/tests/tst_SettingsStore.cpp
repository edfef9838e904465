/*
 * Drives SettingsStore through real files in temporary folders. Two stores on one path play a
 * later start of the program or a second writer, so what one saves the other must read. Other
 * tests put damaged, odd or unreachable things in the file's place and check the three things a
 * caller can see: the values, lastError() and what is left in the folder.
 */
#include "PlatformPaths.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What lies at the settings path: a pipe without a writer, a link to an endless device, or a file
// far too large for settings.
enum class NotASettingsFile { fifo, linkToDevZero, sparse50MB };

}
// The macro specialises a Qt template and has to stand at global scope, so the unnamed namespace
// is closed before it and opened again after it.
Q_DECLARE_METATYPE(NotASettingsFile)
namespace {

// Gives the full path of the one file moved aside, or an empty string when there is none or more
// than one.
QString asideName(const QString &folder)
{
    // QDir::System is needed to list pipes and devices; without it the FIFO and the link to
    // /dev/zero would not be found.
    const QStringList names = QDir(folder).entryList({QStringLiteral("settings.json.damaged-*")},
                                                     QDir::AllEntries | QDir::System | QDir::Hidden);
    return names.size() == 1 ? QDir(folder).filePath(names.first()) : QString();
}

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void valuesKeepTheirTypesAcrossAReload()
    {
        QTemporaryDir tmp;
        // The folder cfg does not exist yet, so the first setValue() has to create it.
        const QString path = tmp.filePath(QStringLiteral("cfg/settings.json"));
        {
            // The block destroys this store before the next one opens the file, so the values
            // below can come only from disk.
            SettingsStore store(path);
            QVERIFY(store.setValue(QStringLiteral("IsRunning"), true));
            QVERIFY(store.setValue(QStringLiteral("MaxConcurrentPhotos"), 4));
            QVERIFY(store.setValue(QStringLiteral("Ratio"), 0.5));
            QVERIFY(store.setValue(QStringLiteral("Account"), QStringLiteral("0042")));
            QVERIFY(store.setValue(QStringLiteral("Exts"), QStringList{QStringLiteral("mp4"), QStringLiteral("mov")}));
        }
        SettingsStore again(path);
        // The type is checked apart from the value, since a conversion on reading could hide a
        // changed type.
        QCOMPARE(again.value(QStringLiteral("IsRunning")).typeId(), QMetaType::Bool);
        QCOMPARE(again.boolValue(QStringLiteral("IsRunning"), false), true);
        QCOMPARE(again.intValue(QStringLiteral("MaxConcurrentPhotos"), 0), qint64(4));
        QCOMPARE(again.doubleValue(QStringLiteral("Ratio"), 0), 0.5);
        // A text of digits stays a text.
        QCOMPARE(again.value(QStringLiteral("Account")).typeId(), QMetaType::QString);
        QCOMPARE(again.stringValue(QStringLiteral("Account")), QStringLiteral("0042"));
        QCOMPARE(again.stringListValue(QStringLiteral("Exts")),
                 (QStringList{QStringLiteral("mp4"), QStringLiteral("mov")}));
        // A value of another type than asked for gives the fallback.
        QCOMPARE(again.boolValue(QStringLiteral("Account"), true), true);
        QCOMPARE(again.stringValue(QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
        // Asking with a fallback must not add the key.
        QVERIFY(!again.contains(QStringLiteral("missing")));
    }

    void signalsEachChangedKeyOnce()
    {
        QTemporaryDir tmp;
        SettingsStore store(tmp.filePath(QStringLiteral("settings.json")));
        QSignalSpy spy(&store, &SettingsStore::changed);
        store.setValue(QStringLiteral("a"), 1);
        store.setValue(QStringLiteral("a"), 1); // same value: silent
        store.setValue(QStringLiteral("a"), 2);
        store.setValue(QStringLiteral("b"), QStringLiteral("x"));
        store.remove(QStringLiteral("missing")); // nothing to remove: silent
        store.remove(QStringLiteral("b"));
        QStringList keys;
        for (const auto &args : spy)
            keys.append(args.at(0).toString());
        // The entries stand for a set to 1, a set to 2, b set and b removed; a removal signals its
        // key too.
        QCOMPARE(keys, (QStringList{"a", "a", "b", "b"}));
    }

    void reloadSignalsOnlyKeysThatDiffer()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("settings.json"));
        SettingsStore store(path);
        store.setValue(QStringLiteral("same"), 1);
        store.setValue(QStringLiteral("changed"), 1);
        store.setValue(QStringLiteral("gone"), 1);
        // A second writer on the same file: store keeps its old values in memory until reload().
        SettingsStore other(path);
        other.setValue(QStringLiteral("changed"), 2);
        other.remove(QStringLiteral("gone"));
        other.setValue(QStringLiteral("new"), true);

        // Attached after the first three values are set, so it records the reload alone.
        QSignalSpy spy(&store, &SettingsStore::changed);
        store.reload();
        QStringList keys;
        for (const auto &args : spy)
            keys.append(args.at(0).toString());
        // Sorted because the order of the signals is not part of what is checked.
        keys.sort();
        QCOMPARE(keys, (QStringList{"changed", "gone", "new"}));
    }

    // The file is replaced whole: a reader never sees a half-written file, and a damaged file
    // is never overwritten by a store that could not read it... until a value is set.
    void writesAtomicallyAndSurvivesADamagedFile()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("settings.json"));
        {
            // The block closes the file, so its text is on disk before the store reads it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{ not json");
        }
        SettingsStore store(path);
        QVERIFY(store.lastError().startsWith(QStringLiteral("settings file is damaged: ")));
        QVERIFY(!store.contains(QStringLiteral("x")));
        // Setting a value replaces the damaged text. Unlike the odd files further below, it is not
        // kept under another name: the listing at the end finds settings.json alone.
        QVERIFY(store.setValue(QStringLiteral("x"), 1));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Parsed by Qt directly, so the check does not lean on the store's own reading.
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        QVERIFY(doc.isObject());
        QCOMPARE(doc.object().value(QStringLiteral("x")).toInt(), 1);
        // No temporary file is left beside it.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("settings.json")});
    }

    // Numbers beyond qint64 cannot be converted (undefined behaviour): they read as absent and are
    // reported once, however often they are asked for.
    void integerOutOfRangeReadsAsAbsent_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("expected");
        // -7 is the fallback the test passes in, so as an expected value it means "reads as
        // absent".
        QTest::newRow("1e300") << QByteArray(R"({"k": 1e300})") << qint64(-7);
        QTest::newRow("-1e300") << QByteArray(R"({"k": -1e300})") << qint64(-7);
        // One more than the largest qint64, 9223372036854775807.
        QTest::newRow("2^63") << QByteArray(R"({"k": 9223372036854775808})") << qint64(-7);
        // Doubles just below 2^63 lie 1024 apart, so this is 2^63 - 1024, the largest double that
        // still fits.
        QTest::newRow("largest below 2^63")
            << QByteArray(R"({"k": 9223372036854774784})") << qint64(9223372036854774784LL);
        // The range is not symmetric: -2^63 is itself the smallest qint64 and must be read, not
        // refused.
        QTest::newRow("-2^63") << QByteArray(R"({"k": -9223372036854775808})") << std::numeric_limits<qint64>::min();
    }
    void integerOutOfRangeReadsAsAbsent()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, expected);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("settings.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(json);
        f.close();
        SettingsStore store(path);
        // The file is sound JSON, so loading reports nothing; the error arises only when the
        // number is asked for as an integer.
        QVERIFY(store.lastError().isEmpty());
        QCOMPARE(store.intValue(QStringLiteral("k"), -7), expected);
        if (expected != -7) {
            QVERIFY(store.lastError().isEmpty());
            return;
        }
        QCOMPARE(store.lastError(), QStringLiteral("settings value is not an integer in range: k"));
        // A successful write clears the error, so a second report of k would show in the checks
        // below.
        QVERIFY(store.setValue(QStringLiteral("other"), 1));
        QVERIFY(store.lastError().isEmpty());
        QCOMPARE(store.intValue(QStringLiteral("k"), -7), qint64(-7));
        QVERIFY2(store.lastError().isEmpty(), "reported a second time");
    }

    // Something that is not a regular file of sane size in the file's place must neither hang
    // start-up (FIFO), nor eat memory (/dev/zero, a huge file), nor be overwritten unread: it is
    // moved aside and the store starts from defaults.
    void nonFileIsMovedAsideAndDefaultsUsed_data()
    {
        QTest::addColumn<NotASettingsFile>("kind");
        QTest::newRow("FIFO") << NotASettingsFile::fifo;
        QTest::newRow("link to /dev/zero") << NotASettingsFile::linkToDevZero;
        QTest::newRow("50 MB sparse file") << NotASettingsFile::sparse50MB;
    }
    void nonFileIsMovedAsideAndDefaultsUsed()
    {
        QFETCH(NotASettingsFile, kind);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("settings.json"));
        const QByteArray native = QFile::encodeName(path);
        switch (kind) {
        case NotASettingsFile::fifo:
            // Opening a pipe for reading normally blocks until a writer comes, and here none ever
            // does.
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
            break;
        case NotASettingsFile::linkToDevZero:
            QCOMPARE(::symlink("/dev/zero", native.constData()), 0);
            break;
        case NotASettingsFile::sparse50MB: {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file begins with readable JSON and the rest is a hole of zeros. If the store
            // took the start as settings, k would be present below.
            f.write(R"({"k": 1})");
            QVERIFY(f.resize(50LL * 1000 * 1000));
            break;
        }
        }
        QElapsedTimer timer;
        timer.start();
        SettingsStore store(path);
        // A generous bound: it catches reading through the large content, not a slow machine.
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY2(store.lastError().startsWith(QStringLiteral("settings file is damaged: ")),
                 qPrintable(store.lastError()));
        QVERIFY(!store.contains(QStringLiteral("k")));

        const QString aside = asideName(tmp.path());
        QVERIFY2(!aside.isEmpty(), "not moved aside");
        // The message names the new place, so the user can find what was moved.
        QVERIFY(store.lastError().contains(aside));
        struct stat st {};
        // lstat() looks at the link itself where stat() would follow it to the device.
        QCOMPARE(::lstat(QFile::encodeName(aside).constData(), &st), 0);
        switch (kind) {
        case NotASettingsFile::fifo:
            QVERIFY(S_ISFIFO(st.st_mode));
            break;
        case NotASettingsFile::linkToDevZero:
            QVERIFY(S_ISLNK(st.st_mode));
            break;
        case NotASettingsFile::sparse50MB:
            QVERIFY(S_ISREG(st.st_mode));
            // The full size shows that the file was moved whole, neither cut nor rewritten.
            QCOMPARE(qint64(st.st_size), 50LL * 1000 * 1000);
            break;
        }

        QVERIFY(store.setValue(QStringLiteral("x"), 1));
        // The write put an ordinary file in the freed place, so a fresh store loads it without
        // error and moves nothing: there is still exactly one file aside, the same one.
        SettingsStore again(path);
        QVERIFY(again.lastError().isEmpty());
        QCOMPARE(again.intValue(QStringLiteral("x"), 0), qint64(1));
        QCOMPARE(asideName(tmp.path()), aside);
    }

    void unwritableFolderIsReportedNotFatal()
    {
        QTemporaryDir tmp;
        // A plain file where the folder should be makes the write fail for every user, even root,
        // which permission bits would not.
        QFile blocker(tmp.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SettingsStore store(tmp.filePath(QStringLiteral("file/settings.json")));
        QVERIFY(!store.setValue(QStringLiteral("k"), 1));
        QVERIFY(!store.lastError().isEmpty());
        // The value holds in memory for this run although it could not be saved.
        QCOMPARE(store.intValue(QStringLiteral("k"), 0), qint64(1));
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_SettingsStore.moc"
