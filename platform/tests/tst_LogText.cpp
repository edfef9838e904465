/*
 * Checks that text from outside can't break or disguise a log line. Chosen characters run through
 * escapeLogText() and appendEscapedLogText(), which must agree, and a sweep over the 16-bit code
 * units ties the result to isLogEscapedCharacter(). controlCharactersAsSpaces() is checked apart,
 * since it blanks such characters where the others spell them out.
 */
#include "LogText.h"

#include <QtTest>

class TestLogText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void escape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // A backslash already in the text stays single, and accented and CJK letters pass
        // unchanged.
        QTest::newRow("clean") << QStringLiteral("a/b c\\d Zoë – 写真") << QStringLiteral("a/b c\\d Zoë – 写真");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("line break") << QStringLiteral("one\n2025-01-01 00:00:00.000 [E] [app] forged")
                                    << QStringLiteral("one\\n2025-01-01 00:00:00.000 [E] [app] forged");
        QTest::newRow("cr tab") << QStringLiteral("a\rb\tc") << QStringLiteral("a\\rb\\tc");
        QTest::newRow("nul") << QString(QChar(0)) << QStringLiteral("\\u0000");
        // Just the control characters are spelled out, with four lower-case hex digits; the
        // printable "[31m" stays readable.
        QTest::newRow("esc del") << QString(QChar(0x1b) + QStringLiteral("[31m") + QChar(0x7f))
                                 << QStringLiteral("\\u001b[31m\\u007f");
        // Wrapping one character in a QString makes + join text.
        QTest::newRow("c1 controls") << QString(QChar(0x80) + QString(QChar(0x85)) + QChar(0x9f))
                                     << QStringLiteral("\\u0080\\u0085\\u009f");
        QTest::newRow("unicode separators")
            << QString(QChar(0x2028) + QString(QChar(0x2029))) << QStringLiteral("\\u2028\\u2029");
        // Embeddings, overrides and isolates would let a name show the rest of its line reversed.
        QTest::newRow("bidi overrides") << QString(QStringLiteral("x") + QChar(0x202a) + QChar(0x202b) + QChar(0x202c) +
                                                   QChar(0x202d) + QChar(0x202e) + QStringLiteral("gpj.exe"))
                                        << QStringLiteral("x\\u202a\\u202b\\u202c\\u202d\\u202egpj.exe");
        QTest::newRow("bidi isolates") << QString(QChar(0x2066) + QString(QChar(0x2067)) + QChar(0x2068) +
                                                  QChar(0x2069))
                                       << QStringLiteral("\\u2066\\u2067\\u2068\\u2069");
        // 0x2029 + 0x6 is 0x202f, one past the last override 0x202e; 0x2065 and 0x206a lie on
        // either side of the isolates 0x2066 to 0x2069.
        QTest::newRow("bidi neighbours kept") << QString(QChar(0x2029 + 0x6) + QString(QChar(0x2065)) + QChar(0x206a))
                                              << QString(QChar(0x202f) + QString(QChar(0x2065)) + QChar(0x206a));
        // These border the escaped ranges: 0x20 follows 0x1f, 0x7e precedes 0x7f, 0xa0 follows
        // 0x9f and 0x2027 precedes 0x2028.
        QTest::newRow("edges kept") << QString(QChar(0x20) + QString(QChar(0x7e)) + QChar(0xa0) + QChar(0x2027))
                                    << QString(QChar(0x20) + QString(QChar(0x7e)) + QChar(0xa0) + QChar(0x2027));
    }

    void escape()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(escapeLogText(text), expected);
        // Starting from a non-empty string shows that the function appends and does not overwrite.
        QString appended = QStringLiteral("x");
        appendEscapedLogText(appended, text);
        QCOMPARE(appended, QStringLiteral("x") + expected);
    }

    // Whatever the text, the escaped form holds no character the rule escapes: it stays one line.
    void everyEscapedCharacterLeavesNoControlBehind()
    {
        // The counter is an int because a char16_t would wrap from 0xffff to 0 and the loop would
        // never end.
        for (int u = 0; u <= 0xffff; ++u) {
            const QString escaped = escapeLogText(QString(QChar(char16_t(u))));
            for (const QChar c : escaped)
                QVERIFY2(!isLogEscapedCharacter(c.unicode()), qPrintable(QString::number(u, 16)));
            // A kept character gives length 1 and an escape at least 2: a line feed gives 2, 0x1b
            // gives 6.
            QCOMPARE(escaped.size() > 1, isLogEscapedCharacter(char16_t(u)));
        }
    }

    // Outside text inline in a sentence: a line break parts the words instead of joining them.
    void controlCharactersBecomeSpaces()
    {
        QCOMPARE(controlCharactersAsSpaces(QStringLiteral("bad\nkey")), QStringLiteral("bad key"));
        // Replacement is one for one, so "\r\n" leaves two spaces; of the escape sequence only its
        // first character is blanked.
        QCOMPARE(controlCharactersAsSpaces(QStringLiteral("a\r\nb\tc\x1b[2J")), QStringLiteral("a  b c [2J"));
        QCOMPARE(controlCharactersAsSpaces(QString::fromUtf8("x\u2028y")), QStringLiteral("x y"));
        QCOMPARE(controlCharactersAsSpaces(QStringLiteral("clean text")), QStringLiteral("clean text"));
    }
};

QTEST_GUILESS_MAIN(TestLogText)
#include "tst_LogText.moc"
