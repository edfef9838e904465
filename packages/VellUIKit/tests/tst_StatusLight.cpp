/*
 * Checks the status light from its plain values up to the living widget: style equality and
 * inheritance, the hold that keeps busy visible for a minimum time, the texts, the colours and the
 * painted pixels. Most drawing tests need no widget: they fill a StatusLight::Face, ask margins()
 * for the room it needs and call paint() with a time of their choosing, so a frame can be repeated
 * exactly. One test then ties the widget to that same paint function. The hold is likewise driven
 * by a clock variable instead of real waiting. Application font and reduced motion are
 * process-wide, so tests that change them set or restore them themselves.
 */
#include "Appearance.h"
#include "NamedSymbol.h"
#include "ReduceMotion.h"
#include "StatusLight.h"
#include "StatusLightHold.h"
#include "StatusLightStyle.h"
#include "SystemColors.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using State = StatusLightState;
Q_DECLARE_METATYPE(State)

namespace {

// Every pixel on the image's outer edge fully transparent: nothing was cut off.
bool edgeIsClear(const QImage &img)
{
    // Top and bottom rows first, then the left and right columns; the corners are simply looked at
    // twice.
    for (int x = 0; x < img.width(); ++x)
        if (qAlpha(img.pixel(x, 0)) || qAlpha(img.pixel(x, img.height() - 1)))
            return false;
    for (int y = 0; y < img.height(); ++y)
        if (qAlpha(img.pixel(0, y)) || qAlpha(img.pixel(img.width() - 1, y)))
            return false;
    return true;
}

// Paints one frame into an image just large enough for the margins and the disc. Since the size
// comes from margins(), edgeIsClear() on the result tests whether margins() reserves enough room
// for what paint() draws. The default time is an arbitrary moment for tests that do not depend on
// motion.
QImage render(const StatusLight::Face &face, qreal diameter, double t = 0.3)
{
    const QMarginsF m = StatusLight::margins(diameter, face.style, face.badge);
    // Rounded up so that a fraction of a pixel is not lost: margins of 4.2 on both sides of a disc
    // of 22 add up to 30.4 and give 31 pixels.
    QImage img(int(std::ceil(m.left() + diameter + m.right())), int(std::ceil(m.top() + diameter + m.bottom())),
               QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without the fill the transparency checks and image
    // comparisons would be meaningless.
    img.fill(Qt::transparent);
    QPainter p(&img);
    StatusLight::paint(&p, QRectF(m.left(), m.top(), diameter, diameter), face, t);
    return img;
}

// A step of a timed sequence: at `ms`, either request a state, hide or show the light, or check
// what it shows.
struct Step {
    enum Kind { request, hide, show, expect } kind;
    // Counted from the start of the sequence, not from the step before, so the steps must be
    // listed in rising order.
    int ms;
    // Read for request and expect alone; the default lets hide and show steps leave it out.
    State state = State::ready;
};
using Steps = QList<Step>;

} // namespace

// The steps travel through the test table as a QVariant, which needs a declared meta-type. The
// macro specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Steps)

class tst_StatusLight : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other tests. It fixes the default locale so that the grouped numbers
    // expected in texts(), such as 1,234, do not depend on the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Equality compares values, not where a style came from. equalStyleRepaintsNothing() builds on
    // the first line: it needs two separately made styles that are equal.
    void styleEquality()
    {
        QVERIFY(StatusLightStyle::standard().withoutAnimations() == StatusLightStyle::plain());
        QVERIFY(StatusLightStyle::plain().shadow);
        QVERIFY(StatusLightStyle::neon() != StatusLightStyle::standard());
        QCOMPARE(StatusLightStyle::neon().readyColor, QColor(57, 255, 20));
        StatusLightStyle a, b;
        QVERIFY(a == b); // both busyCountColor absent
        b.busyCountColor = QColor(Qt::green);
        QVERIFY(a != b);
        // busyCountColor is optional: absent differs from any colour, and two present ones are
        // compared by colour.
        a.busyCountColor = QColor(Qt::green);
        QVERIFY(a == b);
        a.busyCountColor = QColor(Qt::blue);
        QVERIFY(a != b);
    }

