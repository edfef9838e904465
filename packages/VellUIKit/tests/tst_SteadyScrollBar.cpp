#include "SteadyScrollBar.h"
#include "SteadyScrollBarTesting.h"

#include <QImage>
#include <QTest>

namespace {
// Counts the paints a bar gets.
class Counted : public SteadyScrollBar {
public:
    using SteadyScrollBar::SteadyScrollBar;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        SteadyScrollBar::paintEvent(event);
    }
};

QImage rendered(QScrollBar &bar)
{
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    bar.render(&image);
    return image;
}

void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
} // namespace

class tst_SteadyScrollBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A list of thousands of rows loses rows at its top while it shows its first page: the
    // handle stays at its shortest at the top, and the bar is not painted again until it moves.
    // Whatever was left out, the bar then looks exactly as a plain one in the same state.
    void repaintsOnlyWhenItWouldLookDifferent()
    {
        Counted bar(Qt::Vertical);
        QScrollBar plain(Qt::Vertical);
        for (QScrollBar *b : {static_cast<QScrollBar *>(&bar), &plain}) {
            b->resize(14, 300);
            b->setPageStep(10);
            b->setRange(0, 20000);
        }
        plain.show();
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        settle();
        const int paintsBefore = bar.paints;
        for (int max = 19990; max > 19000; max -= 10) {
            bar.setMaximum(max);
            settle();
        }
        QCOMPARE(bar.paints, paintsBefore);
        QVERIFY(SteadyScrollBarTesting::repaintsSkipped(bar) >= 99);

        // A handle that moves, the far end reached, the near end left: each is painted.
        const auto paintedFor = [&](int value, int maximum) -> bool {
            const int before = bar.paints;
            bar.setMaximum(maximum);
            bar.setValue(value);
            plain.setMaximum(maximum);
            plain.setValue(value);
            const bool painted = QTest::qWaitFor([&] { return bar.paints > before; });
            if (!painted)
                qWarning("not painted");
            return painted && rendered(bar) == rendered(plain);
        };
        QVERIFY(paintedFor(9000, 19000));
        QVERIFY(paintedFor(19000, 19000));
        QVERIFY(paintedFor(0, 40)); // a longer handle
        // Back to a look it had before a resize: painted, not taken for the old picture.
        bar.resize(14, 200);
        plain.resize(14, 200);
        settle();
        QVERIFY(paintedFor(0, 20000));
    }
};

QTEST_MAIN(tst_SteadyScrollBar)
#include "tst_SteadyScrollBar.moc"
