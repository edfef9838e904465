/*
 * Checks how the settings of one upload set are read from a JSON settings file, and what is used
 * when a stored value is absent or unusable. Each test writes raw values under the set's keys and
 * reads them back through a newly built prefs object, so that type checks, trimming, clamping and
 * defaults all run on the way out. The data functions feed the test of the same name, and in
 * several of them an empty expected text means that the default must come back. Later tests check
 * the combined config and that a prefs object keeps following the store.
 */
#include "QN7UploadPrefs.h"

#include "PlatformPaths.h"
#include "SettingsStore.h"

#include <QtTest>

#include <memory>

using Key = QN7UploadPrefs::Key;

// The temporary folder serves all test functions, while the store is made anew for each. `m_dir`
// is declared before `m_store`, so the folder outlives the store that has its file there.
class tst_QN7UploadPrefs : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;

    // Built anew at each call and tied to the current store by a plain pointer. Such an object
    // must not be kept beyond one test function, because init() replaces the store.
    QN7UploadPrefs prefs() const { return QN7UploadPrefs::forSet(QStringLiteral("qn7"), m_store.get()); }
    // Uses the key function under test, so a wrong key would go unnoticed by tests that write and
    // read through it. keys() guards against that by comparing with literal text.
    QString storeKey(Key key) const { return prefs().key(key); }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row. The file has to
    // go before the new store is opened, or values from the previous row would be read back and
    // tests of defaults would depend on their order.
    void init()
    {
        QFile::remove(m_dir.filePath("settings.json"));
        m_store = std::make_unique<SettingsStore>(m_dir.filePath("settings.json"));
    }

    // An empty store must give a complete, usable set of values and stay untouched by being read.
    void freshStoreGivesEveryDefault()
    {
        const QN7UploadPrefs p = prefs();
        QCOMPARE(p.keyPrefix(), QStringLiteral("prefUploadSet_qn7_"));
        QCOMPARE(p.defaults(), m_store.get());
        QCOMPARE(p.account(), QStringLiteral("kestrovane"));
        QCOMPARE(p.locationID(), QStringLiteral("QUILLMAP"));
        QCOMPARE(p.baseURL(), QUrl(QStringLiteral(VELL_QN7_BASE_URL)));
        QCOMPARE(p.baseURL().scheme(), QStringLiteral("https"));
        // The default base address has no path, not even a single slash.
        QCOMPARE(p.baseURL().path(), QString());
        QCOMPARE(p.isRunning(), false);
        QCOMPARE(p.showThumbnails(), true);
        QCOMPARE(p.maxConcurrentPhotos(), 4);
        QCOMPARE(p.maxConcurrentMovies(), 2);
        QCOMPARE(p.importCollision(), QN7ImportCollision::duplicate);
        QCOMPARE(p.doneCollision(), QN7DoneCollision::keepBoth);
        QCOMPARE(p.keypw(), QStringLiteral(VELL_QN7_KEYPW));
        QVERIFY(p.isUnset(Key::forUploadFolder));
        QVERIFY(p.isUnset(Key::doneFolder));

        const QString root = PlatformPaths::sharedFolder() + QStringLiteral("/VellHttpUploader");
        // The default path carries no trailing slash, whereas the folder URLs below end with one.
        QCOMPARE(p.defaultFolderPath(Key::forUploadFolder), root + "/forUpload");
        QCOMPARE(p.defaultFolderPath(Key::doneFolder), root + "/doneUpload");
        QCOMPARE(p.forUploadFolder(), QUrl::fromLocalFile(root + "/forUpload/"));
        QCOMPARE(p.doneFolder(), QUrl::fromLocalFile(root + "/doneUpload/"));
        QVERIFY(m_store->path().endsWith("settings.json"));
        QVERIFY(!QFile::exists(m_store->path())); // reading never writes
    }

    // The "qn7" set lives directly in the shared root, while another set gets a subfolder named
    // after it: "beta" gives /VellHttpUploader/beta/doneUpload. Without that, two sets would share
    // their folders.
    void otherSetsGetTheirOwnRootAndPrefix()
    {
        const QN7UploadPrefs p = QN7UploadPrefs::forSet(QStringLiteral("beta"), m_store.get());
        QCOMPARE(p.keyPrefix(), QStringLiteral("prefUploadSet_beta_"));
        QCOMPARE(p.defaultFolderPath(Key::doneFolder),
                 PlatformPaths::sharedFolder() + QStringLiteral("/VellHttpUploader/beta/doneUpload"));
        QCOMPARE(p.key(Key::listTab), QStringLiteral("uiUploadSet_beta_ListTab"));
    }

    // The names stand in the order of the enum, because the row number is later cast to a key. A
    // new key needs its name at the matching position here, and the count of 13 changed here, in
    // keys() and in the distinctness test.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("suffix");
        const char *names[] = {
            "Account", "LocationID",          "ForUploadFolder",     "DoneFolder",      "IsRunning",
            "BaseURL", "MaxConcurrentPhotos", "MaxConcurrentMovies", "ImportCollision", "DoneCollision",
            "ListTab", "ShowThumbnails",      "ProgressStyle"};
        for (int i = 0; i < 13; ++i)
            QTest::newRow(names[i]) << i << QString::fromLatin1(names[i]);
    }

    // Checks one key in four directions: its position in allKeys(), its suffix, the way back from
    // the suffix, and the full key in the store. These names are what saved settings are found by,
    // so changing one would orphan the values already stored.
    void keys()
    {
        QFETCH(int, key);
        QFETCH(QString, suffix);
        const Key k = Key(key);
        QCOMPARE(QN7UploadPrefs::allKeys().size(), 13);
        QCOMPARE(QN7UploadPrefs::allKeys().at(key), k);
        QCOMPARE(QN7UploadPrefs::suffix(k), suffix);
        QCOMPARE(QN7UploadPrefs::keyFromSuffix(suffix), std::optional<Key>(k));
        // The list tab is the exception: its prefix starts with "ui" where the others have "pref",
        // so prefUploadSet_qn7_ becomes uiUploadSet_qn7_ListTab.
        const QString expected = k == Key::listTab ? QStringLiteral("uiUploadSet_qn7_ListTab")
                                                   : QStringLiteral("prefUploadSet_qn7_") + suffix;
        QCOMPARE(prefs().key(k), expected);
        // A prefix without "pref" is used unchanged, for the list tab too.
        const QN7UploadPrefs plain(QStringLiteral("set1."), m_store.get(), {}, {}, QStringLiteral("https://h"), {}, 4,
                                   2, QN7ImportCollision::duplicate, QN7DoneCollision::keepBoth);
        QCOMPARE(plain.key(k), QStringLiteral("set1.") + suffix);
    }

    // Two keys with the same value would overwrite each other's setting. The suffix lookup accepts
    // exact text only, so "account" fails by its case and "Account " by its blank; "KeyPW" is a
    // stored setting too, but not a member of the enum.
    void keysAreDistinctAndSuffixMatchIsExact()
    {
        const QList<Key> all = QN7UploadPrefs::allKeys();
        QCOMPARE(QSet<Key>(all.begin(), all.end()).size(), 13);
        for (const char *text : {"account", "Account ", "", "KeyPW", "listTab"})
            QVERIFY2(!QN7UploadPrefs::keyFromSuffix(QString::fromLatin1(text)), text);
    }

    // These are the values offered for choice, not the only ones accepted: limits() expects a
    // stored 5 to pass for photos although it is not in the list. The ends, 1 to 8 and 1 to 3,
    // match the clamping there.
    void limitChoices()
    {
        QCOMPARE(QN7UploadPrefs::photoLimitChoices, (QList<int>{1, 2, 4, 6, 8}));
        QCOMPARE(QN7UploadPrefs::movieLimitChoices, (QList<int>{1, 2, 3}));
    }

    // Only stored text counts, so the number 7 gives the default and not "7". Blanks, tabs and
    // newlines are removed at both ends, and text that is empty after that counts as not set.
    void textSettings_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("account");
        QTest::newRow("plain") << QVariant("acme") << "acme";
        QTest::newRow("blanks and newline trimmed") << QVariant("  acme \n") << "acme";
        QTest::newRow("tabs trimmed") << QVariant("\tacme\t") << "acme";
        QTest::newRow("inner blank kept") << QVariant(" ac me ") << "ac me";
        QTest::newRow("blanks only") << QVariant("   \n ") << "kestrovane";
        QTest::newRow("empty") << QVariant("") << "kestrovane";
        QTest::newRow("number") << QVariant(7) << "kestrovane";
        QTest::newRow("bool") << QVariant(true) << "kestrovane";
    }

    // The same stored value goes to three text settings with different defaults. The account
    // default in the expected column therefore only marks the rows that fall back; each of the
    // other two is then compared with its own default.
    void textSettings()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, account);
        m_store->setValue(storeKey(Key::account), stored);
        m_store->setValue(storeKey(Key::locationID), stored);
        m_store->setValue(storeKey(Key::progressStyle), stored);
        const bool fellBack = account == QStringLiteral("kestrovane");
        QCOMPARE(prefs().account(), account);
        QCOMPARE(prefs().locationID(), fellBack ? QStringLiteral("QUILLMAP") : account);
        QCOMPARE(prefs().string(Key::progressStyle, "dflt"), fellBack ? QStringLiteral("dflt") : account);
    }

    // Only a real bool is taken. The text "false" and the number 0 must not be converted: both
    // give the default, which shows as false for isRunning but true for showThumbnails.
    void flags_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("isRunning");
        QTest::addColumn<bool>("showThumbnails");
        QTest::newRow("true") << QVariant(true) << true << true;
        QTest::newRow("false") << QVariant(false) << false << false;
        QTest::newRow("text") << QVariant("false") << false << true;
        QTest::newRow("number") << QVariant(0) << false << true;
    }

    void flags()
    {
        QFETCH(QVariant, stored);
        m_store->setValue(storeKey(Key::isRunning), stored);
        m_store->setValue(storeKey(Key::showThumbnails), stored);
        QTEST(prefs().isRunning(), "isRunning");
        QTEST(prefs().showThumbnails(), "showThumbnails");
    }

    // Whole numbers are clamped to 1..8 for photos and 1..3 for movies, so 12 gives 8 and 3, and
    // -3 gives 1 and 1. Anything that is not a whole number falls back to the defaults 4 and 2,
    // without rounding or converting.
    void limits_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("movies");
        QTest::newRow("in range") << QVariant(2) << 2 << 2;
        QTest::newRow("zero") << QVariant(0) << 1 << 1;
        QTest::newRow("negative") << QVariant(-3) << 1 << 1;
        QTest::newRow("twelve") << QVariant(12) << 8 << 3;
        QTest::newRow("five") << QVariant(5) << 5 << 3;
        // Far beyond the range of int, so it has to be clamped while still a double; converting it
        // first would be undefined.
        QTest::newRow("huge") << QVariant(1e300) << 8 << 3;
        QTest::newRow("whole double") << QVariant(6.0) << 6 << 3;
        QTest::newRow("fraction") << QVariant(2.5) << 4 << 2;
        QTest::newRow("text") << QVariant("6") << 4 << 2;
        QTest::newRow("bool") << QVariant(true) << 4 << 2;
        QTest::newRow("list") << QVariant(QStringList{"6"}) << 4 << 2;
    }

    // The second store is opened on the same file while the first is alive, so the written values
    // must already be on disk by then. Text and bools must also come back as such, or a "6" that
    // was refused in memory would be accepted after a restart.
    void limits()
    {
        QFETCH(QVariant, stored);
        m_store->setValue(storeKey(Key::maxConcurrentPhotos), stored);
        m_store->setValue(storeKey(Key::maxConcurrentMovies), stored);
        QTEST(prefs().maxConcurrentPhotos(), "photos");
        QTEST(prefs().maxConcurrentMovies(), "movies");
        // The same after the file is read back: the types survive the disk.
        SettingsStore again(m_store->path());
        const QN7UploadPrefs p = QN7UploadPrefs::forSet("qn7", &again);
        QTEST(p.maxConcurrentPhotos(), "photos");
        QTEST(p.maxConcurrentMovies(), "movies");
    }

    // The store is empty, so the defaults held by the object are used, and they pass through the
    // same limits: 0 becomes 1 and 9 becomes 3.
    void defaultLimitsAreClamped()
    {
        QN7UploadPrefs p = prefs();
        p.defaultMaxConcurrentPhotos = 0;
        p.defaultMaxConcurrentMovies = 9;
        QCOMPARE(p.maxConcurrentPhotos(), 1);
        QCOMPARE(p.maxConcurrentMovies(), 3);
    }

    // Policy names must match exactly, and unlike the text settings they are not trimmed: " skip"
    // and "Skip" both give the default.
    void policies_data()
    {
        QTest::addColumn<QVariant>("importStored");
        QTest::addColumn<QVariant>("doneStored");
        QTest::addColumn<QN7ImportCollision>("import");
        QTest::addColumn<QN7DoneCollision>("done");
        QTest::newRow("skip, replace") << QVariant("skip") << QVariant("replace") << QN7ImportCollision::skip
                                       << QN7DoneCollision::replace;
        QTest::newRow("replace, keepBoth")
            << QVariant("replace") << QVariant("keepBoth") << QN7ImportCollision::replace << QN7DoneCollision::keepBoth;
        QTest::newRow("capitals") << QVariant("Skip") << QVariant("Replace") << QN7ImportCollision::duplicate
                                  << QN7DoneCollision::keepBoth;
        QTest::newRow("blanks") << QVariant(" skip") << QVariant("replace ") << QN7ImportCollision::duplicate
                                << QN7DoneCollision::keepBoth;
        // Each text is a valid name for the other setting only, so the two sets of names must not
        // be mixed.
        QTest::newRow("other text") << QVariant("keepBoth") << QVariant("duplicate") << QN7ImportCollision::duplicate
                                    << QN7DoneCollision::keepBoth;
        // Numbers are not read as positions in the enum.
        QTest::newRow("numbers") << QVariant(0) << QVariant(1) << QN7ImportCollision::duplicate
                                 << QN7DoneCollision::keepBoth;
    }

    void policies()
    {
        QFETCH(QVariant, importStored);
        QFETCH(QVariant, doneStored);
        m_store->setValue(storeKey(Key::importCollision), importStored);
        m_store->setValue(storeKey(Key::doneCollision), doneStored);
        QTEST(prefs().importCollision(), "import");
        QTEST(prefs().doneCollision(), "done");
    }

    // An address needs a host and the scheme http or https; otherwise the default is used. Blanks
    // around it are trimmed, but a trailing slash or a path is kept as stored, so code that
    // appends a path has to cope with both forms.
    void baseURL_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected"); // empty: the default
        QTest::newRow("https") << QVariant("https://up.example.org") << "https://up.example.org";
        QTest::newRow("trailing slash kept") << QVariant("https://up.example.org/") << "https://up.example.org/";
        QTest::newRow("path and port") << QVariant("http://127.0.0.1:8080/svc") << "http://127.0.0.1:8080/svc";
        QTest::newRow("blanks trimmed") << QVariant("  https://up.example.org \n") << "https://up.example.org";
        QTest::newRow("blanks only") << QVariant("   ") << "";
        QTest::newRow("bare word") << QVariant("upload") << "";
        QTest::newRow("no host") << QVariant("https://") << "";
        QTest::newRow("space in host") << QVariant("https://up example.org") << "";
        QTest::newRow("other scheme") << QVariant("ftp://up.example.org") << "";
        QTest::newRow("number") << QVariant(42) << "";
    }

    void baseURL()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        m_store->setValue(storeKey(Key::baseURL), stored);
        QCOMPARE(prefs().baseURL(), QUrl(expected.isEmpty() ? QStringLiteral(VELL_QN7_BASE_URL) : expected));
    }

    // A usable folder is an absolute path or one that starts from the home folder; it comes back
    // with exactly one slash at the end. Anything else, a relative path included, counts as unset
    // and gives the default folder.
    void folders_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("unset");
        QTest::addColumn<QString>("path"); // "~" stands for the home folder; empty: the default
        QTest::newRow("absolute") << QVariant("/data/in") << false << "/data/in/";
        QTest::newRow("trailing slash") << QVariant("/data/in/") << false << "/data/in/";
        // Folder names are not trimmed, since a blank at the end may belong to the name. For the
        // same reason a blank in front makes the path not absolute, so that row counts as unset.
        QTest::newRow("not trimmed") << QVariant("/data/in ") << false << "/data/in /";
        QTest::newRow("tilde slash") << QVariant("~/Drop") << false << "~/Drop/";
        QTest::newRow("tilde alone") << QVariant("~") << false << "~/";
        QTest::newRow("tilde unknown user") << QVariant("~no-such-user-q7/x") << true << "";
        QTest::newRow("empty") << QVariant("") << true << "";
        QTest::newRow("relative") << QVariant("Pictures/in") << true << "";
        QTest::newRow("leading blank") << QVariant(" /data/in") << true << "";
        QTest::newRow("number") << QVariant(3) << true << "";
        QTest::newRow("bool") << QVariant(true) << true << "";
    }

    // Both folders get the same stored value and must follow the same rules, differing only in
    // their defaults. The paths need not exist: reading the setting does not depend on the disk.
    void folders()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, unset);
        QFETCH(QString, path);
        m_store->setValue(storeKey(Key::forUploadFolder), stored);
        m_store->setValue(storeKey(Key::doneFolder), stored);
        const QN7UploadPrefs p = prefs();
        // Replaces only the tilde itself, so "~/Drop/" becomes the home folder followed by
        // "/Drop/".
        if (path.startsWith(u'~'))
            path = QDir::homePath() + path.mid(1);
        for (Key key : {Key::forUploadFolder, Key::doneFolder}) {
            QCOMPARE(p.isUnset(key), unset);
            // The default path has no slash at the end, so one is added to compare it with the
            // folder URL.
            const QUrl expected = QUrl::fromLocalFile(path.isEmpty() ? p.defaultFolderPath(key) + u'/' : path);
            QCOMPARE(p.folderURL(key), expected);
            QVERIFY(p.folderURL(key).isLocalFile());
            QVERIFY(p.folderURL(key).path().endsWith(u'/'));
        }
        QCOMPARE(p.forUploadFolder(), p.folderURL(Key::forUploadFolder));
        QCOMPARE(p.doneFolder(), p.folderURL(Key::doneFolder));
    }

    // Accepted is text of exactly eight characters, each a digit or a lower-case letter from a to
    // f, without trimming. The number 12345678 would fit as text but is refused because it is not
    // stored as text.
    void keypw_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected"); // empty: the built-in value
        QTest::newRow("valid") << QVariant("0a1b2c3d") << "0a1b2c3d";
        QTest::newRow("capitals") << QVariant("0A1B2C3D") << "";
        QTest::newRow("seven") << QVariant("0a1b2c3") << "";
        QTest::newRow("nine") << QVariant("0a1b2c3d4") << "";
        QTest::newRow("not hex") << QVariant("0a1b2c3g") << "";
        QTest::newRow("blanks") << QVariant(" 0a1b2c3d") << "";
        QTest::newRow("number") << QVariant(12345678) << "";
    }

    void keypw()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        // The built-in value must have the required length as well, since it is used whenever the
        // stored one is refused.
        QCOMPARE(QString(VELL_QN7_KEYPW).size(), 8);
        // Written with its literal key, because this setting has no entry in the enum and
        // storeKey() cannot name it.
        m_store->setValue(QStringLiteral("prefUploadSet_qn7_KeyPW"), stored);
        QCOMPARE(prefs().keypw(), expected.isEmpty() ? QStringLiteral(VELL_QN7_KEYPW) : expected);
        QCOMPARE(prefs().config().keypw, prefs().keypw());
    }

    // The config must carry the cleaned values, not the raw ones: " acme " arrives as "acme", the
    // photo limit 12 as 8, and "~/done" as a folder under home with a slash at the end.
    void configCarriesSettingsAndFixedValues()
    {
        m_store->setValue(storeKey(Key::account), " acme ");
        m_store->setValue(storeKey(Key::locationID), "LOC1");
        m_store->setValue(storeKey(Key::baseURL), "http://127.0.0.1:9/");
        m_store->setValue(storeKey(Key::maxConcurrentPhotos), 12);
        m_store->setValue(storeKey(Key::maxConcurrentMovies), 1);
        m_store->setValue(storeKey(Key::forUploadFolder), "/data/in");
        m_store->setValue(storeKey(Key::doneFolder), "~/done");
        m_store->setValue(storeKey(Key::importCollision), "skip");
        m_store->setValue(storeKey(Key::doneCollision), "replace");
        // The engine's own defaults must not stand in for the fixed values.
        const QN7UploadConfig c = prefs().config();
        QCOMPARE(c.baseURL, QUrl("http://127.0.0.1:9/"));
        QCOMPARE(c.account, QStringLiteral("acme"));
        QCOMPARE(c.locationID, QStringLiteral("LOC1"));
        QCOMPARE(c.keypw, QStringLiteral(VELL_QN7_KEYPW));
        // From here to the movie extensions, and again from the retry delay to the shortest rescan
        // gap, the values are fixed and not read from the store. The upload paths and form field
        // names are part of the request sent to the service, so changing one here means changing
        // what is sent.
        QCOMPARE(c.photoPath, QStringLiteral("upload"));
        QCOMPARE(c.moviePath, QStringLiteral("upload/video"));
        QCOMPARE(c.photoPartName, QStringLiteral("imgfile"));
        QCOMPARE(c.moviePartName, QStringLiteral("videofile"));
        QCOMPARE(c.movieExtensions, (QStringList{"mp4", "mov", "m4v"}));
        QCOMPARE(c.maxConcurrentPhotos, 8);
        QCOMPARE(c.maxConcurrentMovies, 1);
        QCOMPARE(c.forUploadFolder, QUrl::fromLocalFile("/data/in/"));
        QCOMPARE(c.doneFolder, QUrl::fromLocalFile(QDir::homePath() + "/done/"));
        QCOMPARE(c.retryDelaySeconds, 30.0);
        QCOMPARE(c.stableSeconds, 2.0);
        QCOMPARE(c.scanIntervalSeconds, 3.0);
        QCOMPARE(c.minRescanSeconds, 0.5);
        QCOMPARE(c.importCollision, QN7ImportCollision::skip);
        QCOMPARE(c.doneCollision, QN7DoneCollision::replace);
    }

    // One prefs object is kept across the changes, which shows that it does not cache: a new value
    // is seen at the next read, and removing the key brings the default back.
    void everyReadFollowsTheStore()
    {
        const QN7UploadPrefs p = prefs();
        QCOMPARE(p.account(), QStringLiteral("kestrovane"));
        m_store->setValue(storeKey(Key::account), "later");
        QCOMPARE(p.account(), QStringLiteral("later"));
        m_store->remove(storeKey(Key::account));
        QCOMPARE(p.account(), QStringLiteral("kestrovane"));
    }
};

// These tests need no window system, so they run with a core application only.
QTEST_GUILESS_MAIN(tst_QN7UploadPrefs)
#include "tst_QN7UploadPrefs.moc"