    // A light takes its style from the nearest ancestor that has one. Here one light sits directly
    // in the outer widget and the other one level deeper, so setting, moving and clearing can each
    // be seen to change just the lights they should.
    void styleInForceIsTheNearestWhole()
    {
        QWidget outer;
        auto *inner = new QWidget(&outer);
        auto *plainLight = new StatusLight(QStringLiteral("wifi"), State::ready, 22, &outer);
        auto *innerLight = new StatusLight(QStringLiteral("wifi"), State::ready, 22, inner);
        // No ancestor has a style yet, so the standard one applies.
        QCOMPARE(innerLight->lightStyle(), StatusLightStyle::standard());
        StatusLightStyle outerStyle = StatusLightStyle::neon();
        // Changes one field that the plain style set further in could wrongly pick up if styles
        // were merged field by field.
        outerStyle.badgePosition = StatusLightBadgePosition::below;
        StatusLightStyle::set(&outer, outerStyle);
        QCOMPARE(plainLight->lightStyle(), outerStyle);
        QCOMPARE(innerLight->lightStyle(), outerStyle);
        StatusLightStyle::set(inner, StatusLightStyle::plain());
        QCOMPARE(innerLight->lightStyle(), StatusLightStyle::plain()); // whole: no field of the outer one
        QCOMPARE(plainLight->lightStyle(), outerStyle);
        // A light moved under the inner container reads the inner style.
        plainLight->setParent(inner);
        QCOMPARE(plainLight->lightStyle(), StatusLightStyle::plain());
        // With its own style removed, the inner widget no longer stops the search, and the lights
        // below it follow the outer style again.
        StatusLightStyle::clear(inner);
        QCOMPARE(innerLight->lightStyle(), outerStyle);
    }

