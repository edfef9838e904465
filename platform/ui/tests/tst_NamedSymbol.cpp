#include "NamedSymbol.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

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

private Q_SLOTS:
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

    // A symbol given to a button or a label follows the widget's palette: after a change of the
    // application's palette (a switch of the look) and of the widget's own, it is drawn in the
    // new ink, as a symbol made afresh would be.
    void shownSymbolsFollowThePalette_data()
    {
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("ownPalette");
        QTest::newRow("button, application palette") << true << false;
        QTest::newRow("button, its own palette") << true << true;
        QTest::newRow("label, application palette") << false << false;
        QTest::newRow("label, its own palette") << false << true;
    }

    void shownSymbolsFollowThePalette()
    {
        QFETCH(bool, button);
        QFETCH(bool, ownPalette);
        const auto restore = qScopeGuard([before = QApplication::palette()] { QApplication::setPalette(before); });
        QWidget window;
        QToolButton *tool = button ? new QToolButton(&window) : nullptr;
        QLabel *label = button ? nullptr : new QLabel(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *widget = button ? static_cast<QWidget *>(tool) : label;
        const auto shown = [&] { return button ? tool->icon().pixmap(16).toImage() : label->pixmap().toImage(); };
        const auto setInk = [&](const QColor &c) {
            QPalette p = ownPalette ? widget->palette() : QApplication::palette();
            p.setColor(QPalette::Active, QPalette::WindowText, c);
            p.setColor(QPalette::Inactive, QPalette::WindowText, c);
            p.setColor(QPalette::Disabled, QPalette::WindowText, Qt::gray);
            if (ownPalette)
                widget->setPalette(p);
            else
                QApplication::setPalette(p);
            QCoreApplication::processEvents(); // where the new palette reaches the widgets
        };
        setInk(QColor(10, 20, 30));
        if (button)
            NamedSymbol::setIcon(tool, QStringLiteral("chevron.right"), NamedSymbol::ink(QPalette::WindowText));
        else
            NamedSymbol::setPixmap(label, QStringLiteral("folder"), 16, NamedSymbol::ink(QPalette::WindowText));
        const QString name = button ? QStringLiteral("chevron.right") : QStringLiteral("folder");
        QCOMPARE(shown(), NamedSymbol::pixmap(name, 16, QColor(10, 20, 30)).toImage());

        // Disabled when the look changes (a page out of sight, say), it still takes the colour
        // of an enabled widget: the style greys a disabled button's icon itself.
        widget->setEnabled(false);
        setInk(QColor(240, 230, 220));
        QCOMPARE(shown(), NamedSymbol::pixmap(name, 16, QColor(240, 230, 220)).toImage());
        widget->setEnabled(true);

        // Another symbol in another ink replaces the first, and follows in turn.
        const NamedSymbol::Ink brighter = [](const QPalette &p) { return p.color(QPalette::WindowText).lighter(110); };
        if (button)
            NamedSymbol::setIcon(tool, QStringLiteral("chevron.down"), brighter);
        else
            NamedSymbol::setPixmap(label, QStringLiteral("chevron.down"), 16, brighter);
        setInk(QColor(100, 50, 25));
        QCOMPARE(shown(),
                 NamedSymbol::pixmap(QStringLiteral("chevron.down"), 16, QColor(100, 50, 25).lighter(110)).toImage());

        // A picture someone else gives the widget afterwards is left as it is.
        const QPixmap other = NamedSymbol::pixmap(QStringLiteral("gearshape"), 16, Qt::red);
        if (button)
            tool->setIcon(QIcon(other));
        else
            label->setPixmap(other);
        setInk(QColor(1, 2, 3));
        QCOMPARE(shown(), other.toImage());
    }
};

QTEST_MAIN(tst_NamedSymbol)
#include "tst_NamedSymbol.moc"
