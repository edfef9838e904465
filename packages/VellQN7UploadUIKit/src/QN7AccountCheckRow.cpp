/*
 * Shows the outcome of an account check as a symbol, a line of text and a small button that starts
 * the check again. The check's two signals, a change of motion setting and a palette change all
 * lead to one refresh, which rebuilds the whole row from the current state and keeps nothing from
 * the previous one. The button's icon is drawn separately, because the spinner timer and the hover
 * state change it between refreshes. Without a check object the row stays in its checking look.
 */
#include "QN7AccountCheckRow.h"

#include "AccessibleViews.h"
#include "BusySpinner.h"
#include "QN7AccountCheck.h"
#include "NamedSymbol.h"
#include "ReduceMotion.h"
#include "SymbolInk.h"
#include "SystemColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>

namespace {
QColor secondary(const QPalette &p)
{
    return SystemColors::secondary(p);
}
} // namespace

QString QN7AccountCheckRow::stateWord(QN7AccountCheck::State::Kind kind)
{
    using Kind = QN7AccountCheck::State::Kind;
    switch (kind) {
    case Kind::checking:
        return QStringLiteral("Checking…");
    case Kind::valid:
        return QStringLiteral("Valid");
    case Kind::invalid:
        return QStringLiteral("Not recognised");
    case Kind::noServer:
        return QStringLiteral("No server set");
    case Kind::unreachable:
        // Leaves the switch for the shared return below, which also gives a value outside the enum
        // a word.
        break;
    }
    return QStringLiteral("Can't reach server");
}

QN7AccountCheckRow::QN7AccountCheckRow(QN7AccountCheck *check, QWidget *parent)
    : QWidget(parent)
    , m_check(check)
    , m_symbol(new QLabel(this))
    , m_text(new QLabel(this))
    , m_button(new QToolButton(this))
    , m_spin(new QTimer(this))
{
    AccessibleViews::install();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_symbol->setFixedSize(16, 16);
    m_text->setTextFormat(Qt::RichText); // the event name is escaped before it goes in
    m_text->setWordWrap(false);
    m_button->setAutoRaise(true);
    m_button->setFixedSize(16, 16);
    m_button->setIconSize(QSize(14, 14));
    m_button->setToolTip(QStringLiteral("Check the account and location with the server again"));
    m_button->setAccessibleName(QStringLiteral("Check account again"));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    // Enter and leave events of the button arrive in eventFilter, which recolours its icon without
    // a button subclass.
    m_button->installEventFilter(this);
    row->addWidget(m_symbol);
    row->addWidget(m_text, 1);
    row->addWidget(m_button);
    m_spin->setInterval(80);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // The step wraps to 0 after the last arc frame and is kept when the timer stops, so the
        // next spin goes on from there.
        m_spinStep = (m_spinStep + 1) % BusySpinner::arcSteps;
        updateButton();
    });
    // The arc stands still while the desktop asks for reduced motion.
    connect(&ReduceMotion::shared(), &ReduceMotion::changed, this, &QN7AccountCheckRow::refresh);
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (m_check)
            m_check->recheck();
    });
    if (m_check) {
        connect(m_check, &QN7AccountCheck::stateChanged, this, &QN7AccountCheckRow::refresh);
        connect(m_check, &QN7AccountCheck::isCheckingChanged, this, &QN7AccountCheckRow::refresh);
    }
    // The signals report later changes only; this call fills the row for the state the check is in
    // now.
    refresh();
}

QString QN7AccountCheckRow::text() const
{
    // The label holds markup, so it is converted back: an event shown from "A &amp; B" reads "A &
    // B" here.
    return m_text->text().isEmpty() ? QString() : QTextDocumentFragment::fromHtml(m_text->text()).toPlainText();
}

QString QN7AccountCheckRow::symbolName() const
{
    return m_symbolName;
}

bool QN7AccountCheckRow::showsSpinner() const
{
    // True also while reduced motion holds the arc still, since the busy state and the timer are
    // separate.
    return m_busy;
}

