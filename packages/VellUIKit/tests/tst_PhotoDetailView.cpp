/*
 * Exercises the photo detail view with its texts, zoom, paging, drawer and keys, and then the
 * sheet that feeds it photos by index. Host plays the view's owner: it supplies a page and counts
 * the calls to its callbacks, but does not page by itself, so a test that needs another page calls
 * setPage(). Items plays that part for InspectorSheet, handing out info and images and recording
 * what is prefetched. Input goes in as made-up mouse, key, wheel and gesture events. main() runs
 * both test classes under one QApplication and joins their results.
 */
#include "InspectorSheet.h"
#include "PhotoDetailArea.h"
#include "PhotoDetailDrawer.h"
#include "PhotoDetailText.h"
#include "PhotoDetailPreview.h"
#include "PhotoDetailView.h"
#include "ReduceMotion.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace {

// A parent that records the keys its child passed on.
class KeyRecorder : public QWidget {
public:
    QList<int> keys;

protected:
    // Qt hands a key event to the parent when the child ignores it, so an entry here means that
    // the view did not take the key.
    void keyPressEvent(QKeyEvent *e) override { keys.append(e->key()); }
};

// Sends one two-finger gesture event to the widget's centre. sendEvent() delivers it before
// returning, so callers can check the result at once. value is the zoom step; delta is used for
// swipes.
void sendGesture(QWidget *target, Qt::NativeGestureType type, qreal value = 0, QPointF delta = {})
{
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, pos, pos, target->mapToGlobal(pos), value,
                          delta);
    QApplication::sendEvent(target, &e);
}

// The delta is relative to the current scale: 0.5 takes 1 to 1 x 1.5, and -0.5 takes 2 to 2 x 0.5.
// The end event completes the gesture, so callers see the scale it settles at.
void pinch(QWidget *target, qreal magnificationDelta)
{
    sendGesture(target, Qt::BeginNativeGesture);
    sendGesture(target, Qt::ZoomNativeGesture, magnificationDelta);
    sendGesture(target, Qt::EndNativeGesture);
}

void drag(QWidget *target, QPoint from, QPoint to)
{
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    QTest::mouseMove(target, (from + to) / 2);
    QTest::mouseMove(target, to);
    QTest::mouseRelease(target, Qt::LeftButton, {}, to);
    QTest::qWait(QApplication::doubleClickInterval() + 50); // the next press is no double click
}

// Plays the owner of the view. The callbacks set in makeView() only count and never change index,
// so the view stays on its page and a test can page again from the same place.
struct Host {
    int index = 0;
    int count = 10;
    int previousCalls = 0;
    int nextCalls = 0;
    // At index 0 of 10 only next is allowed; with a count of 1 neither is. The page carries no
    // callbacks: makeView() adds them.
    PhotoDetailView::Page page() const
    {
        PhotoDetailView::Page p;
        p.info.title = QStringLiteral("IMG_0001.CR2");
        p.currentIndex = index;
        p.totalCount = count;
        p.canGoPrevious = index > 0;
        p.canGoNext = index + 1 < count;
        return p;
    }
};

// The callbacks hold a reference to host, so it must outlive the view. A parent must too: the view
// then leaves its parent's children as it is deleted, and the parent has nothing left to delete a
// second time.
std::unique_ptr<PhotoDetailView> makeView(Host &host, QWidget *parent = nullptr)
{
    PhotoDetailView::Page p = host.page();
    p.onPrevious = [&host] { ++host.previousCalls; };
    p.onNext = [&host] { ++host.nextCalls; };
    auto view = std::make_unique<PhotoDetailView>(
        p, true, [] { return new PhotoDetailPreview(); }, parent);
    view->resize(720, 640);
    return view;
}