    void equalStyleRepaintsNothing()
    {
        QWidget box;
        auto *light = new StatusLight(QStringLiteral("wifi"), State::ready, 22, &box);
        StatusLightStyle::set(&box, StatusLightStyle::plain());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Lets the paints caused by showing the window finish, so that they are not counted below.
        QTest::qWait(50);
        // Count the paints: an equal style set again must cause none.
        struct Counter : QObject {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                // The comparison adds 1 for a paint event and 0 for others. Returning false passes
                // the event on, so the light still paints as usual.
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        light->installEventFilter(&counter);
        StatusLightStyle::set(&box, StatusLightStyle::standard().withoutAnimations());
        // A repaint is normally posted and not done on the spot, so a count read at once would be
        // zero even if one had been asked for.
        QTest::qWait(100);
        QCOMPARE(counter.paints, 0);
        // The counter-check: a style that really differs must be counted, which shows that the
        // zero above was not due to a filter that sees nothing.
        StatusLightStyle::set(&box, StatusLightStyle::neon().withoutAnimations());
        QTRY_VERIFY(counter.paints > 0);
    }

    // Each row is a script for StatusLightHold with a hold of 0.6 s. The checks sit on both sides
    // of a deadline, such as 599 and 600 ms, to pin down the exact moment of change.
    void busyHold_data()
    {
        QTest::addColumn<Steps>("steps");
        using S = Step;
        QTest::newRow("busy 0.1 s then ready shows ready at 0.6 s") << Steps{{S::request, 0, State::busy},
                                                                             {S::request, 100, State::ready},
                                                                             {S::expect, 100, State::busy},
                                                                             {S::expect, 599, State::busy},
                                                                             {S::expect, 600, State::ready}};
        // The second busy at 400 ms moves the deadline from 600 to 400 + 600 = 1000 ms, so at 700
        // the light is still busy although the first hold would be over.
        QTest::newRow("busy, ready, busy restarts the hold")
            << Steps{{S::request, 0, State::busy},    {S::request, 100, State::ready}, {S::request, 400, State::busy},
                     {S::request, 500, State::ready}, {S::expect, 700, State::busy},   {S::expect, 999, State::busy},
                     {S::expect, 1000, State::ready}};
        // A problem ends the hold for good: the ready at 200 ms would otherwise have waited until
        // 600.
        QTest::newRow("problem during a hold shows at once, and a following ready too")
            << Steps{{S::request, 0, State::busy},
                     {S::request, 100, State::problem},
                     {S::expect, 100, State::problem},
                     {S::request, 200, State::ready},
                     {S::expect, 200, State::ready}};
        QTest::newRow("attention during a hold shows at once") << Steps{
            {S::request, 0, State::busy}, {S::request, 50, State::attention}, {S::expect, 50, State::attention}};
        QTest::newRow("a light made busy holds") << Steps{{S::show, 0},
                                                          {S::request, 0, State::busy},
                                                          {S::request, 10, State::ready},
                                                          {S::expect, 500, State::busy},
                                                          {S::expect, 600, State::ready}};
        QTest::newRow("a light made ready shows ready with no hold")
            << Steps{{S::request, 0, State::ready}, {S::expect, 0, State::ready}};
        // Nobody sees a hidden light, so the hold is dropped at 200 ms and the waiting ready takes
        // over at once. Coming back at 5000 does not revive the old hold.
        QTest::newRow("hidden during a hold, then shown, shows the latest state")
            << Steps{{S::request, 0, State::busy},
                     {S::request, 100, State::ready},
                     {S::hide, 200},
                     {S::expect, 200, State::ready},
                     {S::show, 5000},
                     {S::expect, 5000, State::ready},
                     {S::request, 5100, State::ready},
                     {S::expect, 5100, State::ready}};
        // Here busy is still the latest state when the light returns, so the hold counts from 2000
        // ms, and the ready requested at 2100 shows at 2600.
        QTest::newRow("hidden while busy, shown again: a new hold") << Steps{{S::request, 0, State::busy},
                                                                             {S::hide, 100},
                                                                             {S::show, 2000},
                                                                             {S::request, 2100, State::ready},
                                                                             {S::expect, 2599, State::busy},
                                                                             {S::expect, 2600, State::ready}};
    }

    // Plays a row's steps against one StatusLightHold. The hold reads the time through the lambda,
    // which captures nowNs by reference, so assigning the variable is all it takes to move time
    // on.
    void busyHold()
    {
        QFETCH(Steps, steps);
        qint64 nowNs = 0;
        StatusLightHold hold([&] { return nowNs; });
        for (const Step &s : steps) {
            // Widened before the multiplication: 5100 ms are 5,100,000,000 ns, more than a 32-bit
            // int can hold.
            nowNs = qint64(s.ms) * 1'000'000;
            // Comes after the clock is set and before the step is carried out, so an expect at 600
            // already finds a hold ending at 600 released.
            hold.advance(); // the owner's timer fires at the deadline
            switch (s.kind) {
            case Step::request:
                hold.request(s.state, 0.6);
                break;
            case Step::hide:
                hold.leaveScreen();
                break;
            case Step::show:
                hold.enterScreen(0.6);
                break;
            case Step::expect:
                QVERIFY2(hold.shown() == s.state,
                         qPrintable(QStringLiteral("at %1 ms: %2").arg(s.ms).arg(toString(hold.shown()))));
                break;
            }
        }
    }

    // Seconds become whole nanoseconds. Negative and not-a-number durations mean no hold. A huge
    // one must stay positive: 1e30 s is far beyond the range of qint64, and a wrapped negative
    // value would put the deadline in the past.
    void holdDuration()
    {
        QCOMPARE(StatusLightHold::holdNanoseconds(0.6), qint64(600'000'000));
        QCOMPARE(StatusLightHold::holdNanoseconds(-1), qint64(0));
        QCOMPARE(StatusLightHold::holdNanoseconds(std::nan("")), qint64(0));
        QVERIFY(StatusLightHold::holdNanoseconds(1e30) > 0);
    }

    // The pill has little room and stops counting at 99, so 100 is the first value shown as 99+.
    // The text below the light gives the full number, grouped in threes.
    void texts()
    {
        QCOMPARE(StatusLight::pillText(99), QStringLiteral("99"));
        QCOMPARE(StatusLight::pillText(100), QStringLiteral("99+"));
        QCOMPARE(StatusLight::belowText(1234), QStringLiteral("1,234"));
        QCOMPARE(StatusLight::belowText(1234567), QStringLiteral("1,234,567"));
    }

    // Three diameters, four badge positions and four states make 48 rows. Position and state are
    // kept as int to loop over them, and the test casts them back to their enums.
    void nothingIsClipped_data()
    {
        QTest::addColumn<qreal>("diameter");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("state");
        for (qreal d : {16.0, 22.0, 38.0})
            for (int pos = 0; pos < 4; ++pos)
                for (int st = 0; st < 4; ++st)
                    QTest::addRow("d%g pos%d state%d", d, pos, st) << d << pos << st;
    }

    void nothingIsClipped()
    {
        QFETCH(qreal, diameter);
        QFETCH(int, position);
        QFETCH(int, state);
        StatusLight::Face face;
        face.systemImage = QStringLiteral("icloud.and.arrow.up");
        face.state = State(state);
        face.style.badgePosition = StatusLightBadgePosition(position);
        // Picks a wide text for each place: below the light 1234 is written out as 1,234, in a
        // pill 250 becomes 99+.
        face.badge = position == int(StatusLightBadgePosition::below) ? 1234 : 250;
        face.alert = 100;
        // Moments in different phases of the motion: 0.55 is half of the ring's 1.1 s turn, 0.625
        // half of the 1.25 s that marksStandOutInEveryFrame() steps through for the pulse.
        for (double t : {0.0, 0.3, 0.55, 0.8, 0.625}) {
            const QImage img = render(face, diameter, t);
            QVERIFY2(edgeIsClear(img), qPrintable(QStringLiteral("t=%1").arg(t)));
        }
    }

    // Counts of two, three and four digits, because a wider text reaches further out to the sides
    // under the disc, where the turning ring passes.
    void ringKeepsOffTheCountBelow_data()
    {
        QTest::addColumn<qreal>("diameter");
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<int>("count");
        for (qreal d : {16.0, 22.0, 26.0, 38.0})
            for (bool shadow : {false, true})
                for (int count : {41, 131, 1234})
                    QTest::addRow("d%g shadow %d count %d", d, int(shadow), count) << d << shadow << count;
    }

    // The busy ring turns through the space under the disc: in no frame does it (or its shadow)
    // draw where the count below the light draws.
    void ringKeepsOffTheCountBelow()
    {
        QFETCH(qreal, diameter);
        QFETCH(bool, shadow);
        QFETCH(int, count);
        StatusLight::Face face;
        face.systemImage = QStringLiteral("icloud.and.arrow.up");
        face.state = State::busy;
        face.style.badgePosition = StatusLightBadgePosition::below;
        face.style.shadow = shadow;
        // Both pictures, with and without the count, use the size and disc position worked out for
        // the count. Only then do equal coordinates mean the same spot in each.
        const QMarginsF m = StatusLight::margins(diameter, face.style, count);
        const QSize size(int(std::ceil(m.left() + diameter + m.right())),
                         int(std::ceil(m.top() + diameter + m.bottom())));
        const QRectF disc(m.left(), m.top(), diameter, diameter);
        // Works on a copy of the face, so that just the badge differs between two pictures of the
        // same moment.
        const auto draw = [&](int badge, double t) {
            QImage img(size, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            StatusLight::Face f = face;
            f.badge = badge;
            StatusLight::paint(&p, disc, f, t);
            return img;
        };
        // A turn in 1.1 s, looked at every 0.05 s.
        for (int step = 0; step < 22; ++step) {
            // 22 steps of 0.05 s cover the turn once: the last is at 1.05 s, and the next would
            // repeat the first.
            const double t = 1000.0 + step * 0.05;
            const QImage withCount = draw(count, t), without = draw(0, t);
            int countPixels = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    // The two pictures differ by the count alone, so a pixel that changed is one
                    // the count has touched.
                    if (withCount.pixel(x, y) == without.pixel(x, y))
                        continue;
                    ++countPixels;
                    // Where the count draws, the picture without it must be fully transparent.
                    // Even a faint trace of the ring's shadow has an alpha above zero and fails.
                    QVERIFY2(
                        qAlpha(without.pixel(x, y)) == 0,
                        qPrintable(
                            QStringLiteral("t=%1: the count's ink at (%2, %3) lies on the ring").arg(t).arg(x).arg(y)));
                }
            // Without this the test would also pass if no count were drawn at all.
            QVERIFY(countPixels > 0);
        }
    }

    // The pills are measured in the application's font: a new one (here the same font with its
    // letters spaced wider) makes the light wider, not the sizes measured with the old font.
    void aNewApplicationFontIsMeasuredAgain()
    {
        // The font belongs to the whole application, so it is kept here and put back before the
        // test ends.
        const QFont before = QApplication::font();
        StatusLight::Face face;
        face.systemImage = QStringLiteral("icloud.and.arrow.up");
        face.state = State::problem;
        face.style.badgePosition = StatusLightBadgePosition::bottomTrailing;
        face.badge = 250;
        face.alert = 100;
        const qreal diameter = 38;
        const QMarginsF narrow = StatusLight::margins(diameter, face.style, face.badge);
        // Draws once with the old font before the change, so that any sizes remembered from it
        // exist and could be wrongly reused.
        QVERIFY(edgeIsClear(render(face, diameter)));
        QFont spaced = before;
        // Adds 12 pixels of spacing after each letter, which makes a text such as 99+ clearly
        // wider while family and size stay the same.
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 12);
        QApplication::setFont(spaced);
        const QMarginsF wide = StatusLight::margins(diameter, face.style, face.badge);
        render(face, diameter); // drawn with the new font's pills
        // Put back ahead of the check below: a failing QVERIFY2 returns from the function at once
        // and would leave the spaced font to the tests that follow.
        QApplication::setFont(before);
        QVERIFY2(wide.left() > narrow.left(),
                 qPrintable(QStringLiteral("left margin %1, before %2").arg(wide.left()).arg(narrow.left())));
        // The way back counts too: margins and drawing have to return to the old font's sizes and
        // not keep the wide ones.
        QCOMPARE(StatusLight::margins(diameter, face.style, face.badge), narrow);
        QVERIFY(edgeIsClear(render(face, diameter)));
    }

