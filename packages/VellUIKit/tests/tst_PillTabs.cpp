/*
 * Checks a row of pill-shaped tabs with a sliding capsule, and a helper that makes a whole row act
 * as a toggle. A tap changes current() at once and starts the slide, while selection() and its
 * signal follow when the capsule arrives; a change made through setSelection slides too but emits
 * nothing. The tests click at the centres of pillRects(), count signals with a spy, and wait a
 * while where a late or second signal would be wrong. Further tests cover widths, the empty row
 * and painted colours.
 */
#include "Appearance.h"
#include "PillTabs.h"
#include "ReduceMotion.h"
#include "TapToToggle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {
// The first value of each tab is the id that selection() and current() return. The last is an
// optional busy flag, left unset here.
QList<PillTab> threeTabs()
{
    return {{QString("a"), "forUploads", {}, {}}, {QString("b"), "doneUploads", {}, {}}, {QString("c"), "Log", {}, {}}};
}

QPoint centreOf(const PillTabs &tabs, int i)
{
    return tabs.pillRects().at(i).center().toPoint();
}
} // namespace

class tst_PillTabs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test, not just once. A failed check leaves its test early, so the reduced
    // motion test might not reach its own reset, and this keeps the setting from spilling into the
    // next one.
    void init() { ReduceMotion::setEnabled(false); }

    void tappingTheCurrentPillWritesNothing()
    {
        PillTabs tabs(threeTabs(), PillTabsSize::small, PillTabsStyle::accent);
        tabs.setSelection(QString("a"));
        tabs.show();
        QSignalSpy writes(&tabs, &PillTabs::selectionChanged);
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, centreOf(tabs, 0));
        QVERIFY(!tabs.isSliding());
        // Watches long enough for a delayed write to show; checking the count straight after the
        // click could miss one.
        QTest::qWait(400);
        QCOMPARE(writes.count(), 0);
        QCOMPARE(tabs.selection(), QVariant(QString("a")));
    }

    void twoQuickTapsWriteTheSecondValueOnceTheCapsuleArrived()
    {
        PillTabs tabs(threeTabs(), PillTabsSize::small, PillTabsStyle::accent);
        tabs.setSelection(QString("a"));
        tabs.show();
        QList<bool> slidingAtWrite;
        // Records whether the capsule is still moving at the moment of the signal, which can't be
        // found out afterwards.
        connect(&tabs, &PillTabs::selectionChanged, this, [&] { slidingAtWrite << tabs.isSliding(); });
        QSignalSpy writes(&tabs, &PillTabs::selectionChanged);
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, centreOf(tabs, 1));
        // The second tap comes while the first slide is under way, so it must redirect the capsule
        // and replace the pending value: "b" is never written.
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, centreOf(tabs, 2));
        QVERIFY(tabs.isSliding());
        // The two values differ on purpose during the slide: current() is already "c", while
        // selection() stays "a" until arrival.
        QCOMPARE(tabs.current(), QVariant(QString("c")));
        QCOMPARE(tabs.selection(), QVariant(QString("a")));
        QCOMPARE(writes.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(writes.count(), 1, 5000);
        QCOMPARE(writes.at(0).at(0), QVariant(QString("c")));
        QCOMPARE(slidingAtWrite, QList<bool>{false});
        QCOMPARE(*tabs.capsuleRect(), tabs.pillRects().at(2));
        // Guards against the abandoned first tap writing its value later.
        QTest::qWait(400);
        QCOMPARE(writes.count(), 1);
    }

    void underReduceMotionTheSelectionIsWrittenAtOnce()
    {
        ReduceMotion::setEnabled(true);
        PillTabs tabs(threeTabs(), PillTabsSize::medium, PillTabsStyle::neutral);
        tabs.setSelection(QString("a"));
        tabs.show();
        QSignalSpy writes(&tabs, &PillTabs::selectionChanged);
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, centreOf(tabs, 1));
        // There is no waiting here: with motion reduced, the signal must have been sent before the
        // click returns.
        QCOMPARE(writes.count(), 1);
        QVERIFY(!tabs.isSliding());
        QCOMPARE(*tabs.capsuleRect(), tabs.pillRects().at(1));
        // The owner's change jumps too.
        tabs.setSelection(QString("c"));
        QVERIFY(!tabs.isSliding());
        QCOMPARE(*tabs.capsuleRect(), tabs.pillRects().at(2));
        ReduceMotion::setEnabled(false);
    }

    void aValueNoTabCarriesDrawsNoCapsuleAndTapsStillWork()
    {
        PillTabs tabs(threeTabs(), PillTabsSize::small, PillTabsStyle::accent);
        tabs.setSelection(QString("x"));
        tabs.show();
        // capsuleRect() is an optional, empty when no tab has the selected id. Test it before
        // dereferencing, as the later checks do only once a tab is current.
        QVERIFY(!tabs.capsuleRect());
        // Nothing is drawn as current: every label in its plain colour, no accent fill.
        const QImage image = tabs.grab().toImage();
        const QColor accent = tabs.palette().color(QPalette::Highlight);
        // The probe lies 3 pixels in from the pill's left edge at mid height, where an accent fill
        // would show.
        for (const QRectF &r : tabs.pillRects())
            QVERIFY(image.pixelColor(QPoint(int(r.left()) + 3, int(r.center().y()))) != accent);
        QSignalSpy writes(&tabs, &PillTabs::selectionChanged);
        // With no capsule to start from, a tap must still end in one write and a capsule exactly
        // on the tapped pill.
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, centreOf(tabs, 1));
        QTRY_COMPARE_WITH_TIMEOUT(writes.count(), 1, 5000);
        QCOMPARE(tabs.selection(), QVariant(QString("b")));
        QCOMPARE(*tabs.capsuleRect(), tabs.pillRects().at(1));
    }

    void theOwnersChangeSlidesWithoutAWrite()
    {
        PillTabs tabs(threeTabs(), PillTabsSize::regular, PillTabsStyle::raised);
        tabs.setSelection(QString("a"));
        tabs.show();
        // The spy is attached after the first setSelection, so it watches the second change alone.
        QSignalSpy writes(&tabs, &PillTabs::selectionChanged);
        tabs.setSelection(QString("c"));
        QVERIFY(tabs.isSliding());
        QCOMPARE(tabs.current(), QVariant(QString("c")));
        QTRY_VERIFY_WITH_TIMEOUT(!tabs.isSliding(), 5000);
        QCOMPARE(*tabs.capsuleRect(), tabs.pillRects().at(2));
        QTest::qWait(100);
        QCOMPARE(writes.count(), 0);
    }

    // A tab whose busy flag is given, even as false, is wider by the spinner and its spacing: 10 +
    // 4 = 14 for small, 16 + 6 = 22 for the other sizes. The pill therefore keeps its width when
    // work starts or stops.
    void pillWidthsKeepTheSpinnersRoomOnlyWhenBusyIsGiven_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("busy");  // -1 absent, 0 false, 1 true
        QTest::addColumn<int>("extra"); // the spinner and the spacing inside a label
        QTest::newRow("small absent") << int(PillTabsSize::small) << -1 << 0;
        QTest::newRow("small false") << int(PillTabsSize::small) << 0 << 10 + 4;
        QTest::newRow("small true") << int(PillTabsSize::small) << 1 << 10 + 4;
        QTest::newRow("medium absent") << int(PillTabsSize::medium) << -1 << 0;
        QTest::newRow("medium false") << int(PillTabsSize::medium) << 0 << 16 + 6;
        QTest::newRow("regular true") << int(PillTabsSize::regular) << 1 << 16 + 6;
    }
    void pillWidthsKeepTheSpinnersRoomOnlyWhenBusyIsGiven()
    {
        QFETCH(int, size);
        QFETCH(int, busy);
        QFETCH(int, extra);
        const auto sz = PillTabsSize(size);
        PillTabs plain({{1, "doneUploads", {}, {}}}, sz, PillTabsStyle::accent);
        // Stays empty for -1, which is the "absent" case; 0 becomes false and 1 becomes true.
        std::optional<bool> b;
        if (busy >= 0)
            b = busy == 1;
        PillTabs withBusy({{1, "doneUploads", {}, b}}, sz, PillTabsStyle::accent);
        // Comparing two pills with the same title cancels out the text width, so the result
        // doesn't depend on the font.
        QCOMPARE(qRound(withBusy.pillRects().at(0).width() - plain.pillRects().at(0).width()), extra);
    }

    void emptyTabsGiveTheTracksPaddingOnly_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("small") << int(PillTabsSize::small) << QSize(4, 4);
        QTest::newRow("medium") << int(PillTabsSize::medium) << QSize(6, 6);
        QTest::newRow("regular") << int(PillTabsSize::regular) << QSize(6, 6);
    }
    void emptyTabsGiveTheTracksPaddingOnly()
    {
        QFETCH(int, size);
        QFETCH(QSize, expected);
        // An empty list must still give a valid size hint, with no pill to measure.
        PillTabs tabs({}, PillTabsSize(size), PillTabsStyle::raised);
        QCOMPARE(tabs.sizeHint(), expected);
    }

    void theRaisedCapsuleIsWhiteInLightAndTranslucentInDark()
    {
        for (bool dark : {false, true}) {
            PillTabs tabs(threeTabs(), PillTabsSize::regular, PillTabsStyle::raised);
            // The palette is set on the widget itself, so both looks are tested whatever the
            // system's appearance.
            tabs.setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());
            tabs.setSelection(QString("b"));
            tabs.show();
            const QImage image = tabs.grab().toImage();
            const QRectF cap = *tabs.capsuleRect();
            // Half the capsule's height in from the left is past even a fully rounded end, and 2
            // pixels down is clear of the smoothed top edge, so the probe meets the plain fill.
            const QColor c = image.pixelColor(QPoint(int(cap.left() + cap.height() / 2), int(cap.top()) + 2));
            if (!dark) {
                QCOMPARE(c, QColor(Qt::white));
            } else {
                const QColor window = Appearance::darkPalette().color(QPalette::Window);
                // A translucent fill must lift the dark window colour by more than 20 in lightness
                // yet stay below 160, far from the 255 of solid white.
                QVERIFY2(c.lightness() > window.lightness() + 20, qPrintable(c.name()));
                QVERIFY2(c.lightness() < 160, qPrintable(c.name()));
            }
        }
    }

    void tapToToggleFlipsOnAClickRightOfAShortTitle()
    {
        QWidget window;
        auto *outer = new QHBoxLayout(&window);
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->addWidget(new QLabel("Uploads"));
        rowLayout->addStretch();
        outer->addWidget(row);
        bool flag = false;
        // The helper keeps no visible state of its own: it reads the flag through the first
        // callback and passes the new value to the second.
        TapToToggle::install(
            row, [&] { return flag; }, [&](bool on) { flag = on; });
        window.resize(400, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Confirms that the row fills the window between the margins. Otherwise the blank point,
        // 20 pixels from the row's right end, might lie on the title and prove nothing.
        QCOMPARE(row->width(), window.width() - outer->contentsMargins().left() - outer->contentsMargins().right());
        const QPoint blank(row->width() - 20, row->height() / 2);
        QTest::mouseClick(row, Qt::LeftButton, {}, blank);
        QCOMPARE(flag, true);
        // On the title itself, which takes no clicks of its own.
        QWidget *title = row->findChild<QLabel *>();
        // A plain label leaves mouse events to its parent, so the click reaches the row and flips
        // the flag back to false.
        QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
        QCOMPARE(flag, false);
        // Two clicks in quick succession must both count: false to true and back to false. If just
        // one were swallowed as part of a double click, the flag would end up true.
        QTest::mouseClick(row, Qt::LeftButton, {}, blank);
        QTest::mouseClick(row, Qt::LeftButton, {}, blank);
        QCOMPARE(flag, false);
    }
};

QTEST_MAIN(tst_PillTabs)
#include "tst_PillTabs.moc"
