/*
 * Checks the text of byte counts from zero to gigabytes, with the locale passed in so that the
 * decimal point does not depend on the machine.
 */
#include "ByteCount.h"

#include <QTest>

class tst_ByteCount : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0 bytes";
        QTest::newRow("bytes") << qint64(812) << "812 bytes";
        QTest::newRow("decimal kilo") << qint64(1500) << "1.5 kB";
        // 2,500,000 / 1,000,000 is 2.5, while dividing by 1024 twice would give 2.4, so this row
        // pins the decimal units.
        QTest::newRow("mega") << qint64(2'500'000) << "2.5 MB";
        QTest::newRow("giga") << qint64(3'000'000'000) << "3.0 GB";
    }
    void text()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(ByteCount::text(bytes, QLocale(QLocale::English, QLocale::UnitedStates)), expected);
    }
};

QTEST_MAIN(tst_ByteCount)
#include "tst_ByteCount.moc"
