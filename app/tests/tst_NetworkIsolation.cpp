#include "TestPrerequisite.h"
#include "AppUser.h"
#include "LoopbackNetwork.h"
#include "TestHttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <cstring>

namespace {

bool inPrivateNamespace()
{
    return qEnvironmentVariable("VELL_TEST_NETNS") == QLatin1String("private");
}

QStringList tableLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst(); // the column names
    return lines;
}

// The default routes of this namespace, as "device family" lines; IPv6's built-in unreachable
// route on lo is no way out and does not count.
QStringList defaultRoutes()
{
    QStringList found;
    for (const QString &line : tableLines(QStringLiteral("/proc/net/route"))) {
        const QStringList f = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (f.size() > 7 && f[1] == QLatin1String("00000000") && f[7] == QLatin1String("00000000"))
            found << f[0] + QStringLiteral(" IPv4");
    }
    for (const QString &line : tableLines(QStringLiteral("/proc/net/ipv6_route")) + QStringList()) {
        const QStringList f = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (f.size() < 10 || f[0] != QString(32, QLatin1Char('0')) || f[1] != QLatin1String("00"))
            continue;
        const bool reject = f[8].toUInt(nullptr, 16) & 0x0200;
        if (!reject)
            found << f[9] + QStringLiteral(" IPv6");
    }
    return found;
}

// The far ends of this namespace's sockets that are neither loopback nor unset.
QStringList outsidePeers()
{
    QStringList peers;
    const auto scan = [&peers](const QString &table, bool v6) {
        for (const QString &line : tableLines(table)) {
            const QStringList f = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            if (f.size() < 3)
                continue;
            const QString hex = f[2].section(QLatin1Char(':'), 0, 0);
            QHostAddress address;
            // The kernel prints each 32-bit word of the address, held in network order, as a
            // native number: its bytes in memory are the address's bytes.
            Q_IPV6ADDR raw{};
            const int words = v6 ? 4 : 1;
            for (int word = 0; word < words; ++word) {
                const quint32 w = hex.mid(word * 8, 8).toUInt(nullptr, 16);
                std::memcpy(&raw[word * 4], &w, sizeof w);
            }
            if (!v6)
                address = QHostAddress(qFromBigEndian<quint32>(raw.c));
            else
                address = QHostAddress(raw);
            bool mapped = false;
            const quint32 v4 = address.toIPv4Address(&mapped);
            if (mapped)
                address = QHostAddress(v4);
            if (address.isLoopback() || address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6 ||
                address.isNull())
                continue;
            peers << table + QStringLiteral(" ") + address.toString();
        }
    };
    scan(QStringLiteral("/proc/net/tcp"), false);
    scan(QStringLiteral("/proc/net/udp"), false);
    scan(QStringLiteral("/proc/net/tcp6"), true);
    scan(QStringLiteral("/proc/net/udp6"), true);
    return peers;
}

bool ip(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("ip"), arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Records every connection it takes: the first bytes of each, then it hangs up.
class RecordingServer : public QTcpServer {
public:
    QList<QByteArray> heads;
    int connections = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        ++connections;
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        const qsizetype index = heads.size();
        heads << QByteArray();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] {
            heads[index] += socket->readAll();
            if (heads[index].contains("\r\n\r\n") || heads[index].size() > 512) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nSuccess");
                socket->disconnectFromHost();
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

} // namespace

// The guard rails of the suite itself: each test runs where only loopback exists, and the
// program the tests start keeps every probe of its network monitor on this machine.
class TestNetworkIsolation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyLoopbackIsReachable();
    void programKeepsItsProbesLocal();
};

void TestNetworkIsolation::onlyLoopbackIsReachable()
{
    if (!inPrivateNamespace())
        VELL_CANNOT_RUN("the test runner reported that it could not make a network namespace here");
    QStringList up;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if ((i.flags() & QNetworkInterface::IsUp) && !(i.flags() & QNetworkInterface::IsLoopBack))
            up << i.name();
    }
    QVERIFY2(up.isEmpty(), qPrintable(QStringLiteral("interfaces up besides loopback: ") + up.join(", ")));
    const QStringList routes = defaultRoutes();
    QVERIFY2(routes.isEmpty(), qPrintable(QStringLiteral("default routes: ") + routes.join(", ")));
    QTcpServer local;
    QVERIFY2(local.listen(QHostAddress::LocalHost), "loopback must be up for the tests' own servers");
}

// With a way out (a default route into a device that leads nowhere), the monitor runs its
// checks; every probe must reach the test's own server and no socket may point anywhere else.
void TestNetworkIsolation::programKeepsItsProbesLocal()
{
    if (!inPrivateNamespace())
        VELL_CANNOT_RUN("needs the namespace of its own that the test runner makes, to add a route in it");
    // A dummy device where the kernel has one, else a pair of virtual Ethernet ends whose far
    // end has no address: either way what goes out is dropped here.
    const QString device = QStringLiteral("vellout0");
    const QString peer = QStringLiteral("vellout1");
    const bool dummy = ip({"link", "add", device, "type", "dummy"});
    if (!dummy && !ip({"link", "add", device, "type", "veth", "peer", "name", peer}))
        VELL_CANNOT_RUN("no dummy or virtual Ethernet device can be made in this namespace");
    const auto removeDevice = qScopeGuard([&device] { ip({"link", "del", device}); });
    QVERIFY(ip({"addr", "add", "192.0.2.1/24", "dev", device}));
    QVERIFY(ip({"link", "set", device, "up"}));
    if (!dummy)
        QVERIFY(ip({"link", "set", peer, "up"}));
    QVERIFY(ip({"route", "add", "default", "via", "192.0.2.254", "dev", device}));

    RecordingServer recorder;
    QVERIFY(recorder.listen(QHostAddress::LocalHost));
    TestHttpServer service;
    QVERIFY(service.isListening());
    service.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<response><status>OK</status></response>"));
    AppUser user;
    QVERIFY(user.setUp(service, LoopbackNetwork::settingsJson(recorder.serverPort())));

    QProcess app;
    user.start(app);
    QVERIFY(app.waitForStarted());
    const auto stop = qScopeGuard([&app] {
        app.terminate();
        if (!app.waitForFinished(10000))
            app.kill();
        app.waitForFinished(5000);
    });

    const auto captiveAsked = [&recorder] {
        return std::any_of(recorder.heads.begin(), recorder.heads.end(),
                           [](const QByteArray &h) { return h.startsWith("GET /hotspot-detect.html"); });
    };
    QStringList strays;
    QElapsedTimer clock;
    clock.start();
    // The captive page, the HTTPS host and the direct address: three connections at least.
    while (clock.elapsed() < 30000 && !(captiveAsked() && recorder.connections >= 3)) {
        strays << outsidePeers();
        QTest::qWait(20);
    }
    for (int i = 0; i < 50; ++i) { // a second more, for anything that starts after the probes
        strays << outsidePeers();
        QTest::qWait(20);
    }
    strays.removeDuplicates();
    QVERIFY2(strays.isEmpty(), qPrintable(QStringLiteral("sockets beyond loopback: ") + strays.join(", ")));
    QVERIFY2(captiveAsked(), "the captive-portal probe never reached the test's server");
    QVERIFY2(recorder.connections >= 3,
             qPrintable(QStringLiteral("probes that reached the test's server: %1").arg(recorder.connections)));
}

QTEST_GUILESS_MAIN(TestNetworkIsolation)
#include "tst_NetworkIsolation.moc"
