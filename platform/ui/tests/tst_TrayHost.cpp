// The tray follower on the test's private session bus: a stand-in StatusNotifierWatcher that
// comes after it, goes and comes back.
#include "TestStatusNotifierWatcher.h"
#include "TrayHost.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TestTrayHost : public QObject {
    Q_OBJECT
private slots:
    void followsTheWatcher()
    {
        TrayHost host;
        QVERIFY(!host.isAvailable());
        QSignalSpy changes(&host, &TrayHost::availableChanged);

        auto watcher = std::make_unique<TestStatusNotifierWatcher>();
        QVERIFY(watcher->isRegistered());
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 20000);
        QCOMPARE(changes.takeFirst(), QVariantList{true});
        QVERIFY(host.isAvailable());
        QVERIFY(host.hasStatusNotifierHost());

        watcher.reset();
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 20000);
        QCOMPARE(changes.takeFirst(), QVariantList{false});
        QVERIFY(!host.isAvailable());

        // One that is there already is seen at once.
        TestStatusNotifierWatcher again;
        QVERIFY(again.isRegistered());
        TrayHost later;
        QVERIFY(later.isAvailable());
        QTRY_VERIFY_WITH_TIMEOUT(host.isAvailable(), 20000);
        QCOMPARE(changes.size(), 1);
    }
};

QTEST_MAIN(TestTrayHost)
#include "tst_TrayHost.moc"
