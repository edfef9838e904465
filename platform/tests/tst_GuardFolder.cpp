// Which folders may hold the single-instance lock and the hand-over socket: only one that nobody
// but this user can change, and the socket's address fits whatever the folder's path.
#include "GuardFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

class TestGuardFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyThisUsersOwnFolder_data();
    void onlyThisUsersOwnFolder();
    void missingFolderIsMadePrivate();
    void socketAddressFitsAnyPath();
};

void TestGuardFolder::onlyThisUsersOwnFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("private") << "0700" << QString();
    QTest::newRow("readable by others") << "0755" << QString();
    QTest::newRow("shared and sticky") << "1777" << QStringLiteral("others may write in it (mode 1777)");
    QTest::newRow("group may write") << "0770" << QStringLiteral("others may write in it (mode 0770)");
    QTest::newRow("a link to a private folder")
        << "link" << QStringLiteral("it is not a folder of its own (a symbolic link or a file)");
    // The system's text, in the language the test runs in, as the guard says it.
    QTest::newRow("a file") << "file" << QString::fromLocal8Bit(std::strerror(ENOTDIR));
}

void TestGuardFolder::onlyThisUsersOwnFolder()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("place"));
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("real"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("real")), path));
    } else if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QCOMPARE(::mkdir(native.constData(), 0700), 0);
        QCOMPARE(::chmod(native.constData(), mode_t(kind.toUInt(nullptr, 8))), 0);
    }
    QString said = QStringLiteral("unset");
    const GuardFolder folder = GuardFolder::open(path, GuardFolder::Making::whenMissing, &said);
    QCOMPARE(said, why);
    QCOMPARE(folder.isOpen(), why.isEmpty());
    if (kind.startsWith(u'0') || kind.startsWith(u'1')) {
        // Found as it is, never changed.
        struct stat st {};
        QCOMPARE(::stat(native.constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(kind.toUInt(nullptr, 8)));
    }
}

void TestGuardFolder::missingFolderIsMadePrivate()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a/b"));
    QString why;
    QVERIFY(!GuardFolder::open(path, GuardFolder::Making::nothing, &why).isOpen());
    const GuardFolder folder = GuardFolder::open(path, GuardFolder::Making::programsOwn, &why);
    QVERIFY2(folder.isOpen(), qPrintable(why));
    QCOMPARE(QFileInfo(path).permissions() & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadOther),
             QFile::Permissions());
    // The program's own folder left open by an older build is closed to others.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    QVERIFY(GuardFolder::open(path, GuardFolder::Making::programsOwn, &why).isOpen());
    QCOMPARE(QFileInfo(path).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
}

// A path far longer than an AF_UNIX address holds: the socket is bound and reached through the
// open folder, and lies in the folder itself.
void TestGuardFolder::socketAddressFitsAnyPath()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QString(150, u'd'));
    QString why;
    const GuardFolder folder = GuardFolder::open(path, GuardFolder::Making::whenMissing, &why);
    QVERIFY2(folder.isOpen(), qPrintable(why));
    const QByteArray address = QFile::encodeName(folder.socketAddress(QStringLiteral("VellHttpUploader-1.socket")));
    QVERIFY(!address.isEmpty());
    QVERIFY(size_t(address.size()) < sizeof(sockaddr_un::sun_path));
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    std::memcpy(un.sun_path, address.constData(), size_t(address.size()));
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(server >= 0);
    QCOMPARE(::bind(server, reinterpret_cast<const sockaddr *>(&un), sizeof un), 0);
    QCOMPARE(::listen(server, 1), 0);
    QVERIFY(QFileInfo(path + QStringLiteral("/VellHttpUploader-1.socket")).exists());
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QCOMPARE(::connect(client, reinterpret_cast<const sockaddr *>(&un), sizeof un), 0);
    ::close(client);
    ::close(server);
}

QTEST_GUILESS_MAIN(TestGuardFolder)
#include "tst_GuardFolder.moc"
