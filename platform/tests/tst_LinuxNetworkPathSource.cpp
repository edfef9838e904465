/*
 * Checks LinuxNetworkPathSource against the ip tool. The first test compares the default routes
 * and the path it reads with what ip lists. The second one starts this same program again inside a
 * private network namespace, where the copy makes a device, adds and deletes a default route and
 * expects one report for each change. The outer run changes no routes and passes on the copy's
 * failure or skip.
 */
#include "TestPrerequisite.h"
#include "LinuxNetworkPathSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <net/if.h>

#include <algorithm>

namespace {

// Tells the copy started by defaultRouteComesAndGoes that it is the inner run. Its presence
// counts, not its value. Without it the copy would start yet another copy.
const char *const inNamespaceVariable = "VELL_TEST_IN_NETNS";

// An exitCode of -1 means that the program did not start, ran out of time or crashed. A normal
// exit gives 0 to 255, so the two cannot be confused.
struct Command {
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end and returns its exit code and output. Error messages are merged into
// the output, so a caller can quote them when it skips.
Command runCommand(const QString &program, const QStringList &arguments, int timeoutMs = 20000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program could not be started, so a missing tool gives the same empty
    // result as one that hangs.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

struct IpRoute {
    QString device;
    qint64 metric = 0;
};

// Default routes as `ip -j route show default` lists them (each next hop of a multipath route).
QList<IpRoute> ipDefaultRoutes(const QString &family)
{
    QList<IpRoute> routes;
    const Command command = runCommand(QStringLiteral("ip"), {QStringLiteral("-j"), family, QStringLiteral("route"),
                                                              QStringLiteral("show"), QStringLiteral("default")});
    // Output that is not JSON, such as an error message, gives an empty array and so no routes.
    const QJsonArray list = QJsonDocument::fromJson(command.output).array();
    for (const QJsonValue &value : list) {
        const QJsonObject route = value.toObject();
        // A route listed without a metric counts as 0, which puts it first when sorted.
        const qint64 metric = route.value(QStringLiteral("metric")).toInteger(0);
        if (route.contains(QStringLiteral("dev")))
            routes << IpRoute{route.value(QStringLiteral("dev")).toString(), metric};
        // A multipath route names its devices in nexthops, and they share the metric of the route.
        // For other routes the array is empty and the loop does nothing.
        for (const QJsonValue &hop : route.value(QStringLiteral("nexthops")).toArray())
            routes << IpRoute{hop.toObject().value(QStringLiteral("dev")).toString(), metric};
    }
    return routes;
}

// Reads the device's flags, a hexadecimal text, from sysfs. For example, 0x1003 has the up bit 0x1
// and lacks the loopback bit 0x8, so the result is true; 0x9 has both and gives false. A device
// whose file cannot be opened or parsed counts as down.
bool administrativelyUp(const QString &device)
{
    QFile flags(QStringLiteral("/sys/class/net/") + device + QStringLiteral("/flags"));
    if (!flags.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const uint value = flags.readAll().trimmed().toUInt(&ok, 16);
    return ok && (value & IFF_UP) && !(value & IFF_LOOPBACK);
}

} // namespace

class TestLinuxNetworkPathSource : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Against the routes of whatever namespace it runs in: the machine's on a developer's run, none
    // in the test runner's namespace, where the path must then be unsatisfied.
    void defaultRoutesMatchIp()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
            VELL_CANNOT_RUN("iproute2 is not installed (scripts/install-deps.sh installs it)");
        // IPv4 routes come before IPv6 ones, and the lists are compared in order, so
        // readDefaultRoutes must return them in the same order.
        const QList<IpRoute> ip = ipDefaultRoutes(QStringLiteral("-4")) + ipDefaultRoutes(QStringLiteral("-6"));
        QStringList expected;
        for (const IpRoute &route : ip)
            expected << route.device;
        QStringList read;
        for (const auto &route : LinuxNetworkPathSource::readDefaultRoutes()) {
            char name[IF_NAMESIZE] = {};
            // For a device that has gone in the meantime if_indextoname returns null, which adds
            // an empty name and makes the comparison fail.
            read << QString::fromLocal8Bit(if_indextoname(unsigned(route.interfaceIndex), name));
        }
        QCOMPARE(read, expected);

        // The path: those devices by ascending metric, each once, up and not loopback.
        QList<IpRoute> ordered = ip;
        // The sort is stable, so routes with equal metrics keep the order above. With IPv4 routes
        // on a at 600 and b at 100 and an IPv6 route on b at 100, the order is b, b, a, and the
        // devices are b, a.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const IpRoute &a, const IpRoute &b) { return a.metric < b.metric; });
        QStringList devices;
        for (const IpRoute &route : ordered) {
            if (!devices.contains(route.device) && administrativelyUp(route.device))
                devices << route.device;
        }
        const LinuxNetworkPathSource source;
        const NetworkPath path = source.currentPath();
        QStringList names;
        for (const auto &interface : path.interfaces)
            names << interface.name;
        QCOMPARE(names, devices);
        QCOMPARE(path.satisfied, !devices.isEmpty());
        QVERIFY(!path.isConstrained);
        // The names matched above, so devices is not empty when the path has interfaces.
        if (!path.interfaces.isEmpty())
            QCOMPARE(path.interfaces.first().type, LinuxInterfaceClassifier().typeOf(devices.first()));
    }

