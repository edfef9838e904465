/*
 * Checks where PlatformPaths puts the program's folders, by pointing HOME and the XDG variables at
 * temporary folders, and how makeFolder() reports its result. The variables are process-wide and
 * are not restored, so each test sets or unsets the ones it depends on.
 */
#include "PlatformPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestPlatformPaths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placesFollowXdgVariables()
    {
        QTemporaryDir tmp;
        const QString root = tmp.path();
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
        qputenv("XDG_STATE_HOME", QFile::encodeName(root + "/state"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "/cache"));
        QCOMPARE(PlatformPaths::dataFolder(), root + "/data/VellHttpUploader");
        QCOMPARE(PlatformPaths::logFolder(), root + "/state/Vell");
        QCOMPARE(PlatformPaths::settingsFile(), root + "/config/VellHttpUploader/settings.json");
        QCOMPARE(PlatformPaths::bodyCacheFolder(), root + "/cache/VellHttpUploader/bodies");
    }

    void defaultsLieInHome()
    {
        QTemporaryDir tmp;
        // Moves the home folder as well, so the expected paths don't depend on who runs the test.
        qputenv("HOME", QFile::encodeName(tmp.path()));
        for (const char *v : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qunsetenv(v);
        QCOMPARE(PlatformPaths::logFolder(), tmp.path() + "/.local/state/Vell");
        QCOMPARE(PlatformPaths::dataFolder(), tmp.path() + "/.local/share/VellHttpUploader");
        // Relative values are ignored, as the XDG rules say.
        qputenv("XDG_CACHE_HOME", "relative/cache");
        // With the relative value ignored, the result is the same as if the variable were unset:
        // .cache in the home folder.
        QCOMPARE(PlatformPaths::bodyCacheFolder(), tmp.path() + "/.cache/VellHttpUploader/bodies");
        QCOMPARE(PlatformPaths::sharedFolder(), tmp.path() + "/Public");
        QCOMPARE(PlatformPaths::uploadRoot(), tmp.path() + "/Public/VellHttpUploader");
    }

    void makeFolderSetsModeAndReportsFailure()
    {
        QTemporaryDir tmp;
        const QString deep = tmp.path() + "/a/b/c";
        // An empty string means success; missing parents are created on the way.
        QCOMPARE(PlatformPaths::makeFolder(deep, 0700), QString());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(deep).constData(), &st), 0);
        // The mask drops the file type bits and leaves the permissions to compare.
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QFile f(tmp.path() + "/file");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // A plain file stands where a parent folder is needed.
        QVERIFY(!PlatformPaths::makeFolder(tmp.path() + "/file/x").isEmpty());
        // The path exists but is no folder, which must not count as already made.
        QVERIFY(!PlatformPaths::makeFolder(tmp.path() + "/file").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPlatformPaths)
#include "tst_PlatformPaths.moc"
