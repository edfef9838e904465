// The settings page and its folding sections, driven with clicks over a real station.

#include "AppPresence.h"
#include "AppearanceSection.h"
#include "LogCapture.h"
#include "QN7UploadAccountSection.h"
#include "QN7UploadStation.h"
#include "SettingsSection.h"
#include "SettingsSide.h"
#include "SettingsStore.h"
#include "ShellTestHooks.h"
#include "TestStation.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {
using Fixture = TestStation;

// Finds a section by its storage key, not by the title on screen. The first match wins, and the
// result is null when no section has the key.
SettingsSection *sectionTitled(QWidget *root, const QString &key)
{
    for (SettingsSection *s : root->findChildren<SettingsSection *>())
        if (s->key() == key)
            return s;
    return nullptr;
}

// A click in the header's blank space, right of the title.
void clickBlankHeader(SettingsSection *s)
{
    QWidget *header = s->header();
    const QPoint p(header->width() - 30, header->height() / 2);
    // childAt gives null where only the header itself lies under the point. A click has to go to
    // the widget that a real mouse would hit, with the point translated into that widget's
    // coordinates.
    QWidget *target = header->childAt(p) ? header->childAt(p) : header;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(header, p));
}
} // namespace

class TestSettingsPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void uploadSectionsFoldAndRememberIt();
    void sectionsSharingATitleFoldTogether();
    void appearanceAndTaskbar();
    void announcePickerOnlyWithoutLaunchWindow();
};

