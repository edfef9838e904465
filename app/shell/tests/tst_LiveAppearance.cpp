// A live switch of the look, through the settings page's picker, over the main window as the
// shell builds it: every text on both pages stays readable against what lies behind it.

#include "Appearance.h"
#include "FrontSide.h"
#include "MainWindow.h"
#include "MonitorRig.h"
#include "ProbeTestServer.h"
#include "ReduceMotion.h"
#include "SettingsSide.h"
#include "SettingsStore.h"
#include "SystemColors.h"
#include "TestStation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace {
struct Fixture : TestStation {
    MonitorRig rig{MonitorRig::loopbackConfiguration(ProbeTestServer::closedPort())};
    MainWindow *window()
    {
        QN7UploadStation *s = station.get();
        return new MainWindow(
            s, &rig.status, [s](QWidget *parent) { return new FrontSide(s, parent); }, &store);
    }
};

// What is painted behind a widget: the nearest widget that fills its own background, else the
// window.
QColor backgroundBehind(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(p); area && area->viewport()->autoFillBackground())
            return area->viewport()->palette().color(area->viewport()->backgroundRole());
        if (p->autoFillBackground() || p->isWindow())
            return p->palette().color(p->backgroundRole());
    }
    return w->palette().color(QPalette::Window);
}

bool isGrey(const QColor &c)
{
    return c.hsvSaturation() < 40;
}

QString describe(const QWidget *w, const QString &text)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), text.left(50));
}

// Every shown, enabled text of the page whose contrast falls short: 4.5:1 for text in the
// look's text colour or a signal colour, 3:1 for grey secondary text.
QStringList shortfalls(QWidget *page)
{
    QStringList out;
    const auto check = [&](const QWidget *w, const QString &text, QColor ink, const QColor &bg, double need) {
        ink = SystemColors::over(ink, bg);
        const double ratio = SystemColors::contrast(ink, bg);
        if (ratio + 1e-6 < need)
            out << QStringLiteral("%1: %2 on %3 is %4:1, needs %5:1")
                       .arg(describe(w, text), ink.name(), bg.name())
                       .arg(ratio, 0, 'f', 2)
                       .arg(need);
    };
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(page->window()) || !label->isEnabled() || label->text().isEmpty())
            continue;
        const QColor bg = backgroundBehind(label);
        const QColor ink = label->palette().color(label->foregroundRole());
        // The look's text colour, as the label inherits it.
        const QColor primary = label->parentWidget()->palette().color(QPalette::WindowText);
        const bool secondary = ink != primary && isGrey(ink);
        check(label, label->text(), ink, bg, secondary ? 3.0 : 4.5);
        // Colours written into rich text.
        static const QRegularExpression colour(QStringLiteral("color:\\s*(#[0-9a-fA-F]{6})"));
        for (auto it = colour.globalMatch(label->text()); it.hasNext();) {
            const QColor c(it.next().captured(1));
            check(label, label->text(), c, bg, isGrey(c) ? 3.0 : 4.5);
        }
    }
    for (QLineEdit *field : page->findChildren<QLineEdit *>()) {
        if (!field->isVisibleTo(page->window()) || !field->isEnabled() || field->text().isEmpty())
            continue;
        check(field, field->text(), field->palette().color(QPalette::Text), field->palette().color(QPalette::Base),
              4.5);
    }
    return out;
}

void pickLook(MainWindow *w, const QString &title)
{
    if (!w->showingSettings())
        w->switchPages();
    QAbstractButton *button = nullptr;
    for (QAbstractButton *b : w->settingsSide()->findChildren<QAbstractButton *>())
        if (b->text() == title && b->isCheckable())
            button = b;
    QVERIFY2(button, qPrintable(title));
    w->settingsSide()->ensureWidgetVisible(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
}
} // namespace

class TestLiveAppearance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ReduceMotion::setEnabled(true); }
    void textStaysReadable_data();
    void textStaysReadable();
};

void TestLiveAppearance::textStaysReadable_data()
{
    QTest::addColumn<QStringList>("looks");
    QTest::newRow("light to dark") << QStringList{"Light", "Dark"};
    QTest::newRow("dark to light") << QStringList{"Dark", "Light"};
    QTest::newRow("light, dark, system, dark") << QStringList{"Light", "Dark", "System", "Dark"};
}

void TestLiveAppearance::textStaysReadable()
{
    QFETCH(QStringList, looks);
    Fixture f;
    // A folder that is not there: its path shows in red.
    f.store.setValue("prefUploadSet_qn7_DoneFolder", f.dir.filePath("missing"));
    f.station->applySettings();
    std::unique_ptr<MainWindow> w(f.window());
    w->resize(680, 760);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    for (const QString &look : looks) {
        pickLook(w.get(), look);
        QCOMPARE(Appearance::current(), Appearance::modeFromString(look));
        QTest::qWait(50);
        const QStringList settings = shortfalls(w->settingsSide()->widget());
        QVERIFY2(settings.isEmpty(), qPrintable(look + " settings page:\n" + settings.join('\n')));
        // The page button's symbol is drawn in the look's text colour.
        const QImage symbol = w->pageButton()->icon().pixmap(16).toImage();
        QColor darkest = Qt::white, lightest = Qt::black;
        for (int y = 0; y < symbol.height(); ++y)
            for (int x = 0; x < symbol.width(); ++x) {
                const QColor c = symbol.pixelColor(x, y);
                if (c.alpha() < 200)
                    continue;
                if (c.lightness() < darkest.lightness())
                    darkest = c;
                if (c.lightness() > lightest.lightness())
                    lightest = c;
            }
        const QColor window = w->palette().color(QPalette::Window);
        const QColor ink = Appearance::isDark(w->palette()) ? lightest : darkest;
        QVERIFY2(SystemColors::contrast(ink, window) >= 3.0,
                 qPrintable(look + ": page button symbol " + ink.name() + " on " + window.name()));
        w->switchPages();
        QTest::qWait(50);
        const QStringList upload = shortfalls(w->uploadPage());
        QVERIFY2(upload.isEmpty(), qPrintable(look + " upload page:\n" + upload.join('\n')));
    }
    Appearance::apply(Appearance::Mode::System);
}

QTEST_MAIN(TestLiveAppearance)
#include "tst_LiveAppearance.moc"
