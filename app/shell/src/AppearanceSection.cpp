#include "AppearanceSection.h"

#include "AccessibleViews.h"
#include "AppPresence.h"
#include "LoginItemRows.h"
#include "QN7SettingsCaption.h"
#include "SettingsSection.h"
#include "SettingsStore.h"
#include "SystemColors.h"
#include "TrayHost.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
const QString kAppearance = QStringLiteral("prefAppearance");
const QString kTaskbar = QStringLiteral("uiShowDockIcon");
const QString kLaunchWindow = QStringLiteral("uiShowWindowAtLaunch");
const QString kAnnounce = QStringLiteral("uiLaunchAnnounce");
const QStringList kAppearanceValues{QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")};
const QStringList kAnnounceValues{QStringLiteral("pulse"), QStringLiteral("bubble"), QStringLiteral("none")};

// One segment of a segmented picker, drawn flat: the segments in the button colour with a thin
// edge, the chosen one filled with the accent. A pressed-in button of the style is hardly darker
// than the others in Dark; the choice must stand out from the window and from the segments beside
// it by 3:1, and its title from its fill as text does.
class SegmentButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    // The chosen segment's fill and title in a look.
    static std::pair<QColor, QColor> chosenColors(const QPalette &p)
    {
        const QColor window = p.color(QPalette::Window);
        const QColor button = p.color(QPalette::Button);
        const QColor accent = p.color(QPalette::Highlight);
        // A white title on the accent, deepened as far as the title needs, where that still
        // stands out from the window and the other segments (a light look).
        const QColor deep = SystemColors::legible(accent, Qt::white, 4.5);
        if (SystemColors::contrast(deep, window) >= 3 && SystemColors::contrast(deep, button) >= 3)
            return {deep, Qt::white};
        // Otherwise the accent lifted from both, with the darker title (a dark look).
        const QColor lifted = SystemColors::legible(SystemColors::legible(accent, button, 3.0), window, 3.0);
        const QColor title = SystemColors::contrast(lifted, Qt::black) >= SystemColors::contrast(lifted, Qt::white)
                                 ? QColor(Qt::black)
                                 : QColor(Qt::white);
        return {lifted, title};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette &pal = palette();
        const QRectF shape = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QColor fill = isDown() ? pal.color(QPalette::Midlight) : pal.color(QPalette::Button);
        QColor title = pal.color(QPalette::ButtonText);
        if (isChecked()) {
            std::tie(fill, title) = chosenColors(pal);
            if (!isEnabled())
                fill = pal.color(QPalette::Disabled, QPalette::Highlight);
        }
        p.setPen(isChecked() ? QPen(Qt::NoPen) : QPen(pal.color(QPalette::Mid), 1));
        p.setBrush(fill);
        p.drawRoundedRect(shape, 4, 4);
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            p.setPen(QPen(pal.color(QPalette::Highlight), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        }
        p.setPen(title);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
};
} // namespace

AppearanceSection::AppearanceSection(SettingsStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store ? store : &SettingsStore::shared())
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);

    // A segmented picker: three checkable buttons side by side.
    auto *pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(0);
    pickerRow->addWidget(new QLabel(QStringLiteral("Appearance")));
    pickerRow->addSpacing(8);
    m_appearance = new QButtonGroup(this);
    const QStringList titles{QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")};
    for (int i = 0; i < titles.size(); ++i) {
        auto *b = new SegmentButton(titles[i]);
        // One choice of three: screen readers read them as radio buttons.
        AccessibleViews::setRole(b, QAccessible::RadioButton);
        b->setCheckable(true);
        b->setAutoDefault(false);
        m_appearance->addButton(b, i);
        pickerRow->addWidget(b);
    }
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);

    m_taskbar = new QCheckBox(QStringLiteral("Show in Taskbar"));
    column->addWidget(m_taskbar);
    m_taskbarCaption = QN7SettingsCaption::secondary(QString());
    column->addWidget(m_taskbarCaption);

    m_launchWindow = new QCheckBox(QStringLiteral("Show Window at Launch"));
    column->addWidget(m_launchWindow);
    column->addWidget(
        QN7SettingsCaption::secondary(QStringLiteral("Off: starts in the tray only (cloud icon) and keeps uploading — "
                                                     "Open VellHttpUploader there shows this window.")));
    m_announceBox = new QWidget;
    auto *announceColumn = new QVBoxLayout(m_announceBox);
    announceColumn->setContentsMargins(0, 0, 0, 0);
    announceColumn->addWidget(new QLabel(QStringLiteral("Let people know it started:")));
    m_announce = new QButtonGroup(this);
    const QStringList announceTitles{QStringLiteral("Pulse the tray icon"), QStringLiteral("Show a status bubble"),
                                     QStringLiteral("Don't show anything")};
    for (int i = 0; i < announceTitles.size(); ++i) {
        auto *r = new QRadioButton(announceTitles[i]);
        m_announce->addButton(r, i);
        announceColumn->addWidget(r);
    }
    column->addWidget(m_announceBox);
    column->addWidget(new LoginItemRows);

    connect(m_appearance, &QButtonGroup::idClicked, this, [this](int id) {
        const QString value = kAppearanceValues.value(id);
        if (m_store->stringValue(kAppearance, QStringLiteral("system")) == value && m_store->contains(kAppearance))
            return;
        m_store->setValue(kAppearance, value);
        AppPresence::applyAppearance(*m_store);
    });
    connect(m_taskbar, &QCheckBox::toggled, this, [this](bool on) {
        if (!on && !AppPresence::trayAvailable())
            return;
        m_store->setValue(kTaskbar, on);
        AppPresence::applyTaskbarEntry(on, true);
    });
    connect(m_launchWindow, &QCheckBox::toggled, this, [this](bool on) { m_store->setValue(kLaunchWindow, on); });
    connect(m_announce, &QButtonGroup::idClicked, this,
            [this](int id) { m_store->setValue(kAnnounce, kAnnounceValues.value(id)); });
    // A tray that comes or goes changes what the taskbar switch may do.
    connect(&AppPresence::trayHost(), &TrayHost::availableChanged, this, [this] { follow(); });
    connect(m_store, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == kAppearance || key == kTaskbar || key == kLaunchWindow || key == kAnnounce)
            follow();
    });
    follow();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The fold keeps its stored key: "settingsSectionExpanded.Appearance & Dock".
    m_section = new SettingsSection(QStringLiteral("Appearance & Taskbar"), content, nullptr, nullptr,
                                    QStringLiteral("Appearance & Dock"), m_store);
    layout->addWidget(m_section);
}

