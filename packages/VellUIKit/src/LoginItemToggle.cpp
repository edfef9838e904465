/*
 * Keeps a check box in step with the system's login item, and adds a row for the state that still
 * needs approval and a line for the last failure. Toggling the box tries the change, then
 * refreshStatus() reads the real status back and updateRows() redraws all three parts from
 * m_status and m_errorText. The same refresh runs on show and whenever the application becomes
 * active, so a change made in the system settings is picked up.
 */
#include "LoginItemToggle.h"

#include "LoginItem.h"
#include "SmallText.h"
#include "TextStyle.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

LoginItemToggle::LoginItemToggle(const QString &title, LogFunction onLog, QWidget *parent)
    : QWidget(parent)
    , m_onLog(std::move(onLog))
    , m_status(LoginItem::status())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_toggle = new QCheckBox(title, this);
    m_toggle->setObjectName(QStringLiteral("loginItemSwitch"));
    layout->addWidget(m_toggle);
    connect(m_toggle, &QCheckBox::toggled, this, &LoginItemToggle::setItemEnabled);

    m_approvalRow = approvalRow(QStringLiteral("Turned off in system settings."), this);
    layout->addWidget(m_approvalRow);

    m_error = SmallText::warning(QString(), this);
    m_error->setObjectName(QStringLiteral("loginItemError"));
    layout->addWidget(m_error);

    whenActivated(this, [this] { refreshStatus(); });
    updateRows();
}

QWidget *LoginItemToggle::approvalRow(const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(SmallText::caption(text, row));
    QAbstractButton *open = SmallText::linkButton(QStringLiteral("Open…"), row);
    open->setFont(textStyleFont(TextStyle::caption, open->font()));
    layout->addWidget(open);
    layout->addStretch();
    QObject::connect(open, &QAbstractButton::clicked, row, [] { LoginItem::showAutostartFolder(); });
    return row;
}

void LoginItemToggle::whenActivated(QObject *owner, const std::function<void()> &refresh)
{
    // With owner as the context object the connection ends when owner is destroyed, so refresh,
    // which captures the widget, can't run after it.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, owner, [refresh](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refresh();
    });
}

// The box has already flipped when this runs. If registering fails and the status is still not
// enabled, the refresh at the end sets it back to off.
void LoginItemToggle::setItemEnabled(bool on)
{
    const auto failure = on ? LoginItem::registerItem() : LoginItem::unregisterItem();
    const QString action = on ? QStringLiteral("register") : QStringLiteral("unregister");
    if (!failure) {
        m_errorText.clear();
        if (m_onLog)
            m_onLog(on ? QStringLiteral("Login item registered.") : QStringLiteral("Login item unregistered."));
    } else {
        // Kept across later refreshes; only a toggle that succeeds clears it.
        m_errorText = failure->localizedDescription();
        if (m_onLog)
            m_onLog(QStringLiteral("Login item ") + action + QStringLiteral(" failed: ") + failure->debugDescription());
    }
    refreshStatus();
}

void LoginItemToggle::refreshStatus()
{
    m_status = LoginItem::status();
    updateRows();
}

void LoginItemToggle::showEvent(QShowEvent *event)
{
    refreshStatus();
    QWidget::showEvent(event);
}

void LoginItemToggle::updateRows()
{
    {
        // Without the blocker setChecked() would emit toggled, and merely showing the status would
        // register or unregister the item.
        const QSignalBlocker blocker(m_toggle);
        m_toggle->setChecked(m_status == LoginItem::enabled);
    }
    m_approvalRow->setVisible(m_status == LoginItem::requiresApproval);
    m_error->setText(m_errorText);
    m_error->setVisible(!m_errorText.isEmpty());
}
