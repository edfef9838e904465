/*
 * Offers a checkbox for opening at login, with one row of text below it. A click goes through
 * setItemEnabled() to LoginItem, then refreshStatus() reads the status back and updateRows() shows
 * it. The checkbox therefore follows the reported status, not the click.
 */
#include "LoginItemRows.h"

#include "Log.h"
#include "LogText.h"
#include "LoginItem.h"
#include "LoginItemToggle.h"
#include "SmallText.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
const QString approvalText = QStringLiteral("Needs your OK in system settings ▸ Login Items.");
const QString explanationText =
    QStringLiteral("After a restart it opens on its own; pair with Uploading on so uploads resume by themselves.");
} // namespace

LoginItemRows::LoginItemRows(QWidget *parent) : QWidget(parent), m_status(LoginItem::status())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_toggle = new QCheckBox(QStringLiteral("Open at Login"), this);
    m_toggle->setObjectName(QStringLiteral("openAtLogin"));
    layout->addWidget(m_toggle);
    connect(m_toggle, &QCheckBox::toggled, this, &LoginItemRows::setItemEnabled);

    m_approvalRow = LoginItemToggle::approvalRow(approvalText, this);
    layout->addWidget(m_approvalRow);

    m_errorLabel = SmallText::warning(QString(), this);
    m_errorLabel->setObjectName(QStringLiteral("openAtLoginError"));
    layout->addWidget(m_errorLabel);
    m_explanation = SmallText::caption(explanationText, this);
    layout->addWidget(m_explanation);

    LoginItemToggle::whenActivated(this, [this] { refreshStatus(); });
    updateRows();
}

bool LoginItemRows::isOn() const
{
    return m_status == LoginItem::enabled;
}

// Follows the same precedence as updateRows(): a pending approval hides an error, and an error
// hides the explanation.
QString LoginItemRows::detailText() const
{
    if (m_status == LoginItem::requiresApproval)
        return approvalText;
    return m_error.isEmpty() ? explanationText : m_error;
}

void LoginItemRows::setItemEnabled(bool on)
{
    const auto failure = on ? LoginItem::registerItem() : LoginItem::unregisterItem();
    if (!failure) {
        m_error.clear();
        Log::shared().info(QStringLiteral("app"),
                           QStringLiteral("open at login ") + (on ? QStringLiteral("on") : QStringLiteral("off")));
    } else {
        m_error = QStringLiteral("Couldn't change it: ") + failure->localizedDescription();
        Log::shared().error(QStringLiteral("app"),
                            QStringLiteral("open at login ") +
                                (on ? QStringLiteral("register") : QStringLiteral("unregister")) +
                                QStringLiteral(" failed: ") + escapeLogText(failure->localizedDescription()));
    }
    // Runs after a failure too, so the checkbox returns to the status that really holds.
    refreshStatus();
}

void LoginItemRows::refreshStatus()
{
    m_status = LoginItem::status();
    updateRows();
}

void LoginItemRows::updateRows()
{
    {
        // Without the blocker, setChecked() would emit toggled and call setItemEnabled() again. If
        // registering led to requiresApproval, isOn() is false, and unchecking the box would
        // unregister the item at once.
        const QSignalBlocker blocker(m_toggle);
        m_toggle->setChecked(isOn());
    }
    // Exactly one of the three rows below the checkbox is meant to show, so their conditions must
    // stay mutually exclusive.
    const bool approval = m_status == LoginItem::requiresApproval;
    m_approvalRow->setVisible(approval);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!approval && !m_error.isEmpty());
    m_explanation->setVisible(!approval && m_error.isEmpty());
}