    // In a private network namespace of its own, so the machine's routes are never touched.
    void defaultRouteComesAndGoes()
    {
        if (!qEnvironmentVariableIsSet(inNamespaceVariable)) {
            if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty() ||
                QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
                VELL_CANNOT_RUN("unshare or ip is not installed");
            // Many systems forbid user namespaces, so a harmless command is tried first. The
            // option -r makes the user root inside, which ip needs to change devices, and -n gives
            // a network of its own.
            const Command probe =
                runCommand(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
            if (probe.exitCode != 0)
                VELL_CANNOT_RUN(QStringLiteral("no private network namespace here (unshare -rn: ") +
                                QString::fromLocal8Bit(probe.output).trimmed() + QLatin1Char(')'));
            QProcess child;
            child.setProcessChannelMode(QProcess::MergedChannels);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(inNamespaceVariable), QStringLiteral("1"));
            child.setProcessEnvironment(environment);
            // The slot's name as an argument makes the copy run this one test.
            child.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QCoreApplication::applicationFilePath(),
                                                    QStringLiteral("defaultRouteComesAndGoes")});
            QVERIFY(child.waitForFinished(60000));
            const QString output = QString::fromLocal8Bit(child.readAll());
            // The exit code counts failed tests, and a skip is not a failure. The output is
            // therefore searched for a skip, whose line becomes the reason given here.
            QVERIFY2(child.exitCode() == 0, qPrintable(output));
            const qsizetype skip = output.indexOf(QStringLiteral("SKIP   : "));
            if (skip >= 0)
                VELL_CANNOT_RUN(output.mid(skip).section(QLatin1Char('\n'), 0, 0));
            // The outer run must stop here, or the commands below would act on the machine's own
            // network.
            return;
        }

        QString device = QStringLiteral("vell0");
        Command made = runCommand(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("add"), device,
                                                         QStringLiteral("type"), QStringLiteral("dummy")});
        if (made.exitCode != 0) {
            // Without the dummy module a veth pair serves: both are virtual devices.
            made = runCommand(QStringLiteral("ip"),
                              {QStringLiteral("link"), QStringLiteral("add"), device, QStringLiteral("type"),
                               QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                               QStringLiteral("vell1")});
            if (made.exitCode != 0)
                VELL_CANNOT_RUN(QStringLiteral("neither a dummy nor a veth device can be made here: ") +
                                QString::fromLocal8Bit(made.output).trimmed());
            // One end of a veth pair has a carrier only while the other end is up.
            QCOMPARE(runCommand(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"),
                                                       QStringLiteral("vell1"), QStringLiteral("up")})
                         .exitCode,
                     0);
        }
        QCOMPARE(runCommand(QStringLiteral("ip"),
                            {QStringLiteral("link"), QStringLiteral("set"), device, QStringLiteral("up")})
                     .exitCode,
                 0);
        QCOMPARE(runCommand(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("add"),
                                                   QStringLiteral("10.213.7.2/24"), QStringLiteral("dev"), device})
                     .exitCode,
                 0);

        LinuxNetworkPathSource source;
        // The address brings a route to its own /24 network but no default route, so the path is
        // still unsatisfied.
        QVERIFY(!source.currentPath().satisfied);
        QSignalSpy reports(&source, &NetworkPathSource::pathChanged);

        QCOMPARE(runCommand(QStringLiteral("ip"), {QStringLiteral("route"), QStringLiteral("add"),
                                                   QStringLiteral("default"), QStringLiteral("dev"), device})
                     .exitCode,
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 5000);
        // The comparison above ends as soon as one report is in. Waiting three coalescing periods
        // more shows that the change does not cause a second one.
        QTest::qWait(LinuxNetworkPathSource::coalesceMs * 3);
        QCOMPARE(reports.size(), 1);
        const NetworkPath up = reports.at(0).at(0).value<NetworkPath>();
        QVERIFY(up.satisfied);
        // A dummy or veth device has no hardware behind it, so its type is other.
        QCOMPARE(up.interfaces, (QList<NetworkPath::Interface>{{device, NetworkPath::InterfaceType::other}}));
        QCOMPARE(source.currentPath(), up);

        QCOMPARE(runCommand(QStringLiteral("ip"),
                            {QStringLiteral("route"), QStringLiteral("del"), QStringLiteral("default")})
                     .exitCode,
                 0);
        // The spy keeps the first report, so the loss of the route makes two in all and is found
        // at index 1.
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 5000);
        QTest::qWait(LinuxNetworkPathSource::coalesceMs * 3);
        QCOMPARE(reports.size(), 2);
        const NetworkPath down = reports.at(1).at(0).value<NetworkPath>();
        QVERIFY(!down.satisfied);
        QVERIFY(down.interfaces.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLinuxNetworkPathSource)
#include "tst_LinuxNetworkPathSource.moc"
