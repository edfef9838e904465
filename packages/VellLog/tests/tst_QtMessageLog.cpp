// Qt's own messages in the log: through the facade under "qt", each at its level, and a message
// raised by a sink while one is logged never goes round again.

#include "Log.h"
#include "LogCapture.h"
#include "LogSink.h"
#include "QtMessageLog.h"
#include "QtMessageLogTesting.h"

#include <QLoggingCategory>
#include <QTest>

#include <atomic>

namespace {

Q_LOGGING_CATEGORY(lcPlugin, "qt.qpa.test")

QStringList previousSaw;

void previousHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    previousSaw << message;
}

// A sink that makes Qt speak while it writes, as a broken sink or a Qt call inside one might.
class TalkingSink : public LogSink {
public:
    std::atomic<int> writes{0};
    void write(const LogEntry &) override
    {
        ++writes;
        qWarning("said while logging");
    }
};

} // namespace

class tst_QtMessageLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        previousSaw.clear();
        qInstallMessageHandler(&previousHandler);
        QtMessageLog::install();
        QtMessageLog::install(); // once only
    }
    void cleanup()
    {
        QtMessageLog::uninstall();
        qInstallMessageHandler(nullptr);
        Log::shared().setMinimumLevel(LogLevel::Info);
    }

    void levelsAndCategory()
    {
        LogCapture capture;
        Log::shared().setMinimumLevel(LogLevel::Debug);
        qDebug("a debug line");
        qInfo("an info line");
        qWarning("This plugin does not support raise()");
        qCritical("a critical line");
        qCWarning(lcPlugin) << "from a category";
        const QList<LogEntry> entries = capture.entries();
        QCOMPARE(entries.size(), 5);
        for (const LogEntry &e : entries)
            QCOMPARE(e.category, QStringLiteral("qt"));
        QCOMPARE(entries[0].level, LogLevel::Debug);
        QCOMPARE(entries[0].message, "a debug line");
        QCOMPARE(entries[1].level, LogLevel::Info);
        QCOMPARE(entries[1].message, "an info line");
        QCOMPARE(entries[2].level, LogLevel::Info);
        QCOMPARE(entries[2].message, "warning: This plugin does not support raise()");
        QCOMPARE(entries[3].level, LogLevel::Error);
        QCOMPARE(entries[3].message, "a critical line");
        QCOMPARE(entries[4].message, "warning: qt.qpa.test: from a category");
        // Nothing went past the facade to the handler that was there before.
        QVERIFY(previousSaw.isEmpty());
    }

    void lineBreaksStayInOneLine()
    {
        LogCapture capture;
        qWarning("two\nlines");
        QCOMPARE(capture.entries().size(), 1);
        QVERIFY(!capture.entries().first().formattedLine().contains(u'\n'));
    }

    void belowTheLevelIsDropped()
    {
        LogCapture capture;
        qDebug("not at info level");
        QVERIFY(capture.entries().isEmpty());
    }

    void aSinkThatMakesQtSpeakDoesNotRecurse()
    {
        // Straight into the handler, as Qt would call it: the guard alone must stop the round.
        {
            const auto sink = std::make_shared<TalkingSink>();
            Log::shared().setSinks({sink});
            QtMessageLogTesting::handle(QtWarningMsg, QMessageLogContext(), QStringLiteral("direct"));
            Log::shared().setSinks({});
            QCOMPARE(sink->writes.load(), 1);
            QCOMPARE(previousSaw, QStringList{"said while logging"});
        }
        previousSaw.clear();
        const auto sink = std::make_shared<TalkingSink>();
        Log::shared().setSinks({sink});
        qWarning("first");
        Log::shared().setSinks({});
        // Written once: the inner message never came back to the facade (Qt or the handler hands
        // it to a plain console handler instead).
        QCOMPARE(sink->writes.load(), 1);
        QVERIFY(previousSaw.size() <= 1);
    }

    void uninstallGivesBackThePreviousHandler()
    {
        QtMessageLog::uninstall();
        QVERIFY(!QtMessageLog::isInstalled());
        LogCapture capture;
        qWarning("after");
        QVERIFY(capture.entries().isEmpty());
        QCOMPARE(previousSaw, QStringList{"after"});
    }
};

QTEST_GUILESS_MAIN(tst_QtMessageLog)
#include "tst_QtMessageLog.moc"
