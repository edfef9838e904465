/*
 * Stacks a header row over an indented content area and shows or hides that area. A click flips
 * the state through setExpanded and then emits expandedChanged, so a listener already reads the
 * new state. Calling setExpanded from code emits nothing.
 */
#include "DisclosureGroup.h"

#include "NamedSymbol.h"
#include "NetworkViewParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

DisclosureGroup::DisclosureGroup(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_toggle(new QToolButton(this))
    , m_trailing(NetworkViewParts::textLabel(QString(), this))
    , m_content(new QWidget(this))
    , m_contentLayout(new QVBoxLayout(m_content))
{
    m_toggle->setText(title);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setIconSize(QSize(12, 12));
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_toggle);
    header->addStretch(1);
    header->addWidget(m_trailing);
    m_contentLayout->setContentsMargins(18, 2, 0, 4);
    m_contentLayout->setSpacing(4);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addLayout(header);
    column->addWidget(m_content);
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        setExpanded(!m_expanded);
        Q_EMIT expandedChanged(m_expanded);
    });
    // Sets the first chevron and hides the content, which would otherwise appear together with the
    // group.
    setExpanded(false);
}

// An unchanged value is not skipped: the constructor passes false while m_expanded is already
// false and relies on the icon and visibility being set.
void DisclosureGroup::setExpanded(bool expanded)
{
    m_expanded = expanded;
    NamedSymbol::setIcon(m_toggle, QString::fromLatin1(expanded ? "chevron.down" : "chevron.right"),
                         NamedSymbol::ink(QPalette::WindowText));
    m_content->setVisible(expanded);
}
