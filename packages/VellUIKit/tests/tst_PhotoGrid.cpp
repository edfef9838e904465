/*
 * Checks a photo grid widget, from its bare column arithmetic up to pixels grabbed from shown
 * windows, together with the cell painter and the picture frames it is compared with. Each grid is
 * built with two callbacks: one returns the image for an id, the other receives the ids whose
 * thumbnails are wanted. Tests that don't care about pictures return a null image and leave the
 * second callback empty. Where positions or pixels of a grid matter, it is given items and a size,
 * shown, and waited for until exposed, and only then are cell rectangles read or clicks sent to
 * the viewport.
 */
#include "PhotoFrame.h"
#include "PhotoGrid.h"
#include "PhotoGridCell.h"
#include "ReduceMotion.h"

#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace {
// Makes n distinct paths in index order, so row i of a grid filled from them has the id at
// position i. The number is padded with zeros to five digits: i = 7 gives "/photos/IMG_00007.jpg".
QStringList ids(int n)
{
    QStringList out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("/photos/IMG_%1.jpg").arg(i, 5, 10, QChar('0'));
    return out;
}

// An image of one colour, so a test can tell from a single pixel whether the photo was painted
// there. The default 60 × 40 is not square, while cellStyles passes a square size to keep its
// probe points simple.
QImage solid(const QColor &c, QSize size = {60, 40})
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// Looks for one pixel whose red, green and blue differences from c add up to less than the
// tolerance. With c = (0, 200, 0), a pixel (10, 190, 10) differs by 30 and matches at the default
// 40. The area is clipped to the image, so an area wholly outside it gives false; a negated check
// therefore proves something only if the area really lies on the image.
bool hasColorNear(const QImage &img, const QRect &area, const QColor &c, int tolerance = 40)
{
    for (int y = std::max(0, area.top()); y <= std::min(img.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(img.width() - 1, area.right()); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) <
                tolerance)
                return true;
        }
    return false;
}
} // namespace

