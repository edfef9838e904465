// The network views over fixture monitors and checkers: sources the program drives and probes
// against servers on 127.0.0.1, never the real network.
#include "InternetCheckView.h"
#include "InternetChecker.h"
#include "MonitorRig.h"
#include "NetworkDetailsView.h"
#include "NetworkStatusLabel.h"
#include "SceneServers.h"
#include "Shot.h"

#include <QApplication>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using Kind = PrimaryNetworkKind;
using Scene = SceneServers::Scene;

namespace {

// Returns a rig that has finished probing. It comes as a pointer because the views keep addresses
// of its members, which must not move.
std::unique_ptr<MonitorRig> rigOn(const SceneServers &servers, Scene scene, Kind kind, std::optional<QString> ssid = {},
                                  bool eachInterface = false)
{
    auto rig = std::make_unique<MonitorRig>(servers.configuration(scene, eachInterface));
    // The path is set before start(), so that the first round of probes already sees both
    // interfaces.
    if (eachInterface)
        rig->probePath.setPath(SceneServers::loopbackAndMissingWiFi());
    rig->start();
    // For unavailable no network is set at all: the rig stays as start() left it, and ssid is
    // ignored.
    if (kind != Kind::unavailable)
        rig->setNetwork(kind, ssid);
    rig->waitIdle();
    return rig;
}

void labels(const SceneServers &servers, const QString &suffix)
{
    // The rigs are declared before the sheet and so outlive it, which the labels need because they
    // point into each rig's info.
    const auto wifi = rigOn(servers, Scene::online, Kind::wifi, QStringLiteral("Studio-5G"));
    const auto wired = rigOn(servers, Scene::online, Kind::wiredEthernet);
    const auto offline = rigOn(servers, Scene::online, Kind::unavailable);
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&sheet);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    for (MonitorRig *rig : {wifi.get(), wired.get(), offline.get()})
        column->addWidget(new NetworkStatusLabel(&rig->info, &sheet));
    sheet.resize(260, sheet.sizeHint().height());
    Shot::save(&sheet, QStringLiteral("network-label") + suffix);
}

// Takes the servers as non-const because the first scene changes the reply delay they all share.
void checkViews(SceneServers &servers, const QString &suffix)
{
    {
        // A first check still on its way.
        const auto rig = rigOn(servers, Scene::online, Kind::wiredEthernet);
        // Slowed only once the rig is idle, so its own probes were answered at normal speed. The 3
        // s keep the check running while the shot is taken.
        servers.https.replyDelayMs = 3000;
        InternetChecker checker(servers.configuration(Scene::online), true, false, &rig->status, &rig->info,
                                &rig->probePath);
        InternetCheckView view(&checker);
        view.setMinimumWidth(420);
        Shot::save(&view, QStringLiteral("network-check-running") + suffix);
        view.hide();
        // The check must end before the checker and the rig go out of scope. The limit of 10 s
        // leaves ample room for the delayed reply; running past it gives a warning and the other
        // shots still follow.
        if (!QTest::qWaitFor([&] { return !checker.isRunning(); }, 10000))
            qWarning("the first check did not end");
        // Put back to 0, or the captive scene and the details views would wait on slow replies
        // too.
        servers.https.replyDelayMs = 0;
    }
    {
        const auto rig = rigOn(servers, Scene::online, Kind::wifi, QStringLiteral("Cafe Lumen"));
        rig->probePath.setPath(SceneServers::loopbackAndMissingWiFi());
        // The rig was probed in the online scene while this checker gets the captive one, so the
        // portal shows up in the checker's own result.
        InternetChecker checker(servers.configuration(Scene::captivePortal, true), true, false, &rig->status,
                                &rig->info, &rig->probePath);
        checker.run();
        // Both conditions are needed: a checker that has not begun is not running either, but it
        // has no result yet.
        if (!QTest::qWaitFor([&] { return checker.result() && !checker.isRunning(); }, 15000))
            qWarning("the captive check did not end");
        InternetCheckView view(&checker);
        view.setMinimumWidth(420);
        view.show();
        Shot::settle();
        // The groups' disclosure buttons are the view's only tool buttons.
        for (QToolButton *toggle : view.findChildren<QToolButton *>())
            toggle->click();
        Shot::settle();
        Shot::save(&view, QStringLiteral("network-check-captive") + suffix);
    }
}

void detailsViews(const SceneServers &servers, const QString &suffix)
{
    // The calls below pass a rig held by a temporary, which lives until the end of the whole call.
    // The view is local to the lambda, so it is gone before the rig it points to.
    const auto show = [&](MonitorRig &rig, const QString &name) {
        NetworkDetailsView view(&rig.status);
        view.resize(340, 10);
        Shot::save(&view, QStringLiteral("network-details-") + name + suffix);
    };
    show(*rigOn(servers, Scene::online, Kind::wifi, QStringLiteral("Studio-5G")), QStringLiteral("online"));
    show(*rigOn(servers, Scene::captivePortal, Kind::wifi, QStringLiteral("Cafe Lumen"), true),
         QStringLiteral("captive"));
    show(*rigOn(servers, Scene::online, Kind::unavailable), QStringLiteral("offline"));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Shot::init(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    SceneServers servers;
    // Must succeed before any scene asks for a configuration; on failure the program ends with 1
    // and writes no images. The path is joined at compile time, so VELL_SOURCE_DIR has to be a
    // string literal.
    if (!servers.start(QStringLiteral(VELL_SOURCE_DIR "/packages/VellNetKit/tests/data")))
        return 1;
    Shot::lightAndDark([&](const QString &suffix) {
        labels(servers, suffix);
        checkViews(servers, suffix);
        detailsViews(servers, suffix);
    });
    return 0;
}
