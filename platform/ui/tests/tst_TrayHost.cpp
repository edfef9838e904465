// The tray follower on the test's private session bus and, where Xvfb runs, on a private X
// server: a stand-in StatusNotifierWatcher and a stand-in XEmbed tray that come after it, go and
// come back.
#include "TestPrerequisite.h"
#include "TestStatusNotifierWatcher.h"
#include "TestXEmbedTray.h"
#include "TestXServer.h"
#include "TrayHost.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
constexpr int slowMs = 20000;
}

class TestTrayHost : public QObject {
    Q_OBJECT
public:
    explicit TestTrayHost(QString display) : m_display(std::move(display)) {}

private:
    QString m_display;

private Q_SLOTS:
    void followsTheWatcher()
    {
        TrayHost host;
        QVERIFY(!host.isAvailable());
        QSignalSpy changes(&host, &TrayHost::availableChanged);

        auto watcher = std::make_unique<TestStatusNotifierWatcher>();
        QVERIFY(watcher->isRegistered());
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, slowMs);
        QCOMPARE(changes.takeFirst(), QVariantList{true});
        QVERIFY(host.isAvailable());

        watcher.reset();
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, slowMs);
        QCOMPARE(changes.takeFirst(), QVariantList{false});
        QVERIFY(!host.isAvailable());

        // One that is there already is seen at once.
        TestStatusNotifierWatcher again;
        QVERIFY(again.isRegistered());
        TrayHost later;
        QVERIFY(later.isAvailable());
        QTRY_VERIFY_WITH_TIMEOUT(host.isAvailable(), slowMs);
        QCOMPARE(changes.size(), 1);
    }

    // The tray selection's owner is followed by the server's events: a tray that comes, quits
    // and comes back is seen each time, and one there already at once.
    void followsTheXEmbedSelection()
    {
        if (m_display.isEmpty())
            VELL_CANNOT_RUN("Xvfb cannot start here");
        TrayHost host;
        QVERIFY(!host.isAvailable());
        QSignalSpy changes(&host, &TrayHost::availableChanged);

        auto tray = std::make_unique<TestXEmbedTray>(m_display);
        QVERIFY(tray->isOwner());
        QVERIFY(changes.wait(slowMs));
        QCOMPARE(changes.takeFirst(), QVariantList{true});

        TrayHost later;
        QVERIFY(later.isAvailable());

        tray.reset();
        QVERIFY(changes.wait(slowMs));
        QCOMPARE(changes.takeFirst(), QVariantList{false});
        QVERIFY(!host.isAvailable());

        TestXEmbedTray again(m_display);
        QVERIFY(again.isOwner());
        QVERIFY(changes.wait(slowMs));
        QCOMPARE(changes.takeFirst(), QVariantList{true});
    }

    // Qt keeps the kind of tray it found when the first icon was made: from then on a tray of
    // the other kind neither makes nor keeps the tray available.
    void followsTheKindQtUses_data()
    {
        QTest::addColumn<bool>("statusNotifierFirst");
        QTest::newRow("StatusNotifierItem host goes while the XEmbed tray stays") << true;
        QTest::newRow("XEmbed tray goes, then a StatusNotifierItem host comes") << false;
    }
    void followsTheKindQtUses()
    {
        if (m_display.isEmpty())
            VELL_CANNOT_RUN("Xvfb cannot start here");
        QFETCH(bool, statusNotifierFirst);
        auto xembed = std::make_unique<TestXEmbedTray>(m_display);
        QVERIFY(xembed->isOwner());
        // Settled while only the XEmbed tray is there: it says when that tray's leaving is seen.
        TrayHost xembedSide;
        xembedSide.settleKind();
        QCOMPARE(xembedSide.kind(), TrayHost::Kind::xembed);
        QVERIFY(xembedSide.isAvailable());
        QSignalSpy xembedGone(&xembedSide, &TrayHost::availableChanged);

        std::unique_ptr<TestStatusNotifierWatcher> watcher;
        if (statusNotifierFirst) {
            watcher = std::make_unique<TestStatusNotifierWatcher>();
            QVERIFY(watcher->isRegistered());
        }
        TrayHost host;
        QVERIFY(host.isAvailable());
        QSignalSpy changes(&host, &TrayHost::availableChanged);
        host.settleKind();
        QCOMPARE(host.kind(), statusNotifierFirst ? TrayHost::Kind::statusNotifier : TrayHost::Kind::xembed);
        QVERIFY(host.isAvailable());

        if (statusNotifierFirst) {
            // Qt's item lives on the bus: the host's leaving leaves the program without a tray
            // though the XEmbed tray is there, and that tray's leaving changes nothing more.
            watcher.reset();
            QVERIFY(changes.wait(slowMs));
            QCOMPARE(changes.takeFirst(), QVariantList{false});
            xembed.reset();
            QVERIFY(xembedGone.wait(slowMs));
        } else {
            xembed.reset();
            QVERIFY(xembedGone.wait(slowMs));
            // Qt's icon is an XEmbed one: with its tray gone the program has none, and a host
            // that comes on the bus changes nothing.
            QCOMPARE(changes.size(), 1);
            QCOMPARE(changes.takeFirst(), QVariantList{false});
            // Asked in the same order, this one's answer comes after the host's.
            TrayHost unsettled;
            QVERIFY(!unsettled.isAvailable());
            QSignalSpy seen(&unsettled, &TrayHost::availableChanged);
            watcher = std::make_unique<TestStatusNotifierWatcher>();
            QVERIFY(watcher->isRegistered());
            QVERIFY(seen.wait(slowMs));
            QCOMPARE(seen.takeFirst(), QVariantList{true});
        }
        QVERIFY(!host.isAvailable());
        QVERIFY(changes.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    // The X server must be there before the application connects to a display.
    TestXServer x;
    const bool hasX = x.start();
    QGuiApplication app(argc, argv);
    TestTrayHost test(hasX ? x.display() : QString());
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TrayHost.moc"
