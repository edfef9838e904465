/*
 * Checks the small switch by reading its pixels, a style that turns a form's check boxes into such
 * switches, and a one-line window title. render() paints a switch into an off-screen image and
 * near() compares colours loosely, so the paint tests need no window. The style test uses real
 * widgets: it clicks one and looks for the accent colour in a grab of it.
 */
#include "Appearance.h"
#include "MiniSwitch.h"
#include "MiniSwitchStyle.h"
#include "SmallWindowTitle.h"

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace {

QImage render(const MiniSwitch::Look &look, const QPalette &palette)
{
    QImage image(MiniSwitch::size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Starting from transparent also lets disabledIsFaded()
    // read the alpha of the switch itself.
    image.fill(Qt::transparent);
    QPainter p(&image);
    MiniSwitch::paint(&p, QRectF(QPointF(0, 0), MiniSwitch::size()), look, palette);
    return image;
}

// Each channel may differ by up to 7 of 255; alpha is not compared.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 8 && qAbs(a.green() - b.green()) < 8 && qAbs(a.blue() - b.blue()) < 8;
}

} // namespace

class tst_MiniSwitch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The knob sits at the end the switch points to; the track shows the state's colour.
    void knobAndTrack_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("dark");
        QTest::newRow("off light") << false << false;
        QTest::newRow("on light") << true << false;
        QTest::newRow("off dark") << false << true;
        QTest::newRow("on dark") << true << true;
    }
    void knobAndTrack()
    {
        QFETCH(bool, on);
        QFETCH(bool, dark);
        const QPalette palette = dark ? Appearance::darkPalette() : Appearance::lightPalette();
        MiniSwitch::Look look;
        look.on = on;
        const QImage image = render(look, palette);
        const int mid = MiniSwitch::size().height() / 2;
        // On: knob sampled at x 19, bare track at 5. Off: knob at 7, track at 21. Both points lie
        // on the middle row.
        const QPoint knobSide(on ? 19 : 7, mid), trackSide(on ? 5 : 21, mid);
        QVERIFY(near(image.pixelColor(knobSide), Qt::white));
        QVERIFY(near(image.pixelColor(trackSide), MiniSwitch::trackColor(look, palette)));
        if (on)
            QCOMPARE(MiniSwitch::trackColor(look, palette), palette.color(QPalette::Active, QPalette::Highlight));
        else
            QVERIFY(MiniSwitch::trackColor(look, palette) != palette.color(QPalette::Highlight));
    }

    void disabledIsFaded()
    {
        const QPalette palette = Appearance::lightPalette();
        MiniSwitch::Look look;
        look.on = true;
        look.enabled = false;
        // x 5 is bare track when the switch is on; an alpha below 160 of 255 lets the background
        // through.
        QVERIFY(render(look, palette).pixelColor(5, 7).alpha() < 160);
    }

    // Check boxes of a form, also those added later, take the style and the switch's size; a
    // click still flips them.
    void aFormsCheckBoxesBecomeSwitches()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *first = new QCheckBox(QStringLiteral("Show Window at Launch"));
        layout->addWidget(first);
        MiniSwitchStyle::apply(&form);
        QCOMPARE(first->style(), MiniSwitchStyle::shared());
        auto *group = new QWidget;
        auto *later = new QCheckBox(QStringLiteral("Open at Login"), group);
        layout->addWidget(group);
        form.show();
        // later was put in after apply(), inside a nested widget, and may get the style only once
        // events are processed, hence the retry.
        QTRY_COMPARE(later->style(), MiniSwitchStyle::shared());
        QCOMPARE(later->style()->pixelMetric(QStyle::PM_IndicatorWidth), MiniSwitch::size().width());
        // Clicks at x 8, on the switch itself: the layout may stretch the box, and its centre
        // could then lie beyond the label, where a click does nothing.
        QTest::mouseClick(later, Qt::LeftButton, {}, QPoint(8, later->height() / 2));
        QVERIFY(later->isChecked());
        QImage shot = later->grab().toImage();
        const QColor accent = later->palette().color(QPalette::Active, QPalette::Highlight);
        bool accentSeen = false;
        // A grab is in device pixels: at a ratio of 2, x 5 of the switch is column 10 of the
        // image.
        for (int x = 0; x < MiniSwitch::size().width() && !accentSeen; ++x)
            accentSeen = near(shot.pixelColor(x * shot.devicePixelRatio(), shot.height() / 2), accent);
        QVERIFY(accentSeen);
    }

    void smallTitleIsOneSemiboldLine()
    {
        SmallWindowTitle title(QStringLiteral("VellHttpUploader"));
        QCOMPARE(title.font().pixelSize(), 13);
        QCOMPARE(title.font().weight(), QFont::DemiBold);
        QCOMPARE(title.sizeHint().height(), title.fontMetrics().height());
        QCOMPARE(title.accessibleName(), QStringLiteral("VellHttpUploader"));
        title.resize(title.sizeHint());
        QCOMPARE(title.shownText(), QStringLiteral("VellHttpUploader"));
        title.setTitle(QStringLiteral("Settings and a very long title that cannot fit in a narrow toolbar"));
        // Leaves 80 px for the text, so it must be cut with an ellipsis and not wrapped to a
        // second line.
        title.resize(SmallWindowTitle::leadingInset + 80, title.sizeHint().height());
        QVERIFY(title.shownText().endsWith(QChar(0x2026)));
        QCOMPARE(title.sizeHint().height(), title.fontMetrics().height());
    }
};

QTEST_MAIN(tst_MiniSwitch)
#include "tst_MiniSwitch.moc"