// The slots share no fields: each builds its own grid or canvas, so any of them can be run alone.
class tst_PhotoGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test. The setting is static and so outlives any one
    // grid; turning it off here keeps the tests independent of the machine's own motion
    // preference.
    void initTestCase() { ReduceMotion::setEnabled(false); }

    // Qt Test runs measuredColumns once for each row added here. Column names and types must match
    // the QFETCH lines there, or the fetch fails at run time.
    void measuredColumns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("cell");
        QTest::addColumn<double>("gridWidth");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // By width, (1000 + 10) / (100 + 10) = 9.18 allows 9 columns, but 3 items need only 3.
        // Sharing the width would give (1000 - 2 × 10) / 3 = 326.7 each, so the maximum of 300
        // applies and the grid is 3 × 300 + 20 = 920 wide.
        QTest::newRow("3 items, capped at 300") << 1000.0 << 10.0 << 100.0 << 300.0 << 3 << 3 << 300.0 << 920.0;
        // With enough items all 9 columns are used: 8 gaps take 80, and the other 920 is shared,
        // about 102.2 each, which fills the full 1000.
        QTest::newRow("20 items") << 1000.0 << 10.0 << 100.0 << 300.0 << 20 << 9 << 920.0 / 9 << 1000.0;
        // An empty grid still reports one column, so code that divides by the count never meets a
        // zero here.
        QTest::newRow("no items") << 1000.0 << 10.0 << 100.0 << 300.0 << 0 << 1 << 300.0 << 300.0;
        // 70 / 110 is below one, yet one column remains, and its cell shrinks to the 60 available,
        // below the minimum of 100.
        QTest::newRow("narrow") << 60.0 << 10.0 << 100.0 << 300.0 << 5 << 1 << 60.0 << 60.0;
        QTest::newRow("narrow, small maximum") << 60.0 << 10.0 << 100.0 << 30.0 << 5 << 1 << 30.0 << 30.0;
        // A minimum plus spacing of zero would make the divisor zero; the expected result is a
        // single column at the maximum width.
        QTest::newRow("a + s = 0") << 500.0 << 0.0 << 0.0 << 300.0 << 5 << 1 << 300.0 << 300.0;
        // Here 510 / -20 is negative, and the count must still come out as 1.
        QTest::newRow("negative quotient") << 500.0 << 10.0 << -30.0 << 300.0 << 5 << 1 << 300.0 << 300.0;
        // NaN fails every ordinary comparison and can slip through a clamp, so the row pins down
        // one column of width 0 instead of a NaN that would spread into the layout.
        QTest::newRow("NaN width") << nan << 10.0 << 100.0 << 300.0 << 5 << 1 << 0.0 << 0.0;
    }
    void measuredColumns()
    {
        QFETCH(double, width);
        QFETCH(double, spacing);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(int, items);
        QFETCH(int, columns);
        QFETCH(double, cell);
        QFETCH(double, gridWidth);
        const PhotoGrid::Columns c = PhotoGrid::measuredColumns(width, spacing, minimum, maximum, items);
        QCOMPARE(c.count, columns);
        // Widths such as 920 / 9 have no exact double value, hence a tolerance. A NaN result also
        // fails here, because NaN < 0.01 is false.
        QVERIFY2(std::abs(c.cellWidth - cell) < 0.01, qPrintable(QString::number(c.cellWidth)));
        QVERIFY2(std::abs(c.gridWidth - gridWidth) < 0.01, qPrintable(QString::number(c.gridWidth)));
    }

    void adaptiveColumns()
    {
        // With the last argument true, cells keep the minimum size and the rest of the width stays
        // unused: 9 × 100 + 8 × 10 = 980 of 1000. With false, the same 9 columns share the whole
        // width.
        const PhotoGrid::Columns fixed = PhotoGrid::adaptiveColumns(1000, 10, 100, true);
        QCOMPARE(fixed.count, 9);
        QCOMPARE(fixed.cellWidth, 100.0);
        QCOMPARE(fixed.gridWidth, 980.0);
        const PhotoGrid::Columns shared = PhotoGrid::adaptiveColumns(1000, 10, 100, false);
        QCOMPARE(shared.count, 9);
        QVERIFY(std::abs(shared.cellWidth - 920.0 / 9) < 0.01);
        // 60 / 110 rounds down to zero columns, and the result is raised to one.
        QCOMPARE(PhotoGrid::adaptiveColumns(50, 10, 100, false).count, 1);
    }

    void laidOutColumnsAreCentred_data()
    {
        QTest::addColumn<bool>("measured");
        QTest::newRow("measured") << true;
        QTest::newRow("fixed adaptive") << false;
    }
    void laidOutColumnsAreCentred()
    {
        QFETCH(bool, measured);
        PhotoGrid grid([](const QString &) { return QImage(); }, {});
        grid.setCellSpacing(10);
        grid.setMinimumCellSize(100);
        if (measured)
            grid.setMaximumCellSize(300);
        else
            grid.setFixedCellSize(true);
        // The measured case has fewer items than would fit, so the item cap decides the column
        // count. The other case needs more items than one line holds, because the check further
        // down reads the cell at row n, the first one on the second line.
        grid.setItems(ids(measured ? 3 : 40));
        grid.resize(1100, 600);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const int n = grid.columns().count;
        QCOMPARE(n, measured ? 3 : int(grid.columns().count));
        QVERIFY(n >= 3);
        // One line of n cells, evenly spaced, centred in the view.
        const QRectF first = grid.cellSpace(0);
        const QRectF last = grid.cellSpace(n - 1);
        QCOMPARE(last.top(), first.top());
        // The laid-out cell may differ from the computed width by up to 1.5 pixels, which leaves
        // room for rounding to whole pixels.
        QVERIFY(std::abs(first.width() - grid.columns().cellWidth) <= 1.5);
        const QRect viewport = grid.viewport()->geometry();
        const qreal leftGap = viewport.left() + first.left();
        // Cell rectangles are relative to the viewport, so its left edge is added to bring both
        // gaps into the grid's coordinates. The scroll bar's width is taken off the right side,
        // since centring is judged in the space beside it.
        const qreal rightGap = grid.width() - grid.verticalScrollBar()->width() - (viewport.left() + last.right());
        QVERIFY2(std::abs(leftGap - rightGap) <= 3, qPrintable(QStringLiteral("%1 vs %2").arg(leftGap).arg(rightGap)));
        if (!measured) {
            QVERIFY(grid.cellSpace(n).top() > first.top());
            QCOMPARE(first.width(), 100.0);
        }
    }

    // Each row sets which handlers are installed, whether the input is a click or a double click,
    // and how often each handler must run. With both installed, a double click must count as one
    // double tap and no tap, although it begins with an ordinary click.
    void taps_data()
    {
        QTest::addColumn<bool>("withTap");
        QTest::addColumn<bool>("withDouble");
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<int>("taps");
        QTest::addColumn<int>("doubles");
        QTest::newRow("tap only, click") << true << false << false << 1 << 0;
        QTest::newRow("double only, click") << false << true << false << 0 << 0;
        QTest::newRow("double only, double click") << false << true << true << 0 << 1;
        QTest::newRow("both, click") << true << true << false << 1 << 0;
        QTest::newRow("both, double click") << true << true << true << 0 << 1;
        QTest::newRow("neither") << false << false << true << 0 << 0;
    }
    void taps()
    {
        QFETCH(bool, withTap);
        QFETCH(bool, withDouble);
        QFETCH(bool, doubleClick);
        QFETCH(int, taps);
        QFETCH(int, doubles);
        PhotoGrid grid([](const QString &) { return QImage(); }, {});
        QStringList tapped, doubled;
        if (withTap)
            grid.setOnTap([&](const QString &id) { tapped << id; });
        if (withDouble)
            grid.setOnDoubleTap([&](const QString &id) { doubled << id; });
        grid.setItems(ids(10));
        grid.resize(600, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QPoint at = grid.cellSpace(2).center().toPoint();
        if (doubleClick) {
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
        }
        // Waits past the double click interval before counting. A tap that is held back until no
        // second click can follow would otherwise be missed, and a wrong late tap after a double
        // click would go unnoticed.
        QTest::qWait(QApplication::doubleClickInterval() + 200);
        QCOMPARE(tapped.size(), taps);
        QCOMPARE(doubled.size(), doubles);
        for (const QString &id : tapped + doubled)
            QCOMPARE(id, ids(10).at(2));
    }

    void captionsAndSelection()
    {
        const QColor photo(200, 30, 30);
        PhotoGrid grid([&](const QString &) { return solid(photo); }, {});
        const QStringList items = ids(4);
        grid.setItems(items);
        grid.setCellSpacing(20);
        grid.setMinimumCellSize(120);
        grid.setIsSelected([&](const QString &id) { return id == items.at(1); });
        // Row 2 returns no caption, and the others return their file name in bold markup, so one
        // picture shows both cases.
        grid.setCaption([&](const QString &id) -> std::optional<QString> {
            if (id == items.at(2))
                return std::nullopt;
            return QStringLiteral("<b>") + id.section('/', -1) + QStringLiteral("</b>");
        });
        // Fixed palette colours make the accent and the text known values, whatever theme the test
        // runs under.
        QPalette pal = grid.palette();
        pal.setColor(QPalette::Highlight, QColor(0, 200, 0));
        pal.setColor(QPalette::Base, Qt::white);
        pal.setColor(QPalette::Text, Qt::black);
        grid.setPalette(pal);
        grid.resize(700, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QImage shot = grid.viewport()->grab().toImage();
        // A strip three pixels wide and one high at the left edge, halfway down the cell, where a
        // selection frame shows but a caption does not. Row 1 finding the accent there shows that
        // the same strip is a fair test for row 0.
        const auto edge = [&](int row) {
            const QRect cell = PhotoGridCell::cellRect(grid.cellSpace(row), std::nullopt).toRect();
            return QRect(cell.left(), cell.center().y(), 3, 1);
        };
        QVERIFY(hasColorNear(shot, edge(1), QColor(0, 200, 0)));  // selected: the accent frame
        QVERIFY(!hasColorNear(shot, edge(0), QColor(0, 200, 0))); // not selected
        const auto captionArea = [&](int row) {
            const QRectF cell = PhotoGridCell::cellRect(grid.cellSpace(row), std::nullopt);
            return QRect(int(cell.left()), int(cell.bottom()) + 4, int(cell.width()), 30);
        };
        // The wide tolerance accepts smoothed, greyish text: (60, 60, 60) differs from black by
        // 180. The photo's red (200, 30, 30) differs by 260, so it can't pass for text.
        QVERIFY(hasColorNear(shot, captionArea(0), Qt::black, 200));
        QVERIFY(!hasColorNear(shot, captionArea(2), Qt::black, 200)); // no text: no line under it
    }

    void cellStyles_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("plain") << int(PhotoGridCellStyle::Plain);
        QTest::newRow("matted") << int(PhotoGridCellStyle::Matted);
        QTest::newRow("polaroid") << int(PhotoGridCellStyle::Polaroid);
    }
    void cellStyles()
    {
        QFETCH(int, style);
        QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
        // Blue occurs in neither the photo nor the mat, so a spot left unpainted can't satisfy the
        // checks below.
        canvas.fill(QColor(0, 0, 255));
        QPainter p(&canvas);
        PhotoGridCell::Params params;
        params.thumbnail = solid(QColor(200, 30, 30), {100, 100});
        params.style = PhotoGridCellStyle(style);
        params.imagePadding = 2;
        // Square corners keep the pixel at (1, 1) covered in the plain style.
        params.cornerRadius = 0;
        int overlays = 0;
        params.overlay = [&](QPainter &, const QRectF &) { ++overlays; };
        PhotoGridCell::paint(p, QRectF(0, 0, 200, 200), params, QPalette());
        // Painting has to be finished before pixels are read from the canvas.
        p.end();
        // Whatever the style, the overlay callback runs exactly once per painted cell.
        QCOMPARE(overlays, 1);
        if (params.style == PhotoGridCellStyle::Plain) {
            QCOMPARE(canvas.pixelColor(1, 1), QColor(200, 30, 30)); // fill: the image to the edge
            return;
        }
        // A mat of white around the picture: 4 at top (padding 2 is raised to 4); a polaroid's
        // chin is 2.5 × deeper at the bottom.
        const QRectF outer =
            (params.style == PhotoGridCellStyle::Polaroid ? PhotoFrame::polaroidStyle(4, true, false, {})
                                                          : PhotoFrame::mattedStyle(4, 0, true, false, {}))
                .outerForPicture(QSizeF(100, 100), QRectF(0, 0, 200, 200));
        QCOMPARE(canvas.pixelColor(int(outer.center().x()), int(outer.top()) + 2), QColor(Qt::white));
        QCOMPARE(canvas.pixelColor(int(outer.center().x()), int(outer.top()) + 6), QColor(200, 30, 30));
        // A polaroid's bottom mat is 4 + 2.5 × 4 = 14. The probes sit 2 pixels either side of each
        // mat edge: at the bottom, 12 above the outer edge must be white and 16 above must be
        // photo.
        const int bottomMat = params.style == PhotoGridCellStyle::Polaroid ? 14 : 4;
        QCOMPARE(canvas.pixelColor(int(outer.center().x()), int(outer.bottom()) - bottomMat + 2), QColor(Qt::white));
        QCOMPARE(canvas.pixelColor(int(outer.center().x()), int(outer.bottom()) - bottomMat - 2), QColor(200, 30, 30));
    }

    void onlyCellsInViewRequestThumbnails()
    {
        QStringList requested;
        PhotoGrid grid([](const QString &) { return QImage(); }, [&](const QString &id) { requested << id; });
        const QStringList items = ids(10000);
        grid.setMinimumCellSize(100);
        grid.setCellSpacing(8);
        grid.resize(800, 600);
        grid.setItems(items);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTRY_VERIFY(!requested.isEmpty());
        // Gives late or repeated requests time to arrive before the list is judged.
        QTest::qWait(50);
        const auto inView = [&](const QString &id) {
            const QRect r = grid.visualRect(grid.model()->index(items.indexOf(id), 0));
            return r.intersects(grid.viewport()->rect());
        };
        // At 800 wide, (800 + 8) / (100 + 8) = 7.48 allows 7 columns, so 60 leaves room for eight
        // lines, far from the 10000 items.
        QVERIFY(requested.size() < 60);
        for (const QString &id : requested)
            QVERIFY2(inView(id), qPrintable(id));
        // No id may be asked for twice, even though the image callback keeps returning a null
        // image and the cells may be repainted.
        QCOMPARE(QSet<QString>(requested.begin(), requested.end()).size(), requested.size());
        // The reverse check: each visible row was really requested, so asking for too few cells
        // fails as well.
        for (int row : grid.visibleRows())
            QVERIFY(requested.contains(items.at(row)));

        // Scrolling asks for the cells that came into view, and only those.
        const QStringList before = requested;
        requested.clear();
        // 5000 pixels is many times the view's height, so the old and new sets of cells can't
        // overlap and an earlier id turning up again is an error.
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->value() + 5000);
        QTRY_VERIFY(!requested.isEmpty());
        QTest::qWait(50);
        for (const QString &id : requested) {
            QVERIFY(inView(id));
            QVERIFY(!before.contains(id));
        }
        // A larger view asks for the cells it now shows.
        requested.clear();
        grid.resize(800, 900);
        QTRY_VERIFY(!requested.isEmpty());
        for (const QString &id : requested)
            QVERIFY(inView(id));
    }

    void scrollToTop()
    {
        PhotoGrid grid([](const QString &) { return QImage(); }, {});
        grid.resize(600, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // The grid takes in this value even while empty. That is why passing 1 again later counts
        // as no change, and only 2 starts a scroll.
        grid.setScrollToTopTrigger(1); // no items: nothing to do, nothing breaks
        QCOMPARE(grid.verticalScrollBar()->value(), 0);

        grid.setItems(ids(500));
        // The scroll range may be worked out only after events are processed, so the test waits
        // for it; without a range, the jump to the maximum would stay at 0.
        QTRY_VERIFY(grid.verticalScrollBar()->maximum() > 0);
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        QVERIFY(grid.verticalScrollBar()->value() > 0);
        grid.setScrollToTopTrigger(1); // the same value: no change
        QVERIFY(grid.verticalScrollBar()->value() > 0);
        grid.setScrollToTopTrigger(2);
        // The scroll may take time to reach the top, hence the generous timeout.
        QTRY_COMPARE_WITH_TIMEOUT(grid.verticalScrollBar()->value(), 0, 5000);
    }

    void framedWidget()
    {
        auto *content = new QWidget;
        PhotoFramed framed(content, PhotoFrame::polaroidStyle(10, false, true, Qt::green));
        // 235 high leaves 235 - 10 - 35 = 190 for the content, which therefore ends at y = 200.
        // The probe at y = 220 then falls in the chin.
        framed.resize(200, 235);
        framed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&framed));
        // 10 of mat at the top and sides, 10 + 25 of chin below the content.
        QCOMPARE(content->geometry(), QRect(10, 10, 180, 190));
        const QImage img = framed.grab().toImage();
        QCOMPARE(img.pixelColor(100, 220), QColor(Qt::white));
        QCOMPARE(img.pixelColor(1, 100), QColor(Qt::green)); // the selection stroke inside the edge
    }
};

QTEST_MAIN(tst_PhotoGrid)
#include "tst_PhotoGrid.moc"
