/*
 * Builds a panel that shows the login entry's status and lets a person register or unregister it.
 * Whether a button, the poll timer, the activation callback or showing the panel sets it off, the
 * path leads to refreshStatus, which reads the status into m_status, and on to updateRows, which
 * copies the members into the widgets. The outcome of the last operation is kept in m_lastAction
 * or m_lastError until the next one. The status can change outside the panel, so it is polled
 * while the panel is shown.
 */
#include "LoginItemPanel.h"

#include "LoginItem.h"
#include "LoginItemToggle.h"
#include "NamedSymbol.h"
#include "SmallText.h"
#include "SystemColors.h"
#include "TextStyle.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The coloured dot before the status name.
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget *parent) : QWidget(parent) { setFixedSize(9, 9); }
    void setStatus(int status)
    {
        m_status = status;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor colour;
        switch (m_status) {
        case LoginItem::enabled:
            colour = SystemColors::green(palette());
            break;
        case LoginItem::requiresApproval:
            colour = SmallText::warningColor();
            break;
        case LoginItem::notFound:
            colour = SystemColors::red(palette());
            break;
        // Not registered and unknown values share the placeholder colour.
        default:
            colour = palette().color(QPalette::PlaceholderText);
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(rect()));
    }

private:
    int m_status = 0;
};

// A symbol before a wrapping text, both in the warning colour.
QWidget *symbolRow(const QString &symbol, QLabel *text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new QLabel(row);
    // The symbol is as high as one line of the text and aligned to the top, so it stays beside the
    // first line when the text wraps.
    const int side = QFontMetrics(text->font()).height();
    icon->setPixmap(NamedSymbol::pixmap(symbol, side, SmallText::warningColor(), row->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon, 0, Qt::AlignTop);
    // The row takes over the label, so hiding the row hides symbol and text together, as
    // updateRows does with the error.
    text->setParent(row);
    layout->addWidget(text, 1);
    return row;
}

QFont monospaced(const QFont &base, bool caption)
{
    const QFont sized = caption ? textStyleFont(TextStyle::caption, base, base.weight()) : base;
    // The family comes from the system's fixed font and only the size from base. pixelSize() is -1
    // for a font sized in points, which decides the unit to copy.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (sized.pixelSize() > 0)
        font.setPixelSize(sized.pixelSize());
    else
        font.setPointSizeF(sized.pointSizeF());
    return font;
}

} // namespace

LoginItemPanel::LoginItemPanel(LogFunction onLog, QWidget *parent)
    : QWidget(parent)
    , m_onLog(std::move(onLog))
    , m_status(LoginItem::status())
{
    setMinimumWidth(460);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Launch at Login"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title);
    QLabel *entryPath = SmallText::caption(LoginItem::entryPath(), this);
    entryPath->setObjectName(QStringLiteral("entryPath"));
    SmallText::makeSelectable(entryPath);
    header->addWidget(entryPath);
    layout->addLayout(header);

    auto *box = new QGroupBox(this);
    auto *boxLayout = new QVBoxLayout(box);
    auto *form = new QFormLayout;
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_dot = new StatusDot(box);
    statusRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_statusName = new QLabel(box);
    m_statusName->setObjectName(QStringLiteral("statusName"));
    m_statusName->setTextFormat(Qt::PlainText);
    m_statusName->setFont(monospaced(font(), false));
    SmallText::makeSelectable(m_statusName);
    statusRow->addWidget(m_statusName);
    statusRow->addStretch();
    form->addRow(QStringLiteral("Status"), statusRow);
    boxLayout->addLayout(form);
    m_explanation = SmallText::caption(QString(), box);
    m_explanation->setObjectName(QStringLiteral("explanation"));
    m_explanation->setContentsMargins(0, 4, 0, 0);
    boxLayout->addWidget(m_explanation);
    layout->addWidget(box);

    auto *buttons = new QHBoxLayout;
    m_register = new QPushButton(QStringLiteral("Register"), this);
    m_unregister = new QPushButton(QStringLiteral("Unregister"), this);
    auto *refresh = new QPushButton(QStringLiteral("Refresh"), this);
    buttons->addWidget(m_register);
    buttons->addWidget(m_unregister);
    buttons->addWidget(refresh);
    buttons->addStretch();
    layout->addLayout(buttons);
    // The word passed here appears in the messages that perform builds, so it has to match the
    // operation beside it.
    connect(m_register, &QPushButton::clicked, this,
            [this] { perform(QStringLiteral("register"), &LoginItem::registerItem); });
    connect(m_unregister, &QPushButton::clicked, this,
            [this] { perform(QStringLiteral("unregister"), &LoginItem::unregisterItem); });
    connect(refresh, &QPushButton::clicked, this, &LoginItemPanel::refreshStatus);

    auto *showFolder = new QPushButton(QStringLiteral("Show Autostart Folder…"), this);
    connect(showFolder, &QPushButton::clicked, this, [] { LoginItem::showAutostartFolder(); });
    layout->addWidget(showFolder, 0, Qt::AlignLeft);

    m_lastActionLabel = SmallText::caption(QString(), this);
    m_lastActionLabel->setObjectName(QStringLiteral("lastAction"));
    layout->addWidget(m_lastActionLabel);
    m_errorLabel = SmallText::warning(QString(), this);
    m_errorLabel->setObjectName(QStringLiteral("lastError"));
    m_errorRow = symbolRow(QStringLiteral("exclamationmark.triangle.fill"), m_errorLabel, this);
    layout->addWidget(m_errorRow);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *running = new QVBoxLayout;
    running->setSpacing(4);
    QLabel *runningTitle = SmallText::caption(QStringLiteral("Running from"), this);
    QFont bold = runningTitle->font();
    bold.setBold(true);
    runningTitle->setFont(bold);
    runningTitle->setForegroundRole(QPalette::WindowText);
    running->addWidget(runningTitle);
    QLabel *program = SmallText::caption(LoginItem::programPath(), this);
    program->setObjectName(QStringLiteral("programPath"));
    program->setForegroundRole(QPalette::WindowText);
    program->setFont(monospaced(font(), true));
    SmallText::makeSelectable(program);
    running->addWidget(program);
    // Checked once, while the panel is built; refreshStatus does not revisit the hint.
    if (!LoginItem::isInstalled()) {
        QLabel *hint =
            SmallText::warning(QStringLiteral("Not installed — the login entry points at this build, which may "
                                              "move. Install the package and test there."),
                               this);
        hint->setObjectName(QStringLiteral("notInstalledHint"));
        running->addWidget(symbolRow(QStringLiteral("info.circle"), hint, this));
    }
    layout->addLayout(running);
    layout->addStretch();

    m_poll.setInterval(pollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &LoginItemPanel::refreshStatus);
    LoginItemToggle::whenActivated(this, [this] { refreshStatus(); });
    // Must come after the widgets are built, because it dereferences them. It also hides the still
    // empty action and error rows before the panel is first shown.
    updateRows();
}

