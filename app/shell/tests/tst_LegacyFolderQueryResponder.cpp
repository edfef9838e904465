/*
 * Sends folder queries over the session bus and checks the replies and the log lines they cause. A
 * request goes from emitRequest through m_center to m_responder, which answers with the folder
 * kept in m_store; m_catcher receives the reply and m_replies queues it until nextReply takes it.
 * initTestCase builds this chain once, and init resets the folder, the queue and the log capture
 * before each test. The last two tests leave the chain aside: one calls contextOf directly, the
 * other starts a responder on a bus that cannot be reached.
 */
#include "TestPrerequisite.h"
#include "DistributedNotificationCenter.h"
#include "LegacyFolderQueryResponder.h"
#include "LogCapture.h"
#include "SettingsStore.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Sends a request as the companion does, from a process of its own.
bool emitRequest(const QString &userInfo)
{
    QProcess gdbus;
    // gdbus reads userInfo as GVariant text, so callers must pass a dictionary in that notation,
    // with each value in angle brackets.
    gdbus.start(QStringLiteral("gdbus"),
                {QStringLiteral("emit"), QStringLiteral("--session"), QStringLiteral("--object-path"),
                 QStringLiteral("/org/vell/DistributedNotification"), QStringLiteral("--signal"),
                 QStringLiteral("org.vell.DistributedNotification.vellEmailerNotification"), userInfo});
    // Success means only that the signal was sent; whether anyone answers shows in nextReply. A
    // gdbus that cannot start or hangs for 30 seconds fails here too.
    if (!gdbus.waitForFinished(30000) || gdbus.exitCode() != 0) {
        qWarning() << gdbus.readAllStandardError();
        return false;
    }
    return true;
}

QString request(const QString &target, const QString &extra = QString())
{
    // extra is pasted in before the closing brace and so must begin with a comma: ", 'seq': <1>"
    // gives {..., 'intendedApp': <'...'>, 'seq': <1>}. Neither part is escaped, so a quote in
    // target would end the string early.
    return QStringLiteral("{'action': <'getToBeUploadedFolderPath'>, 'intendedApp': <'%1'>%2}").arg(target, extra);
}

} // namespace

