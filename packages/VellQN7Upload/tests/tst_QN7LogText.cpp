#include "LogEntry.h"
#include "QN7LogText.h"

#include <QtTest>

// The engine escapes outside text before it logs; the log escapes what it writes. One file holds
// both, so a character must read the same whichever of them escaped it.
class TestQN7LogText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void engineAndLogEscapeAlike()
    {
        const LogEntry base{QDateTime::currentDateTimeUtc(), LogLevel::Info, QStringLiteral("upload"), {}, {}, 1};
        const QString head = base.formattedLine();
        int controls = 0;
        for (int u = 0; u <= 0xffff; ++u) {
            if (!isLogControlCharacter(char16_t(u)))
                continue;
            ++controls;
            const QString text = QStringLiteral("a") + QChar(char16_t(u)) + QStringLiteral("b");
            LogEntry entry = base;
            entry.message = text;
            const QString logged = entry.formattedLine().mid(head.size());
            QCOMPARE(qn7LogSafe(text), logged);
            // What the engine already escaped passes through the log unchanged.
            entry.message = qn7LogSafe(text);
            QCOMPARE(entry.formattedLine().mid(head.size()), logged);
        }
        QCOMPARE(controls, 0x20 + 1 + 0x20 + 2);
    }

    void cleanNamesRejectControlsAndReplacementCharacter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("clean");
        QTest::newRow("plain") << QStringLiteral("AB12_0001.jpg") << true;
        QTest::newRow("unicode") << QStringLiteral("Zoë 写真.jpg") << true;
        QTest::newRow("line break") << QStringLiteral("a\nb.jpg") << false;
        QTest::newRow("c1") << QString(QStringLiteral("a") + QChar(0x85) + QStringLiteral(".jpg")) << false;
        QTest::newRow("replacement") << QString(QStringLiteral("caf") + QChar(0xfffd) + QStringLiteral(".jpg"))
                                     << false;
    }

    void cleanNamesRejectControlsAndReplacementCharacter()
    {
        QFETCH(QString, name);
        QFETCH(bool, clean);
        QCOMPARE(qn7IsCleanName(name), clean);
    }
};

QTEST_GUILESS_MAIN(TestQN7LogText)
#include "tst_QN7LogText.moc"
