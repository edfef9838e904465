#include "PlatformPaths.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestSettingsStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void valuesKeepTheirTypesAcrossAReload()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("cfg/settings.json"));
        {
            SettingsStore store(path);
            QVERIFY(store.setValue(QStringLiteral("IsRunning"), true));
            QVERIFY(store.setValue(QStringLiteral("MaxConcurrentPhotos"), 4));
            QVERIFY(store.setValue(QStringLiteral("Ratio"), 0.5));
            QVERIFY(store.setValue(QStringLiteral("Account"), QStringLiteral("0042")));
            QVERIFY(store.setValue(QStringLiteral("Exts"), QStringList{QStringLiteral("mp4"), QStringLiteral("mov")}));
        }
        SettingsStore again(path);
        QCOMPARE(again.value(QStringLiteral("IsRunning")).typeId(), QMetaType::Bool);
        QCOMPARE(again.boolValue(QStringLiteral("IsRunning"), false), true);
        QCOMPARE(again.intValue(QStringLiteral("MaxConcurrentPhotos"), 0), qint64(4));
        QCOMPARE(again.doubleValue(QStringLiteral("Ratio"), 0), 0.5);
        // A text of digits stays a text.
        QCOMPARE(again.value(QStringLiteral("Account")).typeId(), QMetaType::QString);
        QCOMPARE(again.stringValue(QStringLiteral("Account")), QStringLiteral("0042"));
        QCOMPARE(again.stringListValue(QStringLiteral("Exts")), (QStringList{QStringLiteral("mp4"), QStringLiteral("mov")}));
        // A value of another type than asked for gives the fallback.
        QCOMPARE(again.boolValue(QStringLiteral("Account"), true), true);
        QCOMPARE(again.stringValue(QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
        QVERIFY(!again.contains(QStringLiteral("missing")));
    }

    void signalsEachChangedKeyOnce()
    {
        QTemporaryDir tmp;
        SettingsStore store(tmp.filePath(QStringLiteral("settings.json")));
        QSignalSpy spy(&store, &SettingsStore::changed);
        store.setValue(QStringLiteral("a"), 1);
        store.setValue(QStringLiteral("a"), 1);     // same value: silent
        store.setValue(QStringLiteral("a"), 2);
        store.setValue(QStringLiteral("b"), QStringLiteral("x"));
        store.remove(QStringLiteral("missing"));    // nothing to remove: silent
        store.remove(QStringLiteral("b"));
        QStringList keys;
        for (const auto &args : spy)
            keys.append(args.at(0).toString());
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
        SettingsStore other(path);
        other.setValue(QStringLiteral("changed"), 2);
        other.remove(QStringLiteral("gone"));
        other.setValue(QStringLiteral("new"), true);

        QSignalSpy spy(&store, &SettingsStore::changed);
        store.reload();
        QStringList keys;
        for (const auto &args : spy)
            keys.append(args.at(0).toString());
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
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{ not json");
        }
        SettingsStore store(path);
        QVERIFY(store.lastError().startsWith(QStringLiteral("settings file is damaged: ")));
        QVERIFY(!store.contains(QStringLiteral("x")));
        QVERIFY(store.setValue(QStringLiteral("x"), 1));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        QVERIFY(doc.isObject());
        QCOMPARE(doc.object().value(QStringLiteral("x")).toInt(), 1);
        // No temporary file is left beside it.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("settings.json")});
    }

    void unwritableFolderIsReportedNotFatal()
    {
        QTemporaryDir tmp;
        QFile blocker(tmp.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SettingsStore store(tmp.filePath(QStringLiteral("file/settings.json")));
        QVERIFY(!store.setValue(QStringLiteral("k"), 1));
        QVERIFY(!store.lastError().isEmpty());
        QCOMPARE(store.intValue(QStringLiteral("k"), 0), qint64(1));
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_SettingsStore.moc"