    // Checks the rule twice, first in the colour function and then in painted pixels, so a drawing
    // step that used the tint without asking stateColor() would show up.
    void readyTintChangesTheReadyColourOnly()
    {
        const StatusLightStyle &s = StatusLightStyle::standard();
        const QColor tint(10, 200, 250);
        QCOMPARE(StatusLight::stateColor(State::ready, tint, s), tint);
        QCOMPARE(StatusLight::stateColor(State::busy, tint, s), s.busyColor);
        QCOMPARE(StatusLight::stateColor(State::problem, tint, s), s.problemColor);
        QCOMPARE(StatusLight::stateColor(State::attention, tint, s), s.attentionColor);
        StatusLight::Face face;
        face.systemImage = QStringLiteral("wifi");
        for (State st : {State::busy, State::problem, State::attention}) {
            face.state = st;
            face.readyTint.reset();
            const QImage plain = render(face, 22);
            face.readyTint = tint;
            // In these three states the picture with a tint must match the one without it, pixel
            // for pixel.
            QCOMPARE(render(face, 22), plain);
        }
        face.state = State::ready;
        face.readyTint.reset();
        const QImage plain = render(face, 22);
        face.readyTint = tint;
        // The same comparison must fail for ready, or the equal pictures above would prove
        // nothing.
        QVERIFY(render(face, 22) != plain);
    }

