/*
 * Checks the numbers and the pixels behind upload progress drawing. The arithmetic, such as
 * fractions, ring sizes and spoken percentages, runs through QTest data tables that call static
 * functions directly. The drawing is checked by painting an overlay on a small image of one flat
 * colour and sampling pixels: one that still has that colour was left alone, a darker or different
 * one was painted. One test shows a real ring widget and reads it as a screen reader would.
 */
#include "QN7ProgressRing.h"
#include "QN7ProgressStyle.h"
#include "QN7ThumbnailProgress.h"

#include "Appearance.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QTest>

// QTest keeps table cells as QVariants, so the optional must be a known metatype before it can be
// a column.
Q_DECLARE_METATYPE(std::optional<QN7Progress>)

namespace {
// A 32 × 32 thumbnail painted mid-grey with the overlay over it.
QImage overlay(QN7ProgressStyle style, bool uploading, double fraction)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so this fill must come before painting.
    image.fill(QColor(128, 128, 128));
    QPainter p(&image);
    QN7ThumbnailProgress::paint(&p, QRectF(0, 0, 32, 32), style, uploading, fraction, Appearance::lightPalette());
    return image;
}
// Must stay the same colour as the fill in overlay(), because equality with it stands for "not
// painted".
const QColor grey(128, 128, 128);
} // namespace

