// The account check against a real HTTP server on 127.0.0.1: what it asks, how it reads every kind
// of answer, the texts and log lines it makes of them, and when it checks again by itself.
#include "QN7AccountCheck.h"
#include "QN7AccountCheckTesting.h"
#include "TestHttpServer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using Answer = TestHttpServer::Answer;
using State = QN7AccountCheck::State;
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(State::Kind)

namespace {

const QString serviceKey = QStringLiteral("c0ffee42");

// One check object with everything it reports recorded; the configuration can be edited between
// checks like the station's settings.
struct Harness {
    TestHttpServer server;
    QN7UploadConfig config;
    QList<QPair<QN7UploadLogLevel, QString>> log;
    QList<State> results;
    QN7AccountCheck check{[this] { return config; },
                          [this](QN7UploadLogLevel level, const QString &line) {
                              log.append({level, line});
                          }};
    int finished = 0;
    int stateChanges = 0;

    Harness(const QString &account = QStringLiteral("anna"), const QString &location = QStringLiteral("L1"))
    {
        config.baseURL = server.url(QStringLiteral("/"));
        config.account = account;
        config.locationID = location;
        config.keypw = serviceKey;
        check.setOnResult([this](const State &state) { results.append(state); });
        QObject::connect(&check, &QN7AccountCheck::checkFinished, &check, [this] { ++finished; });
        QObject::connect(&check, &QN7AccountCheck::stateChanged, &check, [this] { ++stateChanges; });
    }

    // Runs one check to its end.
    bool run()
    {
        const int before = finished;
        check.check();
        return QTest::qWaitFor([&] { return finished > before; }, 10000);
    }
    bool waitForChecks(int count, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return finished >= count; }, timeoutMs);
    }
    QString logLine(const State &state, const QString &host = QStringLiteral("127.0.0.1")) const
    {
        return QStringLiteral("Account %1 / %2 @ %3: %4").arg(config.account, config.locationID, host, state.logText());
    }
    bool logLeaksSecrets() const
    {
        for (const auto &entry : log)
            if (entry.second.contains(serviceKey) || entry.second.contains(QLatin1String("secret")))
                return true;
        return false;
    }
};

QString authorizePath(const QString &account, const QString &location)
{
    return QStringLiteral("/account/authorize?photographer=%1&locationid=%2").arg(account, location);
}

} // namespace

