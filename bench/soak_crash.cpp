// Crash soak of the whole program: N photos and M movie pairs written into forUpload while the
// built program (its test copy, with the crash tests' stop points) sends them through a fault proxy on 127.0.0.1 that
// loses a share of the service's answers after the service stored the file, and K times kill -9 of the program, each
// followed by a fresh start. At the end it counts what the promise forbids:
//
//   lost                     a written file whose bytes are neither in done nor in forUpload
//   doubled in done          a written file whose bytes lie more than once in done
//   done without acceptance  a done file whose bytes the service never stored
//   received more than once  a written file the service stored twice or more (lost answers make
//                            these; reported, not a fault)
//   records missing          a done file at the top of done without a done-index record (those
//                            of subfolders are pruned 300 s after they were made, by design)
//   temporaries left         hidden files in either folder, move records left in the data folder
//
// Usage: soak_crash [--photos N] [--pairs M] [--kills K] [--loss SHARE] [--same-fs] [--smoke]
// --smoke: 20 photos, 2 pairs, 2 kills, no answers lost (so no 30 s retry wait): seconds.
// By default done lies on /dev/shm when that is another file system, so moves are copies. Three
// in ten of the photos and of the pairs lie in subfolders of forUpload (one or two levels deep).

#include "QN7DoneIndex.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>

namespace {

QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

void pump(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                        int(std::max<qint64>(1, deadline.remainingTime())));
}

// Waits for a program's end while the service and the proxy (on this thread) go on answering.
bool waitEnded(QProcess &p, int ms)
{
    QDeadlineTimer deadline(ms);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return p.state() == QProcess::NotRunning;
}

// Forwards connections to the service; loses the share `loss` of the answers: once the service
// has answered (it stored the file), the proxy closes the client's connection instead of passing
// the answer on.
class FaultProxy : public QObject {
public:
    FaultProxy(quint16 upstream, double loss) : m_upstream(upstream), m_loss(loss)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                join(client);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int lost = 0;
    int passed = 0;

private:
    void join(QTcpSocket *client)
    {
        auto *up = new QTcpSocket(client);
        auto awaiting = std::make_shared<bool>(false);
        up->connectToHost(QHostAddress::LocalHost, m_upstream);
        connect(client, &QTcpSocket::readyRead, up, [client, up, awaiting] {
            *awaiting = true;
            up->write(client->readAll());
        });
        connect(up, &QTcpSocket::connected, up, [client, up] { up->write(client->readAll()); });
        connect(up, &QTcpSocket::readyRead, client, [this, client, up, awaiting] {
            if (*awaiting) {
                *awaiting = false;
                if (QRandomGenerator::global()->generateDouble() < m_loss) {
                    ++lost;
                    up->abort();
                    client->abort();
                    client->deleteLater();
                    return;
                }
                ++passed;
            }
            client->write(up->readAll());
        });
        connect(up, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, client, [client] { client->deleteLater(); });
    }

    QTcpServer m_server;
    quint16 m_upstream;
    double m_loss;
};

// The file parts of a multipart body: name and bytes.
QList<QPair<QString, QByteArray>> fileParts(const TestHttpServer::Request &r)
{
    QList<QPair<QString, QByteArray>> parts;
    const QByteArray type = r.header("Content-Type");
    const int at = type.indexOf("boundary=");
    if (at < 0)
        return parts;
    const QByteArray delimiter = "\r\n--" + type.mid(at + 9).trimmed();
    static const QRegularExpression nameRe(QStringLiteral("filename=\"([^\"]*)\""));
    qsizetype pos = 0;
    for (;;) {
        const qsizetype head = r.body.indexOf("filename=\"", pos);
        if (head < 0)
            break;
        const qsizetype start = r.body.indexOf("\r\n\r\n", head);
        if (start < 0)
            break;
        const qsizetype end = r.body.indexOf(delimiter, start + 4);
        if (end < 0)
            break;
        const auto m = nameRe.match(QString::fromUtf8(r.body.mid(head - 1, start - head + 1)));
        if (!m.captured(1).endsWith(QLatin1String(".xml")))
            parts.append({m.captured(1), r.body.mid(start + 4, end - start - 4)});
        pos = end;
    }
    return parts;
}