void AppearanceSection::follow()
{
    const int appearance = int(AppPresence::storedAppearance(*m_store));
    // Mode order matches the picker's: System, Light, Dark.
    if (QAbstractButton *b = m_appearance->button(appearance))
        b->setChecked(true);
    {
        // Without a tray the taskbar entry is the only way back to the window: it stays, and the
        // switch says why it cannot be turned off.
        const bool tray = AppPresence::trayAvailable();
        const QSignalBlocker block(m_taskbar);
        m_taskbar->setEnabled(tray);
        m_taskbar->setChecked(!tray || AppPresence::storedShowTaskbarEntry(*m_store));
        m_taskbarCaption->setText(
            tray
                ? QStringLiteral("Off: VellHttpUploader lives in the tray only (cloud icon) — Open and Quit are there.")
                : QStringLiteral(
                      "This desktop has no tray: the taskbar entry stays, so the window can always be reached."));
    }
    const bool atLaunch = m_store->boolValue(kLaunchWindow, true);
    {
        const QSignalBlocker block(m_launchWindow);
        m_launchWindow->setChecked(atLaunch);
    }
    m_announceBox->setVisible(!atLaunch);
    const int announce = kAnnounceValues.indexOf(m_store->stringValue(kAnnounce, QStringLiteral("pulse")));
    if (QAbstractButton *r = m_announce->button(announce)) {
        r->setChecked(true);
    } else {
        m_announce->setExclusive(false);
        for (QAbstractButton *b : m_announce->buttons())
            b->setChecked(false);
        m_announce->setExclusive(true);
    }
}