class tst_QN7AccountCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stateTexts()
    {
        QCOMPARE(State::valid(QStringLiteral("Gala")).logText(), QStringLiteral("valid, event \"Gala\""));
        QCOMPARE(State::valid(QString()).logText(), QStringLiteral("valid, event \"\""));
        QCOMPARE(State::invalid(QStringLiteral("no")).logText(), QStringLiteral("NOT recognised (no)"));
        QCOMPARE(State::unreachable(QStringLiteral("down")).logText(),
                 QStringLiteral("can't reach server (down) \u2014 retry in 30 s"));
        QCOMPARE(State::checking().logText(), QStringLiteral("checking"));
        QCOMPARE(QN7AccountCheck::retryIntervalSeconds, 30);
        QCOMPARE(QN7AccountCheck::requestTimeoutMilliseconds, 15000);
        QCOMPARE(QN7AccountCheck::minimumCheckMilliseconds, 700);
        QCOMPARE(State(), State::checking());
        QVERIFY(State::valid(QStringLiteral("a")) != State::invalid(QStringLiteral("a")));
        QVERIFY(State::valid(QStringLiteral("a")) != State::valid(QStringLiteral("b")));
    }

    void answers_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<State::Kind>("kind");
        QTest::addColumn<QString>("text");
        const auto valid = State::Kind::valid;
        const auto invalid = State::Kind::invalid;
        const auto unreachable = State::Kind::unreachable;

        QTest::newRow("200 with event") << Answer::xml(200, "<r><event>\n  Summer &amp; Sun  \r\n</event></r>") << true
                                        << valid << "Summer & Sun";
        QTest::newRow("200 without event") << Answer::xml(200, "<r><status>OK</status></r>") << true << valid << "";
        QTest::newRow("200 garbage body")
            << Answer::plain(200, QByteArray("\xff\xfe<even") + '\0' + "t>x</event") << true << valid << "";
        QTest::newRow("200 event with control characters")
            << Answer::xml(200, "<event>Gala\x1b[2J\r\nAccount x / y @ z: valid</event>") << true << valid
            << "Gala [2J  Account x / y @ z: valid";
        QTest::newRow("401 with msg") << Answer::xml(401, "<r><msg> unknown photographer </msg></r>") << true << invalid
                                      << "unknown photographer";
        QTest::newRow("401 without msg") << Answer::plain(401) << true << invalid << "not recognised";
        QTest::newRow("403 with msg") << Answer::xml(403, "<msg>location &amp; date\tclosed</msg>") << true << invalid
                                      << "location & date closed";
        QTest::newRow("403 msg on two lines keeps its words apart")
            << Answer::xml(403, "<msg>bad\nkey</msg>") << true << invalid << "bad key";
        QTest::newRow("403 empty body") << Answer::plain(403) << true << invalid << "not recognised";
        QTest::newRow("403 blank msg") << Answer::xml(403, "<msg> \n </msg>") << true << invalid << "not recognised";
        QTest::newRow("500") << Answer::xml(500, "<msg>busy</msg>") << true << unreachable << "server answered 500";
        QTest::newRow("redirect") << Answer::plain(302).withHeader("Location", "/elsewhere") << true << unreachable
                                  << "server answered 302";
        QTest::newRow("slow past the time-out")
            << Answer::xml(200, "<event>late</event>").after(5000) << true << unreachable << "The request timed out.";
        QTest::newRow("dropped connection")
            << Answer::dropConnection() << true << unreachable << "The server closed the connection without answering";
        QTest::newRow("port closed") << Answer() << false << unreachable << "Connection refused";
        // libcurl's "Received HTTP/0.9 when not allowed": the answer, not the URL, is at fault.
        QTest::newRow("answer that is not HTTP") << Answer::rawBytes("SSH-2.0-OpenSSH_9.2\r\n") << true << unreachable
                                                 << "The server's answer was not valid HTTP";
    }

    // The placeholder's host is under the reserved ".invalid": it is never looked up, and no
    // retry follows, until another address is stored.
    void placeholderAddressIsNoServer_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("built-in placeholder") << "https://upload.qn7.invalid";
        QTest::newRow("upper case, trailing dot") << "http://UPLOAD.QN7.INVALID./x";
        QTest::newRow("the name itself") << "http://invalid";
    }
    void placeholderAddressIsNoServer()
    {
        QFETCH(QString, base);
        Harness h;
        QN7AccountCheckTesting::setDelays(h.check, 10, 100);
        const QUrl local = h.config.baseURL;
        h.config.baseURL = QUrl(base);
        QVERIFY(!h.config.hasServer());
        QVERIFY(h.run());
        QCOMPARE(h.check.state(), State::noServer());
        QCOMPARE(h.check.state().text(), QStringLiteral("No server set — enter the server address in Settings"));
        QCOMPARE(h.check.state().logText(), h.check.state().text());
        QVERIFY(h.log.isEmpty()); // the station says it, once
        QTest::qWait(500);
        QCOMPARE(h.finished, 1);
        QVERIFY(h.server.requests().isEmpty());

        h.config.baseURL = local;
        h.check.checkIfChanged();
        QVERIFY(h.waitForChecks(2));
        QCOMPARE(h.check.state().kind(), State::Kind::valid);
    }
    void answers()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, serverUp);
        QFETCH(State::Kind, kind);
        QFETCH(QString, text);

        Harness h(QStringLiteral("A&B C"), QStringLiteral("L+1"));
        QN7AccountCheckTesting::setRequestTimeout(h.check, 1000);
        h.server.enqueueAnswer(answer);
        if (!serverUp) {
            TestHttpServer gone;
            h.config.baseURL = gone.url(QStringLiteral("/"));
        }
        QCOMPARE(h.check.state(), State::checking());

        QVERIFY(h.run());

        const State expected = kind == State::Kind::valid     ? State::valid(text)
                               : kind == State::Kind::invalid ? State::invalid(text)
                                                              : State::unreachable(text);
        QCOMPARE(h.check.state(), expected);
        QVERIFY(h.check.eventName() ==
                (kind == State::Kind::valid && !text.isEmpty() ? std::optional(text) : std::nullopt));
        QCOMPARE(h.check.isChecking(), false);
        QCOMPARE(h.stateChanges, 1);
        QCOMPARE(h.results, QList<State>{expected});
        QCOMPARE(h.log.size(), 1);
        QVERIFY(h.log.first().first == QN7UploadLogLevel::info);
        QCOMPARE(h.log.first().second, h.logLine(expected));
        QVERIFY(!h.logLeaksSecrets());

        QCOMPARE(h.server.requestCount(), serverUp ? 1 : 0); // a redirect is never followed
        if (serverUp) {
            const TestHttpServer::Request request = h.server.requests().first();
            QCOMPARE(request.method, "GET");
            QCOMPARE(QString::fromLatin1(request.target), authorizePath("A%26B%20C", "L%2B1"));
            QCOMPARE(request.header("Cache-Control"), "no-cache");
        }
    }

    void authorizeURL_data()
    {
        QTest::addColumn<QString>("base"); // %1 is the server's port
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("target");
        QTest::newRow("trailing slashes") << "http://127.0.0.1:%1//"
                                          << "anna"
                                          << "L1" << authorizePath("anna", "L1");
        QTest::newRow("no trailing slash") << "http://127.0.0.1:%1"
                                           << "anna"
                                           << "L1" << authorizePath("anna", "L1");
        QTest::newRow("base path kept") << "http://127.0.0.1:%1/api/v2///"
                                        << "anna"
                                        << "L1"
                                        << "/api/v2" + authorizePath("anna", "L1");
        QTest::newRow("characters that stay") << "http://127.0.0.1:%1/"
                                              << "a!$'()*,-./:;@_~z"
                                              << "Zz09" << authorizePath("a!$'()*,-./:;@_~z", "Zz09");
        QTest::newRow("query delimiters encoded") << "http://127.0.0.1:%1/"
                                                  << "x=y?z#w"
                                                  << "a+b&c d" << authorizePath("x%3Dy%3Fz%23w", "a%2Bb%26c%20d");
        QTest::newRow("UTF-8") << "http://127.0.0.1:%1/"
                               << "Zoë"
                               << "Köln\"" << authorizePath("Zo%C3%AB", "K%C3%B6ln%22");
        QTest::newRow("credentials in the base URL") << "http://user:secret@127.0.0.1:%1/"
                                                     << "anna"
                                                     << "L1" << authorizePath("anna", "L1");
    }
    void authorizeURL()
    {
        QFETCH(QString, base);
        QFETCH(QString, account);
        QFETCH(QString, location);
        QFETCH(QString, target);
        Harness h(account, location);
        h.server.setDefaultAnswer(Answer::xml(200, "<event>E</event>"));
        h.config.baseURL = QUrl(base.arg(h.server.port()));

        QVERIFY(h.run());

        QCOMPARE(h.server.requestCount(), 1);
        QCOMPARE(QString::fromLatin1(h.server.requests().first().target), target);
        QCOMPARE(h.check.state(), State::valid(QStringLiteral("E")));
        // the host alone names the server: no user name or password reaches the log
        QCOMPARE(h.log.size(), 1);
        QCOMPARE(h.log.first().second, h.logLine(h.check.state()));
        QVERIFY(!h.logLeaksSecrets());
    }

    void noRequest_data()
    {
        QTest::addColumn<QString>("base"); // %1 is the server's port
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("host");
        const QString empty = QStringLiteral("account or location is empty");
        const QString badAddress = QStringLiteral("server address isn't valid");
        QTest::newRow("empty location") << "http://127.0.0.1:%1/"
                                        << "anna"
                                        << "" << empty << "127.0.0.1";
        QTest::newRow("empty account") << "http://127.0.0.1:%1/"
                                       << ""
                                       << "L1" << empty << "127.0.0.1";
        QTest::newRow("ftp") << "ftp://127.0.0.1:%1/"
                             << "anna"
                             << "L1" << badAddress << "127.0.0.1";
        QTest::newRow("file") << "file:///tmp/service"
                              << "anna"
                              << "L1" << badAddress << "?";
        QTest::newRow("http without host") << "http:///account"
                                           << "anna"
                                           << "L1" << badAddress << "?";
        QTest::newRow("no scheme") << "127.0.0.1:%1"
                                   << "anna"
                                   << "L1" << badAddress << "?";
        QTest::newRow("empty base URL") << ""
                                        << "anna"
                                        << "L1" << badAddress << "?";
    }
    void noRequest()
    {
        QFETCH(QString, base);
        QFETCH(QString, account);
        QFETCH(QString, location);
        QFETCH(QString, reason);
        QFETCH(QString, host);
        Harness h(account, location);
        h.config.baseURL = QUrl(base.contains(QLatin1String("%1")) ? base.arg(h.server.port()) : base);
        QElapsedTimer clock;
        clock.start();
        QSignalSpy checking(&h.check, &QN7AccountCheck::isCheckingChanged);

        h.check.check();
        QVERIFY(h.check.isChecking());
        QVERIFY(h.waitForChecks(1));

        // isChecking stays on long enough to be seen, though nothing was asked
        QVERIFY2(clock.elapsed() >= QN7AccountCheck::minimumCheckMilliseconds,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(checking.size(), 2);
        QCOMPARE(h.check.state(), State::invalid(reason));
        QCOMPARE(h.log.size(), 1);
        QCOMPARE(h.log.first().second, h.logLine(h.check.state(), host));
        QTest::qWait(100);
        QCOMPARE(h.server.requestCount(), 0);
    }

    void editsWithinTheSettleDelayGiveOneCheck()
    {
        Harness h;
        QN7AccountCheckTesting::setDelays(h.check, 300, 30000);
        QVERIFY(h.run());
        QCOMPARE(h.server.requestCount(), 1);

        h.config.account = QStringLiteral("bert");
        h.check.checkIfChanged();
        QTest::qWait(150);
        h.config.locationID = QStringLiteral("L2");
        h.check.checkIfChanged();
        h.check.checkIfChanged();
        QElapsedTimer sinceSecondEdit;
        sinceSecondEdit.start();
        QTest::qWait(200);
        // The second edit moved the check: none yet, unless a busy machine let its delay pass.
        const int requestsBeforeTheMovedCheck = h.server.requestCount();
        if (sinceSecondEdit.elapsed() < 300)
            QCOMPARE(requestsBeforeTheMovedCheck, 1);
        QVERIFY(h.waitForChecks(2));
        QCOMPARE(h.server.requestCount(), 2);
        QCOMPARE(QString::fromLatin1(h.server.requests().last().target), authorizePath("bert", "L2"));

        // nothing changed since that check
        h.check.checkIfChanged();
        QTest::qWait(600);
        QCOMPARE(h.server.requestCount(), 2);
        QCOMPARE(h.finished, 2);
    }

    void settleDelayDefaultsToOneAndAHalfSeconds()
    {
        QCOMPARE(QN7AccountCheck::settleMilliseconds, 1500);
        Harness h;
        QElapsedTimer clock;
        clock.start();
        h.check.checkIfChanged(); // never checked: any key is a change
        QTest::qWait(1300);
        // None before the delay; a busy machine may have let it pass while the test waited.
        const int requestsWithinTheDelay = h.server.requestCount();
        if (clock.elapsed() < 1500)
            QCOMPARE(requestsWithinTheDelay, 0);
        QVERIFY(h.server.waitForRequests(1, 3000));
        QVERIFY(clock.elapsed() >= 1500);
    }

    void unreachableRepeatsUntilReachable()
    {
        Harness h;
        QN7AccountCheckTesting::setDelays(h.check, 1500, 200);
        h.server.enqueueAnswer(Answer::plain(500));
        h.server.enqueueAnswer(Answer::plain(503));
        h.server.enqueueAnswer(Answer::plain(503));
        h.server.setDefaultAnswer(Answer::xml(200, "<event>Gala</event>"));

        h.check.check();
        QVERIFY(QTest::qWaitFor([&] { return h.check.state().kind() == State::Kind::valid; }, 15000));

        QCOMPARE(h.server.requestCount(), 4);
        const QList<State> expected{State::unreachable(QStringLiteral("server answered 500")),
                                    State::unreachable(QStringLiteral("server answered 503")),
                                    State::unreachable(QStringLiteral("server answered 503")),
                                    State::valid(QStringLiteral("Gala"))};
        QCOMPARE(h.results, expected);
        // the same result twice in a row is logged once
        QCOMPARE(h.log.size(), 3);
        QCOMPARE(h.log[0].second, h.logLine(expected[0]));
        QCOMPARE(h.log[1].second, h.logLine(expected[1]));
        QCOMPARE(h.log[2].second, h.logLine(expected[3]));

        // reachable again: no retry is left pending
        QTest::qWait(800);
        QCOMPARE(h.server.requestCount(), 4);
    }

    void refusalIsNotRetried()
    {
        Harness h;
        QN7AccountCheckTesting::setDelays(h.check, 1500, 100);
        h.server.setDefaultAnswer(Answer::plain(401));
        QVERIFY(h.run());
        QTest::qWait(600);
        QCOMPARE(h.server.requestCount(), 1);
    }

    void oneCheckAtATime()
    {
        Harness h;
        QN7AccountCheckTesting::setDelays(h.check, 200, 30000);
        h.server.setHoldAnswers(true);
        h.check.check();
        QVERIFY(h.server.waitForRequests(1));
        h.check.check();
        h.check.recheck(); // answered by the running check
        QTest::qWait(100);
        QCOMPARE(h.server.requestCount(), 1);
        QVERIFY(h.check.isChecking());

        // an edit while the answer is on its way: that answer is about old settings
        h.config.locationID = QStringLiteral("L2");
        h.server.setHoldAnswers(false);
        QCOMPARE(h.server.releaseHeld(), 1);
        QVERIFY(h.waitForChecks(1));
        QCOMPARE(h.check.state(), State::checking());
        QVERIFY(h.results.isEmpty());
        QVERIFY(h.log.isEmpty());
        QCOMPARE(h.check.isChecking(), false);

        QVERIFY(h.waitForChecks(2));
        QCOMPARE(h.server.requestCount(), 2);
        QCOMPARE(QString::fromLatin1(h.server.requests().last().target), authorizePath("anna", "L2"));
        QCOMPARE(h.check.state(), State::valid(QString()));
        QCOMPARE(h.log.size(), 1);
    }

    void recheckChecksAgainWithoutAChange()
    {
        Harness h;
        QSignalSpy finished(&h.check, &QN7AccountCheck::checkFinished);
        QVERIFY(h.run());
        h.check.recheck();
        QVERIFY(h.waitForChecks(2));
        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished.last().first().value<State>(), State::valid(QString()));
        QCOMPARE(h.server.requestCount(), 2);
        QCOMPARE(h.results, (QList<State>{State::valid(QString()), State::valid(QString())}));
        QCOMPARE(h.log.size(), 1);
        QCOMPARE(h.stateChanges, 1);
        QVERIFY(!h.check.eventName());
    }

    void recheckCancelsThePendingSettle()
    {
        Harness h;
        QN7AccountCheckTesting::setDelays(h.check, 300, 30000);
        h.check.checkIfChanged();
        h.check.recheck();
        QVERIFY(h.waitForChecks(1));
        QTest::qWait(700);
        QCOMPARE(h.server.requestCount(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_QN7AccountCheck)
#include "tst_QN7AccountCheck.moc"