    // The special count colour replaces the state colour in one case alone, while busy. When it is
    // absent the count falls back to the busy colour. The empty braces stand for no ready tint.
    void busyCountColourOnlyWhileBusy()
    {
        StatusLightStyle s;
        s.busyCountColor = QColor(Qt::cyan);
        QCOMPARE(StatusLight::countColor(State::busy, {}, s), QColor(Qt::cyan));
        QCOMPARE(StatusLight::countColor(State::ready, {}, s), s.readyColor);
        s.busyCountColor.reset();
        QCOMPARE(StatusLight::countColor(State::busy, {}, s), s.busyColor);
    }

    // Compares a grab of the widget with a direct call of paint() using the widget's own disc and
    // face. If they match, what the other tests find out about paint() holds for the widget in
    // this state as well.
    void widgetDrawsThroughThePaintFunction()
    {
        QWidget box;
        // The plain style has no animations, so the picture does not depend on the moment of the
        // grab and time 0 can be used for the expected one.
        StatusLightStyle::set(&box, StatusLightStyle::plain());
        auto *light = new StatusLight(QStringLiteral("wifi"), State::attention, 22, &box);
        light->setBadge(120);
        light->setAlert(3);
        auto *layout = new QVBoxLayout(&box);
        layout->addWidget(light);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_VERIFY(light->shownState() == State::attention);
        // Images of different formats may not compare equal, so the grab is brought to the format
        // of the expected image.
        const QImage grabbed = light->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage expected(grabbed.size(), QImage::Format_ARGB32_Premultiplied);
        // On a dense screen the grab has more pixels than the widget has units. The same ratio
        // makes the painter scale the disc's coordinates to match.
        expected.setDevicePixelRatio(grabbed.devicePixelRatio());
        expected.fill(Qt::transparent); // the light has no background of its own
        QPainter p(&expected);
        StatusLight::paint(&p, light->discRect(), light->face(), 0);
        // Painting has to be finished before the image is read.
        p.end();
        QCOMPARE(grabbed, expected);
    }

