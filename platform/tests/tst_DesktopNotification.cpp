/*
 * Sends notifications through DesktopNotification::send and checks both what a
 * TestNotificationServer receives and which id comes back to the sender. The id arrives through a
 * callback, so the tests wait for a flag before they look at it. The server is a local of the
 * first test, and the last test creates none.
 */
#include "DesktopNotification.h"
#include "TestNotificationServer.h"

#include <QCoreApplication>
#include <QTest>

// Runs on the test's private session bus with a notification server of its own.
class tst_DesktopNotification : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The server must later report this name as the sender's appName.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("VellHttpUploader")); }

    void bodyIsEscapedOnlyForMarkupServers_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        // The same text as the test sends. A server that lists body-markup gets its angle
        // brackets, ampersand and quotes as entities, and one without it gets the text unchanged.
        const QString raw = QStringLiteral("3 waiting · <b>photo & \"movie\".jpg</b>");
        QTest::newRow("markup") << QStringList{"body", "body-markup"}
                                << "3 waiting · &lt;b&gt;photo &amp; &quot;movie&quot;.jpg&lt;/b&gt;";
        QTest::newRow("plain") << QStringList{"body"} << raw;
    }
    void bodyIsEscapedOnlyForMarkupServers()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        TestNotificationServer server(capabilities);
        QVERIFY(server.isRegistered());
        std::optional<uint> id;
        // Kept apart from id, because an empty id is an answer too.
        bool answered = false;
        DesktopNotification::send({QStringLiteral("VellHttpUploader is running"),
                                   QStringLiteral("3 waiting · <b>photo & \"movie\".jpg</b>"), 4000},
                                  [&](std::optional<uint> i) {
                                      answered = true;
                                      id = i;
                                  });
        QVERIFY(server.waitForNotifications(1));
        QTRY_VERIFY(answered);
        QCOMPARE(id, std::optional<uint>(1));
        const auto n = server.notifications().at(0);
        QCOMPARE(n.appName, QStringLiteral("VellHttpUploader"));
        QCOMPARE(n.summary, QStringLiteral("VellHttpUploader is running"));
        QCOMPARE(n.body, body);
        QCOMPARE(n.expireTimeout, 4000);
        QCOMPARE(n.replacesId, 0u);
        QCOMPARE(n.appIcon, QStringLiteral("org.vell.VellHttpUploader"));
        QCOMPARE(n.hints.value("desktop-entry").toString(), QStringLiteral("org.vell.VellHttpUploader"));

        // A later one in its place names the id the server gave.
        DesktopNotification::Request again{QStringLiteral("VellHttpUploader is running"), QStringLiteral("4 waiting"),
                                           4000};
        // An empty id has already ended the test at the comparison with 1, so there is a value to
        // read here.
        again.replacesId = *id;
        DesktopNotification::send(again);
        // The count includes the first notification, so the new one is at index 1.
        QVERIFY(server.waitForNotifications(2));
        QCOMPARE(server.notifications().at(1).replacesId, *id);
        QCOMPARE(server.notifications().at(1).body, QStringLiteral("4 waiting"));
    }

    void withoutAServerTheAnswerIsNone()
    {
        bool answered = false;
        // Starts with a value, so the last check shows that the callback emptied it.
        std::optional<uint> id = 5;
        DesktopNotification::send({QStringLiteral("s"), QStringLiteral("b")}, [&](std::optional<uint> i) {
            answered = true;
            id = i;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
        QVERIFY(!id);
    }
};

QTEST_MAIN(tst_DesktopNotification)
#include "tst_DesktopNotification.moc"