QString LoginItemPanel::statusName() const
{
    return m_statusName->text();
}

QString LoginItemPanel::explanationText() const
{
    // isHidden() tells whether the label itself was hidden, so the text is also right while the
    // panel is not on screen, when isVisible() would be false.
    return m_explanation->isHidden() ? QString() : m_explanation->text();
}

// Sets one of m_lastAction and m_lastError and clears the other, so an old error never stands
// beside a new success. A successful "register" gives "register() returned without throwing."; a
// failed one gives "register() failed: " and the reason.
void LoginItemPanel::perform(const QString &name, const Operation &operation)
{
    const auto failure = operation();
    if (!failure) {
        m_lastError.clear();
        m_lastAction = name + QStringLiteral("() returned without throwing.");
        // The log callback is optional, so it is tested before each call.
        if (m_onLog)
            m_onLog(QStringLiteral("Login item ") + name + QStringLiteral(" succeeded."));
    } else {
        m_lastError = name + QStringLiteral("() failed: ") + failure->localizedDescription();
        m_lastAction.clear();
        // The panel shows the localized description, while the log gets the debug description.
        if (m_onLog)
            m_onLog(QStringLiteral("Login item ") + name + QStringLiteral(" failed: ") + failure->debugDescription());
    }
    // Runs after a failure too, so the rows show the status as it is now and not as the operation
    // was meant to leave it.
    refreshStatus();
}

void LoginItemPanel::refreshStatus()
{
    m_status = LoginItem::status();
    updateRows();
}

void LoginItemPanel::showEvent(QShowEvent *event)
{
    // Refreshed at once, because the timer's first tick comes only after a full interval.
    refreshStatus();
    m_poll.start();
    QWidget::showEvent(event);
}

void LoginItemPanel::hideEvent(QHideEvent *event)
{
    // Stops the status queries of the timer while nobody can see the result; showEvent starts them
    // again.
    m_poll.stop();
    QWidget::hideEvent(event);
}

void LoginItemPanel::updateRows()
{
    // The cast holds because the constructor stores a StatusDot in m_dot; put no other widget
    // there.
    static_cast<StatusDot *>(m_dot)->setStatus(m_status);
    m_statusName->setText(LoginItem::name(m_status));
    const std::optional<QString> explanation = LoginItem::explanation(m_status);
    m_explanation->setText(explanation.value_or(QString()));
    m_explanation->setVisible(explanation.has_value());
    // Register is off only when enabled and Unregister only when not registered, so
    // requiresApproval, notFound and unknown values leave both buttons on.
    m_register->setEnabled(m_status != LoginItem::enabled);
    m_unregister->setEnabled(m_status != LoginItem::notRegistered);
    m_lastActionLabel->setText(m_lastAction);
    m_lastActionLabel->setVisible(!m_lastAction.isEmpty());
    m_errorLabel->setText(m_lastError);
    m_errorRow->setVisible(!m_lastError.isEmpty());
}