    // Reads the interval between frames as the sign of whether a timer is needed: 0 when nothing
    // moves, and otherwise the pace of the ring or of the pulse.
    void framesRunOnlyWhileMoving()
    {
        // Set explicitly, so that the desktop's own preference cannot decide the result.
        ReduceMotion::setEnabled(false);
        QWidget box;
        auto *light = new StatusLight(QStringLiteral("wifi"), State::ready, 22, &box);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_COMPARE(light->frameInterval(), 0); // steady
        light->setState(State::busy);
        QCOMPARE(light->frameInterval(), StatusLight::ringFrameMs); // the ring turns
        light->setState(State::problem);
        QTest::qWait(400); // the colour fade (0.2 s) is over: what runs now is the pulse alone
        QCOMPARE(light->frameInterval(), StatusLight::pulseFrameMs);
        ReduceMotion::setEnabled(true);
        // The switch reaches lights already on screen: the pulse stops without a new state being
        // set.
        QCOMPARE(light->frameInterval(), 0);
        light->setState(State::busy);
        QTRY_COMPARE(light->frameInterval(), 0);
        // Switching back is enough to start the ring again, since the light is still busy.
        ReduceMotion::setEnabled(false);
        QCOMPARE(light->frameInterval(), StatusLight::ringFrameMs);
        // A hidden light asks for no frames, even though its state would still have the ring
        // turning.
        box.hide();
        QCOMPARE(light->frameInterval(), 0);
    }