// Runs on the test's private session bus; replies are caught on a second connection of its own.
class tst_LegacyFolderQueryResponder : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    SettingsStore *m_store = nullptr;
    DistributedNotificationCenter *m_center = nullptr;
    LegacyFolderQueryResponder *m_responder = nullptr;
    DistributedNotificationCenter *m_catcher = nullptr;
    std::unique_ptr<QSignalSpy> m_replies;
    // Has no parent, unlike the objects above: init makes it and cleanup deletes it, so a test
    // sees only the lines logged during its own run.
    LogCapture *m_log = nullptr;
    QString m_folder;

    QVariantMap nextReply()
    {
        // wait() reports only emissions that come after it starts, so a reply already queued must
        // be looked for first, or it would be passed over for up to 20 seconds. A timeout gives an
        // empty map.
        if (m_replies->isEmpty() && !m_replies->wait(20000))
            return {};
        // The reply's map is the second argument of received. Taking the oldest emission hands
        // replies out in the order they came.
        return m_replies->takeFirst().at(1).toMap();
    }
    void setFolder(const QString &stored)
    {
        // The key comes from the same "qn7" set that the responder is given, so the value lands
        // where the responder reads it.
        m_store->setValue(
            QN7UploadPrefs::forSet(QStringLiteral("qn7"), m_store).key(QN7UploadPrefs::Key::forUploadFolder), stored);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty())
            VELL_CANNOT_RUN("gdbus (libglib2.0-bin) is not installed");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        m_store = new SettingsStore(m_dir.filePath(QStringLiteral("settings.json")), this);
        m_center = new DistributedNotificationCenter(QDBusConnection::sessionBus(), this);
        m_responder =
            new LegacyFolderQueryResponder(QN7UploadPrefs::forSet(QStringLiteral("qn7"), m_store), m_center, this);
        QVERIFY(m_responder->start());
        // A second start must succeed as well, and must not double the answers: several tests
        // expect exactly one log line for a request.
        QVERIFY(m_responder->start());
        m_catcher = new DistributedNotificationCenter(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("catcher")), this);
        // Requests go out as vellEmailerNotification and replies are observed under this other
        // name, so the spy does not count the requests themselves.
        QVERIFY(m_catcher->observe(QStringLiteral("vellHttpUploaderNotification")));
        m_replies = std::make_unique<QSignalSpy>(m_catcher, &DistributedNotificationCenter::received);
    }
    void init()
    {
        m_folder = m_dir.filePath(QStringLiteral("for upload"));
        QVERIFY(QDir().mkpath(m_folder));
        // Some tests point the setting elsewhere, so it is put back before each one.
        setFolder(m_folder);
        // A reply left over from an earlier test would otherwise be taken for this test's first.
        m_replies->clear();
        m_log = new LogCapture;
    }
    void cleanup()
    {
        delete m_log;
        m_log = nullptr;
    }

    void bothTargetsAreAnsweredAlike_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("with dash") << "Vell-HttpUploader.app";
        QTest::newRow("without") << "VellHttpUploader.app";
    }
    void bothTargetsAreAnsweredAlike()
    {
        QFETCH(QString, target);
        QVERIFY(emitRequest(request(target, QStringLiteral(", 'senderApp': <'Vell-Emailer.app'>, 'n': <42>, "
                                                           "'big': <int64 7000000000>, 'f': <true>, 'pi': <3.5>, "
                                                           "'nested': <{'a': <1>}>, 'list': <['x']>"))));
        const QVariantMap reply = nextReply();
        // The reply gives the dashed name whichever spelling the request was sent to; the spelling
        // used stays visible in the context's intendedApp.
        QCOMPARE(reply.value("senderApp").toString(), QStringLiteral("Vell-HttpUploader.app"));
        QCOMPARE(reply.value("replyToAction").toString(), QStringLiteral("getToBeUploadedFolderPath"));
        QCOMPARE(reply.value("value").toString(), m_folder);
        // The request's senderApp becomes the reply's addressee.
        QCOMPARE(reply.value("intendedApp").toString(), QStringLiteral("Vell-Emailer.app"));
        QCOMPARE(reply.value("result").toString(), QStringLiteral("OK"));
        QVERIFY(!reply.contains("error"));
        const QVariantMap context = reply.value("context").toMap();
        // Plain values come back in the context, while the nested dictionary and the list are left
        // out. The keys compare in sorted order because QVariantMap keeps them so.
        QCOMPARE(context.keys(), (QStringList{"action", "big", "f", "intendedApp", "n", "pi", "senderApp"}));
        QCOMPARE(context.value("intendedApp").toString(), target);
        QCOMPARE(context.value("n").toInt(), 42);
        // 7000000000 is above 2147483647, the largest 32-bit int, so a narrowed value would show
        // here.
        QCOMPARE(context.value("big").toLongLong(), 7000000000LL);
        QCOMPARE(context.value("f").toBool(), true);
        QCOMPARE(context.value("pi").toDouble(), 3.5);
        QCOMPARE(m_log->messages("sync"),
                 QStringList{QStringLiteral("Answered getToBeUploadedFolderPath from Vell-Emailer.app: ") + m_folder +
                             QStringLiteral(" (OK)")});
    }

    void withoutSenderTheReplyNamesNoOne()
    {
        QVERIFY(emitRequest(request(QStringLiteral("VellHttpUploader.app"))));
        const QVariantMap reply = nextReply();
        QVERIFY(!reply.isEmpty());
        // With no senderApp the key is absent, not empty, and the log puts a question mark in its
        // place.
        QVERIFY(!reply.contains("intendedApp"));
        QCOMPARE(reply.value("context").toMap().keys(), (QStringList{"action", "intendedApp"}));
        QCOMPARE(m_log->messages("sync"), QStringList{QStringLiteral("Answered getToBeUploadedFolderPath from ?: ") +
                                                      m_folder + QStringLiteral(" (OK)")});
    }

    void theSendersNameReachesTheLogEscaped()
    {
        // The doubled backslash reaches gdbus as \n inside the quotes, which it reads as a line
        // break. The reply must carry the real break, the log the two characters, so that a sender
        // cannot start a new log line.
        QVERIFY(emitRequest(
            request(QStringLiteral("VellHttpUploader.app"), QStringLiteral(", 'senderApp': <'Evil\\nX'>"))));
        QCOMPARE(nextReply().value("intendedApp").toString(), QStringLiteral("Evil\nX"));
        QVERIFY(m_log->messages("sync").value(0).startsWith(
            QStringLiteral("Answered getToBeUploadedFolderPath from Evil\\nX: ")));
    }

    void noFolderAtThePathIsAnError_data()
    {
        QTest::addColumn<bool>("plainFile");
        QTest::newRow("missing") << false;
        QTest::newRow("plain file") << true;
    }
    void noFolderAtThePathIsAnError()
    {
        QFETCH(bool, plainFile);
        const QString path = m_dir.filePath(plainFile ? QStringLiteral("a file") : QStringLiteral("gone"));
        if (plainFile) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        setFolder(path);
        QVERIFY(emitRequest(request(QStringLiteral("VellHttpUploader.app"))));
        const QVariantMap reply = nextReply();
        // The path is sent even when the result is ERROR, so the asker learns which folder was
        // meant.
        QCOMPARE(reply.value("value").toString(), path);
        QCOMPARE(reply.value("result").toString(), QStringLiteral("ERROR"));
        QCOMPARE(reply.value("error").toString(), QStringLiteral("Folder not found: ") + path);
        QVERIFY(m_log->messages("sync").value(0).endsWith(QStringLiteral(" (ERROR)")));
    }

    void aTildeIsExpanded()
    {
        setFolder(QStringLiteral("~/Public/up load"));
        QVERIFY(emitRequest(request(QStringLiteral("VellHttpUploader.app"))));
        // Only the value is compared: the folder need not exist under the home folder, so the
        // result may be either.
        QCOMPARE(nextReply().value("value").toString(), QDir::homePath() + QStringLiteral("/Public/up load"));
    }

    void twoRequestsAreAnsweredInOrder()
    {
        QVERIFY(emitRequest(request(QStringLiteral("VellHttpUploader.app"), QStringLiteral(", 'seq': <1>"))));
        QVERIFY(emitRequest(request(QStringLiteral("VellHttpUploader.app"), QStringLiteral(", 'seq': <2>"))));
        // Both requests are sent before a reply is read, so the seq numbers show that the answers
        // keep the order of the requests.
        QCOMPARE(nextReply().value("context").toMap().value("seq").toInt(), 1);
        QCOMPARE(nextReply().value("context").toMap().value("seq").toInt(), 2);
    }

    // Ignored requests go first; the one answer that comes must be the last request's.
    void otherRequestsAreIgnored()
    {
        // In turn: another action, another app, the right name in the wrong case, no action, and
        // an intendedApp that is a number.
        QVERIFY(emitRequest(QStringLiteral("{'action': <'somethingElse'>, 'intendedApp': <'VellHttpUploader.app'>}")));
        QVERIFY(emitRequest(request(QStringLiteral("OtherApp.app"))));
        QVERIFY(emitRequest(request(QStringLiteral("vellhttpuploader.app"))));
        QVERIFY(emitRequest(QStringLiteral("{'intendedApp': <'VellHttpUploader.app'>}")));
        QVERIFY(emitRequest(QStringLiteral("{'action': <'getToBeUploadedFolderPath'>, 'intendedApp': <7>}")));
        QVERIFY(emitRequest(request(QStringLiteral("VellHttpUploader.app"), QStringLiteral(", 'seq': <99>"))));
        QCOMPARE(nextReply().value("context").toMap().value("seq").toInt(), 99);
        // A missing reply cannot be waited for, so late ones get 200 ms to arrive. The single log
        // line then shows that ignored requests are not logged either.
        QTest::qWait(200);
        QVERIFY(m_replies->isEmpty());
        QCOMPARE(m_log->messages("sync").size(), 1);
    }

    void contextIsBounded()
    {
        // The 5000-character value must go and the 4000-character one stay, so the limit on a
        // string lies between them.
        QVariantMap request{{"action", "getToBeUploadedFolderPath"},
                            {"huge", QString(5000, QLatin1Char('x'))},
                            {"fits", QString(4000, QLatin1Char('y'))}};
        // Padded to k000 to k099, these sort after action, fits and huge. With 103 entries in all,
        // a cut to 64 made in key order falls on the numbered ones.
        for (int i = 0; i < 100; ++i)
            request.insert(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')), i);
        const QVariantMap context = LegacyFolderQueryResponder::contextOf(request);
        QCOMPARE(context.size(), 64);
        QVERIFY(!context.contains("huge"));
        QVERIFY(context.contains("fits"));
        QVERIFY(context.contains("action"));
    }

    void withoutASessionBusItLogsOnce()
    {
        // No socket exists at this path, so the connection fails at once, and its own name keeps
        // it apart from the working ones.
        DistributedNotificationCenter offline(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")), QStringLiteral("nobus")));
        QVERIFY(!offline.isConnected());
        LegacyFolderQueryResponder responder(QN7UploadPrefs::forSet(QStringLiteral("qn7"), m_store), &offline);
        QVERIFY(!responder.start());
        QVERIFY(!responder.start());
        QVERIFY(!responder.isListening());
        const QStringList lines = m_log->messages("sync");
        // Both starts are refused, but only one line is logged.
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith(QStringLiteral("Folder-path responder off: no session bus")));
    }
};

QTEST_MAIN(tst_LegacyFolderQueryResponder)
#include "tst_LegacyFolderQueryResponder.moc"