QStringList filesBelow(const QString &folder, bool hiddenOnly)
{
    QStringList all;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!hiddenOnly || it.fileName().startsWith(QLatin1Char('.')))
            all << QDir(folder).relativeFilePath(path);
    }
    all.sort();
    return all;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// As a capture program writes: beside, hidden, then renamed into place; `rel` may lie in a
// subfolder, made first.
bool placeFile(const QString &root, const QString &rel, const QByteArray &bytes)
{
    const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? root : root + QLatin1Char('/') + rel.left(slash);
    const QString name = rel.mid(slash + 1);
    if (slash >= 0 && !QDir().mkpath(folder))
        return false;
    const QString tmp = folder + QStringLiteral("/.") + name + QStringLiteral(".writing");
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return QFile::rename(tmp, folder + QLatin1Char('/') + name);
}

QByteArray randomBytes(QRandomGenerator &rng, qsizetype size, const QByteArray &head)
{
    QByteArray b = head;
    b.resize(size);
    for (qsizetype i = head.size(); i + 4 <= size; i += 4) {
        const quint32 v = rng.generate();
        memcpy(b.data() + i, &v, 4);
    }
    return b;
}

dev_t deviceOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("photos"), QStringLiteral("photos"), QStringLiteral("N"), QStringLiteral("1000")});
    parser.addOption(
        {QStringLiteral("pairs"), QStringLiteral("movie pairs"), QStringLiteral("M"), QStringLiteral("20")});
    parser.addOption(
        {QStringLiteral("kills"), QStringLiteral("kill -9 count"), QStringLiteral("K"), QStringLiteral("15")});
    parser.addOption({QStringLiteral("loss"), QStringLiteral("share of answers lost"), QStringLiteral("SHARE"),
                      QStringLiteral("0.12")});
    parser.addOption({QStringLiteral("same-fs"), QStringLiteral("done on the same file system as forUpload")});
    parser.addOption({QStringLiteral("smoke"), QStringLiteral("a few files, a few kills, seconds")});
    parser.addOption({QStringLiteral("app"), QStringLiteral("the program"), QStringLiteral("PATH"),
                      QStringLiteral(VELL_TESTPOINTS_BINARY)});
    parser.addOption({QStringLiteral("keep"), QStringLiteral("keep the soak's folders and say where")});
    parser.addOption({QStringLiteral("timeout"), QStringLiteral("give up after seconds"), QStringLiteral("S"),
                      QStringLiteral("1800")});
    parser.process(app);
    const bool smoke = parser.isSet(QStringLiteral("smoke"));
    const int photos = smoke ? 20 : parser.value(QStringLiteral("photos")).toInt();
    const int pairs = smoke ? 2 : parser.value(QStringLiteral("pairs")).toInt();
    const int kills = smoke ? 2 : parser.value(QStringLiteral("kills")).toInt();
    const double loss = smoke ? 0.0 : parser.value(QStringLiteral("loss")).toDouble();
    QRandomGenerator rng(20261216);

    // A private user: home and every XDG folder in a temporary folder.
    QTemporaryDir root;
    QTemporaryDir shm(QStringLiteral("/dev/shm/qn7-soak-XXXXXX"));
    if (parser.isSet(QStringLiteral("keep"))) {
        root.setAutoRemove(false);
        shm.setAutoRemove(false);
        std::printf("soak folders: %s %s\n", qPrintable(root.path()), qPrintable(shm.path()));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = root.filePath(QStringLiteral("home"));
    env.insert(QStringLiteral("HOME"), home);
    for (const char *name : {"config", "data", "cache", "state", "runtime"}) {
        const QString folder = root.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        env.insert(
            QStringLiteral("XDG_%1_%2")
                .arg(QString::fromLatin1(name).toUpper(), QLatin1StringView(qstrcmp(name, "runtime") ? "HOME" : "DIR")),
            folder);
    }
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY",
                          "HTTPS_PROXY", "ALL_PROXY", "VELL_TEST_STOP_AT", "VELL_TEST_MOVE_ACROSS"})
        env.remove(QString::fromLatin1(v));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1"));

    const QString up = home + QStringLiteral("/Public/VellHttpUploader/forUpload");
    const bool across =
        !parser.isSet(QStringLiteral("same-fs")) && shm.isValid() && deviceOf(shm.path()) != deviceOf(root.path());
    const QString done = across ? shm.path() + QStringLiteral("/doneUpload")
                                : home + QStringLiteral("/Public/VellHttpUploader/doneUpload");
    QDir().mkpath(up);
    QDir().mkpath(done);

    // The service: stores every file it gets whole, refuses 3 % of the requests with 503 first.
    TestHttpServer service;
    service.setRecordBodies(true);
    QHash<QByteArray, int> stored; // digest -> times stored
    int refused = 0;
    service.setAnswerFunction([&](const TestHttpServer::Request &r) {
        if (!smoke && QRandomGenerator::global()->generateDouble() < 0.03) {
            ++refused;
            return TestHttpServer::Answer::plain(503, "busy");
        }
        for (const auto &part : fileParts(r))
            ++stored[digest(part.second)];
        return TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>");
    });
    FaultProxy proxy(service.port(), loss);

    QDir().mkpath(root.filePath(QStringLiteral("config/VellHttpUploader")));
    {
        QFile settings(root.filePath(QStringLiteral("config/VellHttpUploader/settings.json")));
        settings.open(QIODevice::WriteOnly);
        settings.write(QJsonDocument(QJsonObject{
                                         {QStringLiteral("prefUploadSet_qn7_BaseURL"),
                                          QStringLiteral("http://127.0.0.1:%1").arg(proxy.port())},
                                         {QStringLiteral("prefUploadSet_qn7_IsRunning"), true},
                                         {QStringLiteral("prefUploadSet_qn7_DoneFolder"), done},
                                     })
                           .toJson());
    }

    // What is written, by digest.
    QHash<QByteArray, QString> written;
    QList<QPair<QString, QByteArray>> toWrite;
    // Some files in subfolders of forUpload, as capture programs that sort by day or session
    // write them: their moves keep the subfolder in done.
    const auto subfolder = [](int i) {
        return i % 5 == 1    ? QStringLiteral("2026-12-17/")
               : i % 10 == 3 ? QStringLiteral("session-2/evening/")
                             : QString();
    };
    for (int i = 0; i < photos; ++i)
        toWrite.append({subfolder(i) + QStringLiteral("S01_%1.jpg").arg(i, 5, 10, QLatin1Char('0')),
                        randomBytes(rng, 20000 + rng.bounded(40000), QByteArray("\xff\xd8\xff\xe0", 4))});
    for (int i = 0; i < pairs; ++i) {
        const QString movie = subfolder(i) + QStringLiteral("PS_%1.mp4").arg(i, 3, 10, QLatin1Char('0'));
        toWrite.append({movie, randomBytes(rng, (smoke ? 200000 : 1500000) + rng.bounded(1500000),
                                           QByteArray("\0\0\0\x18"
                                                      "ftypmp42",
                                                      12))});
        toWrite.append({movie + QStringLiteral(".jpg"), randomBytes(rng, 30000, QByteArray("\xff\xd8\xff\xe0", 4))});
    }
    const int total = int(toWrite.size());

    QElapsedTimer clock;
    clock.start();
    auto start = [&](QProcess &p) {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(parser.value(QStringLiteral("app")));
        return p.waitForStarted(10000);
    };
    auto program = std::make_unique<QProcess>();
    if (!start(*program)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(parser.value(QStringLiteral("app"))));
        return 2;
    }

    int next = 0, killed = 0;
    const int deadlineSeconds = parser.value(QStringLiteral("timeout")).toInt();
    bool finished = false;
    while (clock.elapsed() < qint64(deadlineSeconds) * 1000) {
        // Capture goes on: a batch of files every 100 ms.
        for (int n = 0; n < 25 && next < total; ++n, ++next) {
            placeFile(up, toWrite.at(next).first, toWrite.at(next).second);
            written.insert(digest(toWrite.at(next).second), toWrite.at(next).first);
        }
        pump(100);
        service.clearRequests();
        // Kills spread over the work: the k-th once k/(K+1) of the files were stored, a little
        // later by chance, so it lands in a send, a move or a listing alike.
        if (killed < kills && qsizetype(stored.size()) * (kills + 1) >= qsizetype(total) * (killed + 1)) {
            pump(int(rng.bounded(400)));
            ::kill(pid_t(program->processId()), SIGKILL);
            waitEnded(*program, 10000);
            ++killed;
            program = std::make_unique<QProcess>();
            if (!start(*program))
                return 2;
        }
        if (next == total && killed == kills && filesBelow(up, false).isEmpty() &&
            filesBelow(done, false).size() >= total) {
            pump(3000); // anything stray shows now
            if (filesBelow(up, false).isEmpty()) {
                finished = true;
                break;
            }
        }
    }
    ::kill(pid_t(program->processId()), SIGTERM);
    waitEnded(*program, 20000);
    const double seconds = double(clock.elapsed()) / 1000.0;

    // The counts.
    QHash<QByteArray, int> inDone;
    QStringList doneFiles;
    for (const QString &rel : filesBelow(done, false)) {
        if (QFileInfo(rel).fileName().startsWith(QLatin1Char('.')))
            continue;
        doneFiles << rel;
        ++inDone[digest(readFile(done + QLatin1Char('/') + rel))];
    }
    QHash<QByteArray, int> waiting;
    for (const QString &rel : filesBelow(up, false))
        if (!QFileInfo(rel).fileName().startsWith(QLatin1Char('.')))
            ++waiting[digest(readFile(up + QLatin1Char('/') + rel))];
    int lost = 0, doubled = 0, resent = 0;
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        lost += inDone.value(it.key()) + waiting.value(it.key()) == 0;
        doubled += inDone.value(it.key()) > 1;
        resent += stored.value(it.key()) > 1;
    }
    int unaccepted = 0;
    for (auto it = inDone.cbegin(); it != inDone.cend(); ++it)
        unaccepted += stored.value(it.key()) == 0 ? it.value() : 0;
    const QString data = root.filePath(QStringLiteral("data/VellHttpUploader"));
    QN7DoneIndex index(QUrl::fromLocalFile(data + QStringLiteral("/DoneIndex-qn7.json")));
    // Records of files in subfolders of done are pruned 300 s after they were made, by design:
    // only the top level's count.
    int missing = 0, topLevel = 0;
    for (const QString &rel : std::as_const(doneFiles)) {
        if (rel.contains(QLatin1Char('/')))
            continue;
        ++topLevel;
        missing += !index.record(rel).has_value();
    }
    int inSubfolders = 0;
    for (const auto &file : std::as_const(toWrite))
        inSubfolders += file.first.contains(QLatin1Char('/'));
    // Move records that still name a job, set aside ones included: a set-aside record is one
    // recovery refused.
    const int temporaries = int(filesBelow(done, true).size() + filesBelow(up, true).size() +
                                TestFiles::moveRecordsIn(data + QStringLiteral("/DoneMoves")).size());
    int waitingCount = 0;
    for (int n : std::as_const(waiting))
        waitingCount += n;

    std::printf("soak: %d photos, %d movie pairs (%d files, %d in subfolders of forUpload), %d kill -9, %.0f %% of "
                "answers lost by the proxy (%d lost, %d passed), %d refused with 503, done %s\n",
                photos, pairs, total, inSubfolders, killed, loss * 100.0, proxy.lost, proxy.passed, refused,
                across ? "on another file system (moves are copies)" : "on the same file system");
    std::printf("  finished:                 %s after %.1f s\n", finished ? "yes" : "NO (timed out)", seconds);
    std::printf("  files lost:               %d\n", lost);
    std::printf("  doubled in done:          %d\n", doubled);
    std::printf("  done without acceptance:  %d\n", unaccepted);
    std::printf("  received more than once:  %d\n", resent);
    std::printf("  records missing:          %d of %d done files at the top of done (%lld in all)\n", missing, topLevel,
                qlonglong(doneFiles.size()));
    std::printf("  temporaries left:         %d\n", temporaries);
    std::printf("  still in forUpload:       %d\n", waitingCount);
    const bool ok = finished && lost == 0 && doubled == 0 && unaccepted == 0 && missing == 0 && temporaries == 0 &&
                    waitingCount == 0;
    return ok ? 0 : 1;
}
