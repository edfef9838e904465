#include "NamedSymbol.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

class tst_NamedSymbol : public QObject {
    Q_OBJECT
private:
    static QImage painted(const QString &name)
    {
        QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        NamedSymbol::paint(&p, QRectF(4, 4, 24, 24), name, Qt::black);
        return img;
    }

    static int paintedPixels(const QString &name, const QColor &color, QRgb *sample = nullptr)
    {
        QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            NamedSymbol::paint(&p, QRectF(4, 4, 24, 24), name, color);
        }
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) >= 96) {
                    ++n;
                    if (sample && qAlpha(img.pixel(x, y)) == 255)
                        *sample = img.pixel(x, y);
                }
        return n;
    }

private slots:
    void everyTableNameDraws()
    {
        const QStringList names = NamedSymbol::names();
        QVERIFY(names.size() > 50);
        for (const QString &name : names) {
            QVERIFY2(NamedSymbol::exists(name), qPrintable(name));
            QVERIFY2(paintedPixels(name, Qt::black) > 0, qPrintable(name));
        }
    }

    void unknownNameDrawsTheFallback()
    {
        QVERIFY(!NamedSymbol::exists(QStringLiteral("no.such.symbol")));
        QVERIFY(paintedPixels(QStringLiteral("no.such.symbol"), Qt::black) > 0);
        QCOMPARE(NamedSymbol::resourcePath(QStringLiteral("no.such.symbol")),
                 NamedSymbol::resourcePath(QStringLiteral("questionmark.circle")));
    }

    void drawsInTheGivenColour()
    {
        QRgb px = 0;
        QVERIFY(paintedPixels(QStringLiteral("checkmark.circle.fill"), QColor(255, 0, 0), &px) > 0);
        QCOMPARE(qRed(px), 255);
        QCOMPARE(qGreen(px), 0);
        QCOMPARE(qBlue(px), 0);
    }

    // A symbol that warns draws its mark: more than a part of the plain symbol (a Wi-Fi fan with
    // fewer bars reads as a weak signal, not as a problem).
    void warningSymbolsDrawTheirMark_data()
    {
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("plain");
        QTest::newRow("wifi") << "wifi.exclamationmark"
                              << "wifi";
    }

    void warningSymbolsDrawTheirMark()
    {
        QFETCH(QString, warning);
        QFETCH(QString, plain);
        QVERIFY(NamedSymbol::exists(warning));
        const QImage mark = painted(warning);
        const QImage base = painted(plain);
        int beyond = 0;
        for (int y = 0; y < mark.height(); ++y)
            for (int x = 0; x < mark.width(); ++x)
                if (qAlpha(mark.pixel(x, y)) >= 160 && qAlpha(base.pixel(x, y)) < 32)
                    ++beyond;
        QVERIFY2(beyond >= 6, qPrintable(QString::number(beyond)));
    }

    void pixmapHonoursTheDeviceRatio()
    {
        const QPixmap pm = NamedSymbol::pixmap(QStringLiteral("wifi"), 16, Qt::black, 2.0);
        QCOMPARE(pm.size(), QSize(32, 32));
        QCOMPARE(pm.devicePixelRatio(), 2.0);
        QVERIFY(NamedSymbol::pixmap(QStringLiteral("wifi"), 0, Qt::black).isNull());
    }
};

QTEST_MAIN(tst_NamedSymbol)
#include "tst_NamedSymbol.moc"