void TestSettingsPage::uploadSectionsFoldAndRememberIt()
{
    // The first page lives in an inner block and is gone before the second is built. The two share
    // only the station and the store, so a fold that the second page shows must have been
    // remembered outside the first.
    Fixture f;
    {
        SettingsSide page(f.station.get(), &f.store);
        page.resize(600, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // No run switch on this page.
        QVERIFY(!page.accountSection()->runningToggle());
        SettingsSection *uploads = sectionTitled(&page, "settingsSectionExpanded.Uploads");
        QVERIFY(uploads);
        QVERIFY(uploads->isExpanded());
        QVERIFY(sectionTitled(&page, "settingsSectionExpanded.Upload Folders"));
        QVERIFY(sectionTitled(&page, "settingsSectionExpanded.Queue"));
        QVERIFY(sectionTitled(&page, "settingsSectionExpanded.Uploads — Advanced"));
        QVERIFY(sectionTitled(&page, "settingsSectionExpanded.Appearance & Dock"));
        clickBlankHeader(uploads);
        QVERIFY(!uploads->isExpanded());
        QCOMPARE(f.store.value("settingsSectionExpanded.Uploads"), QVariant(false));
    }
    SettingsSide again(f.station.get(), &f.store);
    again.show();
    QVERIFY(!sectionTitled(&again, "settingsSectionExpanded.Uploads")->isExpanded());
    // A section that nobody clicked stays open, so the fold was remembered for one key and not for
    // the whole page.
    QVERIFY(sectionTitled(&again, "settingsSectionExpanded.Queue")->isExpanded());
}

void TestSettingsPage::sectionsSharingATitleFoldTogether()
{
    Fixture f;
    QWidget window;
    auto *a =
        new SettingsSection("Extras", new QLabel("a"), nullptr, new QLabel("trail"), QString(), &f.store, &window);
    auto *b = new SettingsSection("Extras", new QLabel("b"), nullptr, nullptr, QString(), &f.store, &window);
    // The same title with an identifier of its own gives the key settingsSectionExpanded.own, so
    // this section must not follow the other two.
    auto *c = new SettingsSection("Extras", new QLabel("c"), nullptr, nullptr, "own", &f.store, &window);
    window.resize(400, 300);
    a->setGeometry(0, 0, 400, 80);
    b->setGeometry(0, 100, 400, 80);
    c->setGeometry(0, 200, 400, 80);
    window.show();
    QVERIFY(a->trailing()->isVisible());
    clickBlankHeader(a);
    QVERIFY(!a->isExpanded());
    QVERIFY(!b->isExpanded());
    QVERIFY(c->isExpanded());
    QVERIFY(!a->trailing()->isVisible());
    QCOMPARE(c->key(), QStringLiteral("settingsSectionExpanded.own"));
    // The click on the first section had folded this one too, so a single click here opens both.
    // The link works in either direction.
    clickBlankHeader(b);
    QVERIFY(a->isExpanded());
}

void TestSettingsPage::appearanceAndTaskbar()
{
    Fixture f;
    LogCapture log;
    // A desktop with a tray: the taskbar entry may go.
    ShellTestHooks::setTrayAvailable(true);
    // A failed check returns from the test at once. The guard takes the tray override back even
    // then, so that later tests do not inherit it.
    const auto noTray = qScopeGuard([] { ShellTestHooks::setTrayAvailable(std::nullopt); });
    const QPalette start = QApplication::palette();
    // The palette is captured before the section exists and before dark is chosen, since choosing
    // the system look again must bring back the starting window colour.
    Appearance::captureSystemPalette();
    AppearanceSection section(&f.store);
    section.show();
    QCOMPARE(section.appearancePicker()->checkedId(), 0); // System
    QTest::mouseClick(section.appearancePicker()->button(2), Qt::LeftButton);
    QCOMPARE(f.store.stringValue("prefAppearance"), QStringLiteral("dark"));
    QVERIFY(Appearance::isDark(QApplication::palette()));
    QTest::mouseClick(section.appearancePicker()->button(0), Qt::LeftButton);
    QCOMPARE(f.store.stringValue("prefAppearance"), QStringLiteral("system"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), start.color(QPalette::Window));

    QVERIFY(section.taskbarToggle()->isChecked());
    QCheckBox *taskbar = section.taskbarToggle();
    // A check box reacts only over its box and text, so the click lands 8 pixels from the left and
    // not in the middle of a wide widget. The first click hides the entry and the second shows it
    // again.
    QTest::mouseClick(taskbar, Qt::LeftButton, {}, QPoint(8, taskbar->height() / 2));
    QTest::mouseClick(taskbar, Qt::LeftButton, {}, QPoint(8, taskbar->height() / 2));
    AppPresence::applyTaskbarEntry(true, false); // unchanged: nothing more
    QCOMPARE(log.messages("app"), (QStringList{"Taskbar icon hidden", "Taskbar icon shown"}));
    // The fallback is the opposite of the expected value, so a setting that was not written at all
    // fails the comparison.
    QCOMPARE(f.store.boolValue("uiShowDockIcon", false), true);
}

void TestSettingsPage::announcePickerOnlyWithoutLaunchWindow()
{
    Fixture f;
    f.store.setValue("uiLaunchAnnounce", "bubble");
    AppearanceSection section(&f.store);
    section.show();
    // Nothing is stored about the launch window yet, so it counts as shown and the picker stays
    // hidden, although an announcement has been chosen.
    QVERIFY(!section.announcePicker()->isVisible());
    QCheckBox *launch = section.launchWindowToggle();
    QTest::mouseClick(launch, Qt::LeftButton, {}, QPoint(8, launch->height() / 2));
    QCOMPARE(f.store.boolValue("uiShowWindowAtLaunch", true), false);
    QVERIFY(section.announcePicker()->isVisible());
    // The stored bubble is button 1, and the click below on button 2 stores none. Hiding the
    // picker has therefore not lost the earlier choice.
    QCOMPARE(section.announceChoices()->checkedId(), 1);
    QTest::mouseClick(section.announceChoices()->button(2), Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(f.store.stringValue("uiLaunchAnnounce"), QStringLiteral("none"));
}

QTEST_MAIN(TestSettingsPage)
#include "tst_SettingsPage.moc"
