/*
 * Builds a titled settings block that folds its content away and remembers whether it is open. The
 * state lives in the SettingsStore alone: the title row and the chevron both go through
 * setExpanded(), which writes it, and follow() reads it back to set the frame, the chevron and the
 * trailing widget. A change to the same key made elsewhere arrives through the store's signal and
 * folds this section too.
 */
#include "SettingsSection.h"

#include "AccessibleViews.h"
#include "NamedSymbol.h"
#include "SettingsStore.h"
#include "TapToToggle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

QString SettingsSection::keyFor(const QString &title, const QString &id)
{
    // Without an id the title is part of the key, so a renamed title starts with no stored state,
    // and two sections with the same title fold together.
    return QStringLiteral("settingsSectionExpanded.") + (id.isEmpty() ? title : id);
}

SettingsSection::SettingsSection(const QString &title, QWidget *content, QWidget *accessory, QWidget *trailing,
                                 const QString &id, SettingsStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store ? store : &SettingsStore::shared())
    , m_key(keyFor(title, id))
    , m_header(new QWidget(this))
    , m_chevron(new QToolButton(m_header))
    , m_content(content ? content : new QWidget)
    , m_trailing(trailing)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);

    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(4);
    auto *tapArea = new QWidget(m_header);
    auto *tapRow = new QHBoxLayout(tapArea);
    tapRow->setContentsMargins(0, 0, 0, 0);
    tapRow->setSpacing(4);
    m_chevron->setAutoRaise(true);
    // The title row takes the clicks; the chevron is what the keyboard and screen readers reach.
    m_chevron->setFocusPolicy(Qt::TabFocus);
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    AccessibleViews::setExpanded(m_chevron, isExpanded());
    m_chevron->setAccessibleName(title);
    connect(m_chevron, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded()); });
    auto *titleLabel = new QLabel(title, tapArea);
    titleLabel->setTextFormat(Qt::PlainText);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    tapRow->addWidget(m_chevron);
    tapRow->addWidget(titleLabel);
    if (accessory)
        tapRow->addWidget(accessory);
    tapRow->addStretch(1);
    // The tap area takes all the spare width, so the empty space beside the title folds the
    // section too. The trailing widget sits outside it and keeps its own clicks.
    headerRow->addWidget(tapArea, 1);
    if (m_trailing)
        headerRow->addWidget(m_trailing);
    TapToToggle::install(
        tapArea, [this] { return isExpanded(); }, [this](bool on) { setExpanded(on); });

    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(10, 8, 10, 8);
    frameLayout->addWidget(m_content);
    m_frame = frame;
    column->addWidget(m_header);
    column->addWidget(frame);

    connect(m_store, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == m_key)
            follow();
    });
    // follow() uses m_frame, so it can run only once the frame exists.
    follow();
}

bool SettingsSection::isExpanded() const
{
    return m_store->boolValue(m_key, true);
}

void SettingsSection::setExpanded(bool expanded)
{
    // While nothing is stored the section counts as open, yet asking for open still writes the
    // value, which makes it an explicit choice.
    if (expanded == isExpanded() && m_store->contains(m_key))
        return;
    m_store->setValue(m_key, expanded);
    follow();
}

void SettingsSection::follow()
{
    const bool open = isExpanded();
    m_frame->setVisible(open);
    AccessibleViews::setExpanded(m_chevron, open);
    // Only the trailing widget hides with the content; the accessory stays in the title row.
    if (m_trailing)
        m_trailing->setVisible(open);
    NamedSymbol::setIcon(m_chevron, open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                         NamedSymbol::ink(QPalette::WindowText));
}