// QTest runs a slot ending in _data first, then the slot of the same name once for each row.
class tst_QN7ProgressDrawing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void thumbnailFraction_data()
    {
        QTest::addColumn<bool>("uploading");
        QTest::addColumn<std::optional<QN7Progress>>("progress");
        QTest::addColumn<double>("expected");
        // 50 of 100 would be 0.5, but the uploading flag comes first and gives 0.
        QTest::newRow("not uploading, half sent") << false << std::optional(QN7Progress{50, 100}) << 0.0;
        QTest::newRow("no report yet") << true << std::optional<QN7Progress>() << 0.0;
        // A total of 0 or below can't be divided by, so it counts as no progress.
        QTest::newRow("total 0") << true << std::optional(QN7Progress{10, 0}) << 0.0;
        QTest::newRow("total negative") << true << std::optional(QN7Progress{10, -1}) << 0.0;
        QTest::newRow("a quarter") << true << std::optional(QN7Progress{1'250'000, 5'000'000}) << 0.25;
        // 150 / 100 is 1.5, which is capped at 1.
        QTest::newRow("more than the total") << true << std::optional(QN7Progress{150, 100}) << 1.0;
    }
    void thumbnailFraction()
    {
        QFETCH(bool, uploading);
        QFETCH(std::optional<QN7Progress>, progress);
        QFETCH(double, expected);
        QCOMPARE(QN7ThumbnailProgress::fraction(uploading, progress), expected);
    }

    void ringGeometry_data()
    {
        QTest::addColumn<QSizeF>("region");
        QTest::addColumn<double>("outer");
        QTest::addColumn<double>("inner");
        // Both rows fit 0.62 of the shorter side, with the inner size 2.25 less: 32 × 0.62 = 19.84
        // and 17.59; 30 × 0.62 = 18.6 and 16.35.
        QTest::newRow("32 x 32") << QSizeF(32, 32) << 19.84 << 17.59;
        QTest::newRow("40 x 30") << QSizeF(40, 30) << 18.6 << 16.35;
    }
    void ringGeometry()
    {
        QFETCH(QSizeF, region);
        QFETCH(double, outer);
        QFETCH(double, inner);
        const auto g = QN7ThumbnailProgress::ringGeometry(region);
        QVERIFY(qFuzzyCompare(g.outer, outer));
        QVERIFY(qFuzzyCompare(g.inner, inner));
    }

    void ringValue_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("sweep");
        QTest::addColumn<QString>("value");
        // 0.125 × 360 is 45 degrees; 12.5 percent is spoken rounded up to 13.
        QTest::newRow("0.125") << 0.125 << 45.0 << "13 percent";
        // The sweep is held within 0 to 360 degrees, while the spoken value is not limited: 1.2
        // closes the ring but reads 120 percent.
        QTest::newRow("1.2") << 1.2 << 360.0 << "120 percent";
        QTest::newRow("-0.1") << -0.1 << 0.0 << "-10 percent";
        QTest::newRow("0") << 0.0 << 0.0 << "0 percent";
    }
    void ringValue()
    {
        QFETCH(double, fraction);
        QFETCH(double, sweep);
        QFETCH(QString, value);
        QCOMPARE(QN7ProgressRing::sweepDegrees(fraction), sweep);
        QCOMPARE(QN7ProgressRing::accessibleValue(fraction), value);
    }

    void ringWidgetIsOneAccessibleElement()
    {
        QN7ProgressRing ring;
        ring.setFraction(0.125);
        ring.show();
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&ring);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Sending"));
        QCOMPARE(a->text(QAccessible::Value), QStringLiteral("13 percent"));
        // No children, so a screen reader meets the ring as a single element.
        QCOMPARE(a->childCount(), 0);
    }

    void stylesByRawText_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("style"); // -1: none
        QTest::addColumn<QString>("title");
        QTest::newRow("bar") << "bar" << int(QN7ProgressStyle::bar) << "Bar under thumbnail";
        QTest::newRow("reveal") << "reveal" << int(QN7ProgressStyle::reveal) << "Dim and reveal";
        QTest::newRow("ring") << "ring" << int(QN7ProgressStyle::ring) << "Ring";
        // The lookup is case-sensitive: "Ring" is not "ring".
        QTest::newRow("unknown") << "Ring" << -1 << "";
    }
    void stylesByRawText()
    {
        QFETCH(QString, raw);
        QFETCH(int, style);
        QFETCH(QString, title);
        const auto s = progressStyleFromString(raw);
        QCOMPARE(s.has_value(), style >= 0);
        if (s) {
            QCOMPARE(int(*s), style);
            // The raw text must survive the round trip through the enum.
            QCOMPARE(toString(*s), raw);
            QCOMPARE(progressStyleTitle(*s), title);
        }
    }

    void notUploadingDrawsNothing()
    {
        for (QN7ProgressStyle s : allProgressStyles()) {
            // At 0.5 an active upload would show something in these styles, so an untouched image
            // is down to the flag.
            const QImage image = overlay(s, false, 0.5);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    QCOMPARE(image.pixelColor(x, y), grey);
        }
    }

    void stylesAtTheirEnds()
    {
        // Bar: at 0 the dark track along the bottom, at 1 the accent across.
        QVERIFY(overlay(QN7ProgressStyle::bar, true, 0).pixelColor(16, 30).lightness() < grey.lightness());
        // Row 20 lies above the bar, so the track must not reach it.
        QCOMPARE(overlay(QN7ProgressStyle::bar, true, 0).pixelColor(16, 20), grey);
        QCOMPARE(overlay(QN7ProgressStyle::bar, true, 1).pixelColor(16, 30),
                 Appearance::lightPalette().color(QPalette::Highlight));
        // Reveal: at 0 all dimmed, at 1 nothing, at 0.5 the trailing half.
        QVERIFY(overlay(QN7ProgressStyle::reveal, true, 0).pixelColor(2, 16).lightness() < grey.lightness());
        QCOMPARE(overlay(QN7ProgressStyle::reveal, true, 1).pixelColor(30, 16), grey);
        const QImage half = overlay(QN7ProgressStyle::reveal, true, 0.5);
        // Columns 8 and 24 are the middles of the two halves, well clear of the edge at 16.
        QCOMPARE(half.pixelColor(8, 16), grey);
        QVERIFY(half.pixelColor(24, 16).lightness() < grey.lightness());
        // Ring: nothing at 0; at 1 the ring closes at its left side.
        const QImage none = overlay(QN7ProgressStyle::ring, true, 0);
        for (int x = 0; x < 32; ++x)
            QCOMPARE(none.pixelColor(x, 16), grey);
        // 16 - 9.92 + 1.2 is 7.28, cut to column 7, just inside the ring's left edge at 6.08.
        QVERIFY(overlay(QN7ProgressStyle::ring, true, 1).pixelColor(int(16 - 19.84 / 2 + 1.2), 16) != grey);
    }
};

QTEST_MAIN(tst_QN7ProgressDrawing)
#include "tst_QN7ProgressDrawing.moc"