UnifiedPhotoInfo fullInfo()
{
    UnifiedPhotoInfo info;
    info.title = QStringLiteral("IMG_0001.CR2");
    info.subtitle = QStringLiteral("original.cr2");
    info.dimensions = QSize(6000, 4000);
    info.fileSize = 24123456;
    info.fileType = QStringLiteral("Canon raw image");
    info.capturedDate = QDateTime(QDate(2026, 5, 1), QTime(10, 0));
    info.modifiedDate = QDateTime(QDate(2026, 5, 2), QTime(11, 0));
    info.duration = 125.4;
    info.isRaw = true;
    info.extraRows = {{QStringLiteral("Email"), QStringLiteral("a@b.c")}};
    info.compositeRows = {{QStringLiteral("Template"), QStringLiteral("Gala")}};
    info.colorRows = {{QStringLiteral("Brightness"), QStringLiteral("0.2")}};
    return info;
}

QStringList labels(const QList<PhotoDetailLine> &lines)
{
    QStringList out;
    for (const auto &l : lines)
        out << (l.kind == PhotoDetailLine::Kind::IndentedRow ? QStringLiteral("  ") + l.label : l.label);
    return out;
}

} // namespace

class tst_PhotoDetailView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ReduceMotion::setEnabled(false); }

    void datesInTheMediumStyle()
    {
        const QDateTime when(QDate(2024, 3, 14), QTime(15, 5, 9));
        // Qt's locale data may put a narrow or a plain space before "PM".
        const auto spaced = [](QString t) { return t.replace(QChar(0x202f), u' ').replace(QChar(0xa0), u' '); };
        QCOMPARE(spaced(PhotoDetailText::dateText(when, QLocale(QLocale::English, QLocale::UnitedStates))),
                 QStringLiteral("Mar 14, 2024 3:05:09 PM"));
        // Another locale: its own order, the month named, no weekday, seconds shown.
        const QLocale german(QLocale::German, QLocale::Germany);
        const QString de = PhotoDetailText::dateText(when, german);
        // Only the first letter of the month is compared, as locale data may shorten the name in
        // different ways.
        QVERIFY2(de.startsWith("14. M") && de.contains("2024") && de.endsWith("15:05:09"), qPrintable(de));
        QVERIFY(!de.contains(german.dayName(4)));
    }

    void fittedSizeAndBadgeCorner()
    {
        // The tighter side decides: 400 / 600 is smaller than 400 / 400, so the height becomes 400
        // x 2 / 3 = 266.67.
        const QSizeF fitted = PhotoDetailView::fittedImageSize(QSize(600, 400), QSizeF(400, 400));
        QCOMPARE(fitted.width(), 400.0);
        QVERIFY(std::abs(fitted.height() - 266.67) < 0.01);
        // A 400 x 266.67 photo centred in a 400 x 400 fit area leaves 66.67 above it; with the
        // inset of 24 seen on the x axis that makes 90.67.
        const QPointF corner = PhotoDetailView::badgeCorner(QSize(600, 400), QSizeF(432, 432));
        QCOMPARE(corner.x(), 24.0);
        QVERIFY(std::abs(corner.y() - 90.67) < 0.01);
        // Unknown or empty dimensions: the photo fills the fit area.
        QCOMPARE(PhotoDetailView::badgeCorner(std::nullopt, QSizeF(432, 432)), QPointF(24, 24));
        QCOMPARE(PhotoDetailView::badgeCorner(QSize(0, 400), QSizeF(432, 432)), QPointF(24, 24));
        QCOMPARE(PhotoDetailView::fittedImageSize(QSize(600, 400), QSizeF(0, 0)), QSizeF(0, 0));

        // The real badge sits there in the real photo area.
        Host host;
        PhotoDetailView::Page p = host.page();
        p.info.isRaw = true;
        p.info.dimensions = QSize(600, 400);
        PhotoDetailView view(p, true, [] { return new PhotoDetailPreview(); });
        view.resize(720, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QWidget *badge = view.photoArea()->badge();
        QVERIFY(badge->isVisible());
        const QPointF expected = PhotoDetailView::badgeCorner(QSize(600, 400), QSizeF(view.photoArea()->size()));
        // badgeCorner() lies 8 px inside the badge widget, so the widget starts that much earlier;
        // toPoint() rounds because widgets sit on whole pixels.
        QCOMPARE(badge->pos(), (expected - QPointF(8, 8)).toPoint());
    }

    void durationText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.4") << 0.4 << "0:00";
        QTest::newRow("0.5") << 0.5 << "0:01";
        // Seconds are rounded before they are split: 59.5 becomes 60 and so 1:00, not 0:60.
        QTest::newRow("59.5") << 59.5 << "1:00";
        QTest::newRow("125.4") << 125.4 << "2:05";
        QTest::newRow("3720") << 3720.0 << "62:00";
        QTest::newRow("zero") << 0.0 << "";
        QTest::newRow("negative") << -3.0 << "";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "";
        // Finite, but far beyond the built-in integer types; converting it would be undefined, so
        // it has to be turned away like infinity.
        QTest::newRow("1e300") << 1e300 << "";
    }
    void durationText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(PhotoDetailText::durationText(seconds), text);
    }

    void infoRows()
    {
        const QLocale c(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(
            labels(PhotoDetailText::lines(fullInfo(), c)),
            (QStringList{"Name", "Original", "Dimensions", "File size", "Type", "Date captured", "Date modified",
                         "Duration", "Email", "compositeMetaData", "  Template", "colorSettings", "  Brightness"}));
        const auto lines = PhotoDetailText::lines(fullInfo(), c);
        QCOMPARE(lines.at(2).value, QStringLiteral("6000 \u00D7 4000 px"));
        QVERIFY(lines.at(3).value.endsWith(QStringLiteral(" (24,123,456 bytes)")));
        QCOMPARE(lines.at(7).value, QStringLiteral("2:05"));

        UnifiedPhotoInfo bare;
        QCOMPARE(labels(PhotoDetailText::lines(bare, c)), QStringList{"Name"}); // even with an empty title
        UnifiedPhotoInfo same = fullInfo();
        // Each change below costs its row: a subtitle equal to the title, a zero side, a zero
        // size, an empty type, a NaN duration and an empty group, whose heading goes as well.
        same.subtitle = same.title;
        same.dimensions = QSize(0, 4000);
        same.fileSize = 0;
        same.fileType = QString();
        same.duration = std::numeric_limits<double>::quiet_NaN();
        same.compositeRows.clear();
        QCOMPARE(labels(PhotoDetailText::lines(same, c)),
                 (QStringList{"Name", "Date captured", "Date modified", "Email", "colorSettings", "  Brightness"}));
        same.subtitle = QString();
        same.duration = 0;
        QVERIFY(!labels(PhotoDetailText::lines(same, c)).contains("Original"));
        QVERIFY(!labels(PhotoDetailText::lines(same, c)).contains("Duration"));
    }

    void drawerShowsRowsAsPlainText()
    {
        Host host;
        PhotoDetailView::Page p = host.page();
        // A QLabel guesses the format by default and would show this name in bold without its
        // tags, so the label must be set to plain text.
        p.info.title = QStringLiteral("<b>bold</b>.jpg");
        PhotoDetailView view(p, true, [] { return new PhotoDetailPreview(); });
        const auto values = view.drawer()->rowsWidget()->findChildren<QLabel *>(QStringLiteral("infoValue"));
        QCOMPARE(values.size(), 1);
        QCOMPARE(values.at(0)->text(), p.info.title);
        QCOMPARE(values.at(0)->textFormat(), Qt::PlainText);
    }

    void toolbar()
    {
        Host host;
        host.index = 4;
        auto view = makeView(host);
        QCOMPARE(view->findChild<QLabel *>("counter")->text(), QStringLiteral("5 of 10"));
        QVERIFY(view->findChild<QToolButton *>("previousButton")->isEnabled());
        view->findChild<QToolButton *>("nextButton")->click();
        QCOMPARE(host.nextCalls, 1);
        QVERIFY(view->goingForward());

        PhotoDetailView::Page empty = host.page();
        // Without a total there is nothing to page through: the counter and arrows hide, and Done
        // stays as the way out. isVisible() is true only in a shown window, hence show().
        empty.totalCount = 0;
        PhotoDetailView none(empty, true, {});
        none.show();
        QVERIFY(QTest::qWaitForWindowExposed(&none));
        QVERIFY(!none.findChild<QLabel *>("counter")->isVisible());
        QVERIFY(!none.findChild<QToolButton *>("previousButton")->isVisible());
        QVERIFY(none.findChild<QWidget *>("doneButton")->isVisible());
    }

    void doubleClickZoom()
    {
        Host host;
        auto view = makeView(host);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QWidget *area = view->photoArea();
        // At scale 1 a double click zooms to 3; at 1.5, further down, it goes back to 1 and clears
        // the offset.
        QTest::mouseDClick(area, Qt::LeftButton, {}, area->rect().center());
        QCOMPARE(view->scale(), 3.0);
        QVERIFY(view->photoArea()->findChild<QWidget *>("resetZoom")->isVisible());
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        view->resetZoom();
        pinch(area, 0.5);
        QCOMPARE(view->scale(), 1.5);
        drag(area, QPoint(100, 100), QPoint(160, 130));
        QCOMPARE(view->offset(), QPointF(60, 30));
        QTest::mouseDClick(area, Qt::LeftButton, {}, area->rect().center());
        QCOMPARE(view->scale(), 1.0);
        QCOMPARE(view->offset(), QPointF());
        QVERIFY(!view->photoArea()->findChild<QWidget *>("resetZoom")->isVisible());
    }

    void pinchRelease_data()
    {
        QTest::addColumn<double>("delta");
        QTest::addColumn<double>("scale");
        // A gesture may end outside the range of 1 to 10: 1 - 0.2 = 0.8 springs back to 1, and 1 +
        // 49 = 50 is held at 10.
        QTest::newRow("0.8 springs back") << -0.2 << 1.0;
        QTest::newRow("5 stays") << 4.0 << 5.0;
        QTest::newRow("50 clamps to 10") << 49.0 << 10.0;
        // One NaN taken into the scale would spoil every later product, so such a step must leave
        // the scale as it was.
        QTest::newRow("NaN ignored") << std::numeric_limits<double>::quiet_NaN() << 1.0;
        QTest::newRow("infinity ignored") << std::numeric_limits<double>::infinity() << 1.0;
    }
    void pinchRelease()
    {
        QFETCH(double, delta);
        QFETCH(double, scale);
        Host host;
        auto view = makeView(host);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        pinch(view->photoArea(), delta);
        QCOMPARE(view->scale(), scale);
        QVERIFY(std::isfinite(view->photoArea()->preview()->width()));
    }

    void pinchToExactlyOneKeepsPan()
    {
        Host host;
        auto view = makeView(host);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QWidget *area = view->photoArea();
        pinch(area, 1.0); // 2x
        drag(area, QPoint(100, 100), QPoint(140, 100));
        QCOMPARE(view->offset(), QPointF(40, 0));
        // Reaching 1 by a pinch keeps the pan, while the double click in doubleClickZoom() clears
        // it.
        pinch(area, -0.5); // 2 x 0.5 = 1
        QCOMPARE(view->scale(), 1.0);
        QCOMPARE(view->offset(), QPointF(40, 0));
        // Ctrl+wheel zooms like a pinch.
        view->resetZoom();
        // 240 eighths of a degree are two notches of 120; the expected 1.44 is 1.2 x 1.2.
        QWheelEvent wheel(QPointF(50, 50), area->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 240), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area, &wheel);
        QCOMPARE(view->scale(), 1.44);
    }

    void swipes_data()
    {
        QTest::addColumn<QPoint>("translation");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("previous");
        QTest::newRow("left pages forward") << QPoint(-120, 10) << false << 1 << 0;
        QTest::newRow("right pages back") << QPoint(120, -10) << false << 0 << 1;
        QTest::newRow("shorter than 50") << QPoint(-45, 0) << false << 0 << 0;
        // 80 px is past the limit of 50, but the vertical part of 90 is larger, so this is no
        // swipe.
        QTest::newRow("mostly vertical") << QPoint(-80, 90) << false << 0 << 0;
        QTest::newRow("zoomed pans instead") << QPoint(-150, 0) << true << 0 << 0;
    }
    void swipes()
    {
        QFETCH(QPoint, translation);
        QFETCH(bool, zoomed);
        QFETCH(int, next);
        QFETCH(int, previous);
        Host host;
        // A photo in the middle has neighbours on both sides, so a swipe that pages nowhere was
        // refused for its shape, not for lack of a target.
        host.index = 5;
        auto view = makeView(host);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        if (zoomed)
            view->toggleZoom();
        const QPoint start = view->photoArea()->rect().center();
        drag(view->photoArea(), start, start + translation);
        QCOMPARE(host.nextCalls, next);
        QCOMPARE(host.previousCalls, previous);
        if (zoomed)
            QCOMPARE(view->offset(), QPointF(translation));
        // A touchpad swipe is the same wish.
        if (!zoomed && next) {
            sendGesture(view->photoArea(), Qt::SwipeNativeGesture, 0, QPointF(translation));
            QCOMPARE(host.nextCalls, 2);
        }
    }

    void swipeAtTheEndsDoesNothing()
    {
        Host host;
        host.index = 0;
        host.count = 1;
        auto view = makeView(host);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        const QPoint c = view->photoArea()->rect().center();
        drag(view->photoArea(), c, c + QPoint(150, 0));
        drag(view->photoArea(), c, c - QPoint(150, 0));
        QCOMPARE(host.nextCalls + host.previousCalls, 0);
    }

    void arrowKeysAtTheEndsReachTheParent()
    {
        KeyRecorder parent;
        Host host;
        host.index = 0;
        host.count = 2;
        auto view = makeView(host, &parent);
        QTest::keyClick(view.get(), Qt::Key_Left);
        QCOMPARE(host.previousCalls, 0);
        QCOMPARE(parent.keys, QList<int>{Qt::Key_Left});
        QTest::keyClick(view.get(), Qt::Key_Right);
        QCOMPARE(host.nextCalls, 1);
        QCOMPARE(parent.keys.size(), 1);

        // On the last photo the right arrow passes on.
        host.index = 1;
        PhotoDetailView::Page last = host.page();
        view->setPage(last, {});
        QTest::keyClick(view.get(), Qt::Key_Right);
        QCOMPARE(parent.keys, (QList<int>{Qt::Key_Left, Qt::Key_Right}));
        // This page came from host.page() and has no callbacks, so the key must only turn the
        // direction and call nobody.
        QTest::keyClick(view.get(), Qt::Key_Left);
        QVERIFY(!view->goingForward());
    }

    void escapeDismissesOnce()
    {
        Host host;
        auto view = makeView(host);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QSignalSpy spy(view.get(), &PhotoDetailView::dismissed);
        // Even with the focus on a value in the drawer.
        view->drawer()->rowsWidget()->findChild<QLabel *>("infoValue")->setFocus();
        // On a platform where the window never becomes active there is no focus widget, and the
        // key then goes to the view itself.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view.get(), Qt::Key_Escape);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!view->isVisible()); // it was the window: it closed
        QTest::mouseClick(view->findChild<QWidget *>("doneButton"), Qt::LeftButton);
        // One Escape gives one signal even when it passes from the label up to the view, but the
        // signal is not limited to one for the view's lifetime: Done emits again on the closed
        // window.
        QCOMPARE(spy.count(), 2);
    }

    void drawer_data()
    {
        QTest::addColumn<bool>("startOpen");
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("open");
        // The limit lies between 30 and 41 px, and only the direction that changes the state
        // counts: down when open, up when closed.
        QTest::newRow("open, 30 down stays open") << true << 30 << true;
        QTest::newRow("open, 41 down closes") << true << 41 << false;
        QTest::newRow("open, up does nothing") << true << -60 << true;
        QTest::newRow("closed, 41 up opens") << false << -41 << true;
        QTest::newRow("closed, 30 up stays closed") << false << -30 << false;
        QTest::newRow("click toggles open") << true << 0 << false;
        QTest::newRow("click toggles closed") << false << 0 << true;
    }
    void drawer()
    {
        QFETCH(bool, startOpen);
        QFETCH(int, dy);
        QFETCH(bool, open);
        Host host;
        PhotoDetailView view(host.page(), startOpen, {});
        view.resize(720, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QWidget *handle = view.drawer()->handle();
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        // No move event is sent, so the release point alone decides. The 3 px sideways are there
        // in each row, and with dy 0 they must still count as a click.
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(3, dy));
        // The state flips at the release; the height follows by animation, hence the wait below.
        QCOMPARE(view.isDrawerExpanded(), open);
        QTRY_COMPARE_WITH_TIMEOUT(view.drawer()->height(),
                                  open ? PhotoDetailDrawer::kExpandedHeight : PhotoDetailDrawer::kCollapsedHeight,
                                  5000);
    }

    void clickOnAValueLeavesTheDrawerOpen()
    {
        Host host;
        PhotoDetailView view(host.page(), true, {});
        view.resize(720, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *value = view.drawer()->rowsWidget()->findChild<QLabel *>("infoValue");
        QVERIFY(value->isVisible());
        QTest::mouseClick(value, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(view.isDrawerExpanded());
    }
};

class tst_InspectorSheet : public QObject {
    Q_OBJECT

    struct Items {
        // Set this before calling sheet(), which passes it to the constructor, as prefetchOrder()
        // does.
        int count = 3;
        QSet<int> withoutInfo;
        QList<int> prefetched;
        // The callbacks capture this, so Items must outlive the sheet and must not be moved
        // meanwhile; the tests declare items before the sheet.
        std::unique_ptr<InspectorSheet> sheet()
        {
            return std::make_unique<InspectorSheet>(
                count,
                [this](int i) -> std::optional<UnifiedPhotoInfo> {
                    if (withoutInfo.contains(i))
                        return std::nullopt;
                    UnifiedPhotoInfo info;
                    info.title = QStringLiteral("photo %1").arg(i);
                    return info;
                },
                [](int i) {
                    QImage img(40, 30, QImage::Format_RGB32);
                    img.fill(QColor::fromHsv(i * 40 % 360, 200, 200));
                    return img;
                },
                [this](int i) { prefetched.append(i); });
        }
    };

private Q_SLOTS:
    void nothingShownOutOfRange_data()
    {
        QTest::addColumn<std::optional<int>>("index");
        QTest::newRow("absent") << std::optional<int>();
        // Valid indexes are 0 to 2 for a count of 3, so 3 is the first one past the end.
        QTest::newRow("n") << std::optional<int>(3);
        QTest::newRow("-1") << std::optional<int>(-1);
    }
    void nothingShownOutOfRange()
    {
        QFETCH(std::optional<int>, index);
        Items items;
        auto sheet = items.sheet();
        sheet->setPresentedIndex(index);
        QVERIFY(!sheet->detailView());
        QVERIFY(items.prefetched.isEmpty());
        QCOMPARE(sheet->presentedIndex(), index);
    }

    void prefetchOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<QString>("counter");
        // The photo shown comes first, then the one before, then the one after; a neighbour
        // outside the list is left out, so index 0 of 3 gives 0 and 1.
        QTest::newRow("first of three") << 3 << 0 << QList<int>{0, 1} << "1 of 3";
        QTest::newRow("middle of three") << 3 << 1 << QList<int>{1, 0, 2} << "2 of 3";
        QTest::newRow("only one") << 1 << 0 << QList<int>{0} << "1 of 1";
    }
    void prefetchOrder()
    {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(QList<int>, order);
        QFETCH(QString, counter);
        Items items;
        items.count = count;
        auto sheet = items.sheet();
        sheet->setPresentedIndex(index);
        QVERIFY(sheet->detailView());
        QCOMPARE(items.prefetched, order);
        QCOMPARE(sheet->findChild<QLabel *>("counter")->text(), counter);
        QCOMPARE(sheet->findChild<QToolButton *>("previousButton")->isEnabled(), index > 0);
        QCOMPARE(sheet->findChild<QToolButton *>("nextButton")->isEnabled(), index + 1 < count);
        QVERIFY(sheet->preview()->hasImage());
        // Showing the same item again (an image arrived) prefetches nothing more.
        sheet->refresh();
        QCOMPARE(items.prefetched, order);
    }

    void rightArrowPagesAndSlidesFromTheTrailingEdge()
    {
        ReduceMotion::setEnabled(false);
        Items items;
        auto sheet = items.sheet();
        sheet->resize(720, 640);
        sheet->setPresentedIndex(0);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        PhotoDetailView *view = sheet->detailView();
        // Zoomed in beforehand, so that scale 1 after the key shows that paging resets it.
        view->toggleZoom();
        // Drops the requests made for index 0, so that only those of the page turn are compared.
        items.prefetched.clear();
        QSignalSpy changed(sheet.get(), &InspectorSheet::presentedIndexChanged);
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(sheet->presentedIndex(), std::optional<int>(1));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(sheet->detailView(), view); // the same view: the drawer keeps its state
        QCOMPARE(items.prefetched, (QList<int>{1, 0, 2}));
        QCOMPARE(view->scale(), 1.0);
        QWidget *preview = view->preview();
        // At rest the preview is centred in the area. Its place is read right after the key, while
        // the slide is still near its start.
        const int restX = (view->photoArea()->width() - preview->width()) / 2;
        QVERIFY2(preview->x() > restX + 50, "the new photo starts beside the trailing edge");
        QTRY_COMPARE_WITH_TIMEOUT(preview->x(), restX, 5000);

        // Back: the slide comes from the leading edge.
        QTest::keyClick(view, Qt::Key_Left);
        QCOMPARE(sheet->presentedIndex(), std::optional<int>(0));
        QVERIFY(view->preview()->x() < restX - 50);
    }

    void itemWithoutInfoHidesTheView()
    {
        Items items;
        items.withoutInfo = {1};
        auto sheet = items.sheet();
        sheet->setPresentedIndex(0);
        // The view that handles this key is the one the sheet then lets go; the index still moves
        // to 1, although there is nothing to show.
        QTest::keyClick(sheet->detailView(), Qt::Key_Right);
        QCOMPARE(sheet->presentedIndex(), std::optional<int>(1));
        QVERIFY(!sheet->detailView());
        // Shown again, it starts afresh with the drawer open.
        sheet->setPresentedIndex(2);
        QVERIFY(sheet->detailView());
        QVERIFY(sheet->detailView()->isDrawerExpanded());
    }

    void withoutPrefetchPagingStillWorks()
    {
        // The prefetch callback is left out, the info is empty and the image null; paging must
        // cope with all three.
        InspectorSheet sheet(
            2, [](int) { return std::optional<UnifiedPhotoInfo>(UnifiedPhotoInfo{}); }, [](int) { return QImage(); });
        sheet.setPresentedIndex(0);
        sheet.detailView()->goNext();
        QCOMPARE(sheet.presentedIndex(), std::optional<int>(1));
        QVERIFY(!sheet.preview()->hasImage());
    }
};

// QTEST_MAIN serves one test class, so main() runs the two in turn. Each is destroyed before the
// next begins, and the second runs even if the first failed. qExec() returns nonzero on failure
// and OR keeps that, but 1 and 1 give 1, so the exit code is no count of failures.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        tst_PhotoDetailView t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        tst_InspectorSheet t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_PhotoDetailView.moc"
