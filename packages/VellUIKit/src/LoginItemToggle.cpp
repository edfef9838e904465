#include "LoginItemToggle.h"

#include "LoginItem.h"
#include "SmallText.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

LoginItemToggle::LoginItemToggle(const QString &title, LogFunction onLog, QWidget *parent)
    : QWidget(parent), m_onLog(std::move(onLog)), m_status(LoginItem::status())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_toggle = new QCheckBox(title, this);
    m_toggle->setObjectName(QStringLiteral("loginItemSwitch"));
    layout->addWidget(m_toggle);
    connect(m_toggle, &QCheckBox::toggled, this, &LoginItemToggle::setItemEnabled);

    m_approvalRow = new QWidget(this);
    auto *approval = new QHBoxLayout(m_approvalRow);
    approval->setContentsMargins(0, 0, 0, 0);
    approval->setSpacing(6);
    approval->addWidget(SmallText::caption(QStringLiteral("Turned off in system settings."), m_approvalRow));
    QAbstractButton *open = SmallText::linkButton(QStringLiteral("Open…"), m_approvalRow);
    open->setFont(SmallText::captionFont(open->font()));
    approval->addWidget(open);
    approval->addStretch();
    connect(open, &QAbstractButton::clicked, this, [] { LoginItem::showAutostartFolder(); });
    layout->addWidget(m_approvalRow);

    m_error = SmallText::warning(QString(), this);
    m_error->setObjectName(QStringLiteral("loginItemError"));
    layout->addWidget(m_error);

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshStatus();
    });
    updateRows();
}

void LoginItemToggle::setItemEnabled(bool on)
{
    const auto failure = on ? LoginItem::registerItem() : LoginItem::unregisterItem();
    const QString action = on ? QStringLiteral("register") : QStringLiteral("unregister");
    if (!failure) {
        m_errorText.clear();
        if (m_onLog)
            m_onLog(on ? QStringLiteral("Login item registered.") : QStringLiteral("Login item unregistered."));
    } else {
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
        const QSignalBlocker blocker(m_toggle);
        m_toggle->setChecked(m_status == LoginItem::enabled);
    }
    m_approvalRow->setVisible(m_status == LoginItem::requiresApproval);
    m_error->setText(m_errorText);
    m_error->setVisible(!m_errorText.isEmpty());
}