void QN7AccountCheckRow::refresh()
{
    using Kind = QN7AccountCheck::State::Kind;
    const QN7AccountCheck::State state = m_check ? m_check->state() : QN7AccountCheck::State::checking();
    // Active colours, also while the row sits on a disabled (hidden) page.
    QPalette pal = palette();
    // Colours read from this copy without naming a group now come from the active group.
    pal.setCurrentColorGroup(QPalette::Active);
    QString html;
    QColor textColor = secondary(pal);
    QColor symbolColor;
    bool selectable = false;
    switch (state.kind()) {
    case Kind::checking:
        m_symbolName.clear();
        html = QStringLiteral("Checking account…");
        break;
    case Kind::valid:
        m_symbolName = QStringLiteral("checkmark.circle.fill");
        symbolColor = SystemColors::green(pal);
        if (state.text().isEmpty()) {
            html = QStringLiteral("Account OK");
        } else {
            // The event's name is the server's text: escaped, so it shows literally.
            html = QStringLiteral("Event: <b>%1</b>").arg(state.text().toHtmlEscaped());
            // Only an event name can be selected with the mouse; the fixed texts and the error
            // texts cannot.
            selectable = true;
        }
        break;
    case Kind::invalid:
        m_symbolName = QStringLiteral("exclamationmark.triangle.fill");
        symbolColor = SystemColors::red(pal);
        textColor = SystemColors::red(pal);
        html = QStringLiteral("Not recognised — check account / location");
        break;
    case Kind::noServer:
        m_symbolName = QStringLiteral("exclamationmark.triangle.fill");
        symbolColor = SystemColors::orange(pal);
        // The label reads rich text, so the state's own wording is escaped here as well.
        html = state.text().toHtmlEscaped();
        break;
    case Kind::unreachable:
        m_symbolName = QStringLiteral("wifi.exclamationmark");
        symbolColor = secondary(pal);
        html = QStringLiteral("Can't reach server — will retry");
        break;
    }
    // The symbol says the state in a word; the row and its button carry the whole text, so a
    // screen reader on the re-check button hears what the server said.
    const QString plain = QTextDocumentFragment::fromHtml(html).toPlainText();
    // The accessible texts are set on each refresh, before the visible ones, from the same state
    // and html.
    m_symbol->setAccessibleName(stateWord(state.kind()));
    setAccessibleName(QStringLiteral("Account check"));
    setAccessibleDescription(plain);
    m_button->setAccessibleDescription(plain);
    if (m_symbolName.isEmpty())
        m_symbol->clear();
    else
        // The symbol says the state: it stands out from the window by 3:1, as the lights do.
        m_symbol->setPixmap(NamedSymbol::pixmap(
            m_symbolName, 16,
            SymbolInk::standingOut(m_symbolName, 16, devicePixelRatioF(), symbolColor, pal.color(QPalette::Window)),
            devicePixelRatioF()));
    m_text->setText(html);
    m_text->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    QPalette tp = m_text->palette();
    // Secondary text is held to a contrast of 3.0 against the window and other text, such as the
    // red of an unrecognised account, to 4.5. The palette is set on the label: set on the row, it
    // would raise the palette change that calls refresh again.
    tp.setColor(QPalette::WindowText,
                SystemColors::legible(textColor, pal.color(QPalette::Window), textColor == secondary(pal) ? 3.0 : 4.5));
    m_text->setPalette(tp);
    // A running check counts as busy even if the state still holds an earlier result, so the
    // button can spin beside the last text.
    m_busy = (m_check && m_check->isChecking()) || state.kind() == Kind::checking;
    // The timer is started only when idle; starting it again on each refresh would restart its 80
    // ms interval and hold the arc back.
    if (m_busy && BusySpinner::turns() && !m_spin->isActive())
        m_spin->start();
    else if (!m_busy || !BusySpinner::turns())
        m_spin->stop();
    // Depends on a running check and not on m_busy: in the checking state with no check running,
    // the button can still start one.
    m_button->setEnabled(!(m_check && m_check->isChecking()));
    updateButton();
}

void QN7AccountCheckRow::updateButton()
{
    QPalette pal = palette();
    pal.setCurrentColorGroup(QPalette::Active);
    if (m_busy) {
        // The arc replaces the arrow at the same place, and hovering does not colour it.
        m_button->setIcon(QIcon(BusySpinner::arcFrame(m_spinStep, secondary(pal), devicePixelRatioF())));
        return;
    }
    const QColor c = m_hovering ? pal.color(QPalette::Highlight) : secondary(pal);
    m_button->setIcon(QIcon(NamedSymbol::pixmap(QStringLiteral("arrow.clockwise"), 14, c, devicePixelRatioF())));
}

bool QN7AccountCheckRow::eventFilter(QObject *watched, QEvent *event)
{
    // Only the icon follows the pointer; the event is passed on, so the button keeps its own
    // handling.
    if (watched == m_button && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        m_hovering = event->type() == QEvent::Enter;
        updateButton();
    }
    return QWidget::eventFilter(watched, event);
}

void QN7AccountCheckRow::changeEvent(QEvent *event)
{
    // The symbol, the icon and the label's colour are computed from the palette once, so a new
    // palette means computing them again.
    if (event->type() == QEvent::PaletteChange)
        refresh();
    QWidget::changeEvent(event);
}