    // Renders the same face at 0.1 and 0.7 s: equal pictures mean that it stands still, different
    // ones that it moves.
    void reduceMotionStandsTheRingStill()
    {
        StatusLight::Face face;
        face.systemImage = QStringLiteral("wifi");
        face.state = State::busy;
        face.reduceMotion = true;
        QCOMPARE(render(face, 22, 0.1), render(face, 22, 0.7));
        face.state = State::problem;
        QCOMPARE(render(face, 22, 0.1), render(face, 22, 0.7));
        face.reduceMotion = false;
        QVERIFY(render(face, 22, 0.1) != render(face, 22, 0.7));
        // The motion just seen in the problem state is therefore the pulse; the ring turns only
        // for busy, and not when the style switches it off.
        QVERIFY(!StatusLight::ringTurns(face));
        face.state = State::busy;
        QVERIFY(StatusLight::ringTurns(face));
        QVERIFY(render(face, 22, 0.1) != render(face, 22, 0.7));
        face.style.busyRing = false;
        QVERIFY(!StatusLight::ringTurns(face));
    }

    // In both looks, every state and every step of the pulse, the light placed on whole pixels
    // and between them: the symbol's strongest painted pixel stands out from the disc by 4.5:1,
    // and the border's from what lies behind the light by 3:1 (on a clear disc, the tool bar's:
    // on a filled one the disc itself is the edge).
    void marksStandOutInEveryFrame_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("clear");
        QTest::newRow("light, clear disc") << false << true;
        QTest::newRow("dark, clear disc") << true << true;
        QTest::newRow("light, filled disc") << false << false;
        QTest::newRow("dark, filled disc") << true << false;
    }

    // Paints the light over the window colour, sorts the pixels by their distance from the disc's
    // centre into symbol area and border band, and keeps the strongest contrast found in each. A
    // strongest pixel below the limit means that the mark is too faint as a whole, not just at its
    // smoothed edges.
    void marksStandOutInEveryFrame()
    {
        QFETCH(bool, dark);
        QFETCH(bool, clear);
        const QColor backdrop = (dark ? Appearance::darkPalette() : Appearance::lightPalette()).color(QPalette::Window);
        StatusLight::Face face;
        face.style.readyColor = QColor(52, 199, 89);
        // A shadow would darken pixels in the border band and could pass for a border.
        face.style.shadow = false;
        if (clear)
            face.fill = QColor(Qt::transparent);
        face.backdrop = backdrop;
        constexpr qreal d = 20;
        const QMarginsF m = StatusLight::margins(d, face.style, 0);
        for (const char *symbol : {"wifi.slash", "wifi", "icloud.and.arrow.up", "exclamationmark.icloud",
                                   "pause.circle", "lock.shield", "exclamationmark.triangle.fill"}) {
            face.systemImage = QString::fromLatin1(symbol);
            for (const State state : {State::ready, State::busy, State::problem, State::attention}) {
                face.state = state;
                // A face that does not throb looks the same at each moment here, so one frame will
                // do; a throbbing one is sampled 30 times.
                const int frames = StatusLight::throbs(face) ? 30 : 1;
                // Between whole pixels thin lines are spread over two pixels and get paler, which
                // is the harder case for contrast.
                for (const qreal shift : {0.0, 0.5, 0.3}) {
                    for (int frame = 0; frame < frames; ++frame) {
                        // Spreads the frames evenly over one pulse of 1.25 s, about 0.042 s apart
                        // with 30 of them.
                        const double t = 1000 + frame * 1.25 / frames;
                        // An opaque format filled with the backdrop, so that each pixel read back
                        // is the blended colour a viewer sees.
                        QImage img(int(m.left() + d + m.right() + 1), int(m.top() + d + m.bottom() + 1),
                                   QImage::Format_RGB32);
                        img.fill(backdrop);
                        QPainter p(&img);
                        const QRectF disc(m.left() + shift, m.top() + shift, d, d);
                        StatusLight::paint(&p, disc, face, t);
                        p.end();
                        QHash<QRgb, int> inside;
                        // 1 is the lowest contrast ratio there is, that of a colour with itself.
                        double border = 1;
                        for (int y = 0; y < img.height(); ++y)
                            for (int x = 0; x < img.width(); ++x) {
                                // Adding 0.5 measures from the middle of the pixel instead of its
                                // corner.
                                const qreal dist = std::hypot(x + 0.5 - disc.center().x(), y + 0.5 - disc.center().y());
                                // With d = 20 the symbol area ends at 9.3 - 2.6 = 6.7 from the
                                // centre, and the border band runs from 7.3 to 11.6. The gap
                                // between them belongs to neither, so the border's inner edge is
                                // not taken for the symbol.
                                if (dist < 0.93 * d / 2 - 2.6)
                                    ++inside[img.pixel(x, y)];
                                else if (dist < 1.06 * d / 2 + 1 && dist > 0.93 * d / 2 - 2)
                                    border = std::max(border, SystemColors::contrast(img.pixelColor(x, y), backdrop));
                            }
                        // The most frequent colour in the symbol area is taken as the disc's.
                        // Pixels of this format are fully opaque, so 0 is not among the keys and
                        // value() returns 0 for it, which lets the first colour win to begin with.
                        QRgb discRgb = 0;
                        for (auto it = inside.cbegin(); it != inside.cend(); ++it)
                            if (it.value() > inside.value(discRgb))
                                discRgb = it.key();
                        // The symbol has no known colour here, so each colour inside is measured
                        // against the disc and the largest ratio is kept. The disc itself
                        // contributes just 1.
                        double symbolContrast = 1;
                        for (auto it = inside.cbegin(); it != inside.cend(); ++it)
                            symbolContrast = std::max(symbolContrast, SystemColors::contrast(QColor::fromRgb(it.key()),
                                                                                             QColor::fromRgb(discRgb)));
                        const QString what = QStringLiteral("%1, state %2, shift %3, frame %4")
                                                 .arg(face.systemImage)
                                                 .arg(int(state))
                                                 .arg(shift)
                                                 .arg(frame);
                        QVERIFY2(symbolContrast >= 4.5, qPrintable(QStringLiteral("%1: symbol %2:1 on %3")
                                                                       .arg(what)
                                                                       .arg(symbolContrast, 0, 'f', 2)
                                                                       .arg(QColor::fromRgb(discRgb).name())));
                        if (clear)
                            QVERIFY2(border >= 3.0, qPrintable(QStringLiteral("%1: border %2:1 on %3")
                                                                   .arg(what)
                                                                   .arg(border, 0, 'f', 2)
                                                                   .arg(backdrop.name())));
                    }
                }
            }
        }
    }

    // Symbols are looked up by name at run time, so the compiler cannot catch a misspelt or
    // missing one. The name doubles as the failure message.
    void everySymbolOfTheLightsResolves()
    {
        for (const char *name : {"lock.trianglebadge.exclamationmark", "lock.shield", "exclamationmark.triangle.fill",
                                 "folder", "arrow.up.circle.fill", "arrow.clockwise", "pause.circle",
                                 "exclamationmark.icloud", "exclamationmark.triangle", "icloud.and.arrow.up"})
            QVERIFY2(NamedSymbol::exists(QString::fromLatin1(name)), name);
    }
};

// Defines a main() of its own, so this test has to be built as a separate program from the other
// one.
QTEST_MAIN(tst_StatusLight)
#include "tst_StatusLight.moc"
