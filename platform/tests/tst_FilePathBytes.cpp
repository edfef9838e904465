/*
 * Runs a table of raw path bytes through FilePathBytes. Each row says whether the bytes are valid
 * UTF-8, how the path reads for people and how it is written to a log. The round trip through
 * carriedAsText and bytesOfCarried must give back the same bytes for valid and invalid rows alike.
 */
#include "FilePathBytes.h"

#include <QtTest>

class TestFilePathBytes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every byte string comes back whole through the carried text, and only UTF-8 survives Qt's
    // own decoding.
    void bytesSurvive_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("text");
        // Where the bytes are not UTF-8, this column reads each byte as Latin-1: the byte E9
        // becomes é, which is C3 A9 in the UTF-8 literal.
        QTest::addColumn<QString>("readable");
        QTest::addColumn<QString>("logged");
        QTest::newRow("ASCII") << QByteArray("/a/b.jpg") << true << QStringLiteral("/a/b.jpg")
                               << QStringLiteral("/a/b.jpg");
        QTest::newRow("UTF-8") << QByteArray("/a/caf\xc3\xa9.jpg") << true << QString::fromUtf8("/a/caf\xc3\xa9.jpg")
                               << QString::fromUtf8("/a/caf\xc3\xa9.jpg");
        QTest::newRow("Latin-1") << QByteArray("/a/caf\xe9.jpg") << false << QString::fromUtf8("/a/caf\xc3\xa9.jpg")
                                 << QStringLiteral("/a/caf\\xE9.jpg");
        QTest::newRow("invalid bytes") << QByteArray("bad\xff\xfeutf8.jpg") << false
                                       << QString::fromUtf8("bad\xc3\xbf\xc3\xbeutf8.jpg")
                                       << QStringLiteral("bad\\xFF\\xFEutf8.jpg");
        // These three bytes would decode to U+DCFF, a lone surrogate, which UTF-8 forbids.
        QTest::newRow("encoded surrogate")
            << QByteArray("x\xed\xb3\xbf.jpg") << false << QString::fromUtf8("x\xc3\xad\xc2\xb3\xc2\xbf.jpg")
            << QStringLiteral("x\\xED\\xB3\\xBF.jpg");
        // The literals are split because the b would otherwise be read as a further digit of the
        // hex escape before it.
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                      "b")
                                        << false
                                        << QString::fromUtf8("a\xc3\x80\xc2\xaf"
                                                             "b")
                                        << QStringLiteral("a\\xC0\\xAFb");
        // E2 opens a sequence of three bytes, but the text ends after two.
        QTest::newRow("cut sequence at the end")
            << QByteArray("a\xe2\x82") << false << QString::fromUtf8("a\xc3\xa2\xc2\x82")
            << QStringLiteral("a\\xE2\\x82");
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x93\xb7.jpg") << true
                                    << QString::fromUtf8("\xf0\x9f\x93\xb7.jpg")
                                    << QString::fromUtf8("\xf0\x9f\x93\xb7.jpg");
    }
    void bytesSurvive()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, text);
        QCOMPARE(FilePathBytes::survivesText(path), text);
        QCOMPARE(FilePathBytes::bytesOfCarried(FilePathBytes::carriedAsText(path)), path);
        // QTEST compares with the named column of the current row, so these two need no QFETCH.
        QTEST(FilePathBytes::readableName(path), "readable");
        QTEST(FilePathBytes::logText(path), "logged");
    }
};

QTEST_GUILESS_MAIN(TestFilePathBytes)
#include "tst_FilePathBytes.moc"
