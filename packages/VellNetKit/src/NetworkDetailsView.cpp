/*
 * Shows the state of a NetworkStatus as a panel with a header, advice, detail rows and two
 * buttons. Changes in the status lead to follow, which takes a fresh Report, updates the fixed
 * widgets in place and hands the variable part to rebuildRows. The grid is rebuilt only when its
 * content differs from what m_shown remembers. Showing the panel starts the status, and Check
 * Again asks it for a new check, whose outcome returns through the same signals.
 */
#include "NetworkDetailsView.h"

#include "BusySpinner.h"
#include "NetworkViewParts.h"

#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace NetworkViewParts;
using Light = NetworkStatus::Light;

namespace {

NetworkTint tintOf(Light light)
{
    switch (light) {
    case Light::ready:
        return NetworkTint::green;
    case Light::busy:
        return NetworkTint::orange;
    case Light::problem:
        break;
    }
    // Doubles as the fallback, so a value outside the enumerators is shown as a problem rather
    // than as ready.
    return NetworkTint::red;
}

} // namespace

// A null status selects the shared one, so the connections below always have a sender. All widgets
// must exist before follow runs at the end, because it writes to them.
NetworkDetailsView::NetworkDetailsView(NetworkStatus *status, QWidget *parent)
    : QWidget(parent)
    , m_status(status ? status : &NetworkStatus::shared())
{
    setMinimumWidth(300);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(9);
    column->setSizeConstraint(QLayout::SetMinimumSize);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_headerSymbol = new QLabel(this);
    m_headerText = textLabel(QString(), this);
    m_headerText->setFont(headline(font()));
    m_headerText->setWordWrap(true);
    m_spinner = new BusySpinner(this);
    header->addWidget(m_headerSymbol, 0, Qt::AlignVCenter);
    header->addWidget(m_headerText, 1, Qt::AlignVCenter);
    header->addWidget(m_spinner, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_advice = textLabel(QString(), this, NetworkTint::secondary);
    m_advice->setObjectName(QStringLiteral("advice"));
    m_advice->setFont(callout(font()));
    m_advice->setWordWrap(true);
    column->addWidget(m_advice);
    column->addWidget(divider(this));

    m_rows = new QGridLayout;
    m_rows->setHorizontalSpacing(12);
    m_rows->setVerticalSpacing(9);
    // Spare width goes to the value column, so long values get the room before they wrap.
    m_rows->setColumnStretch(1, 1);
    column->addLayout(m_rows);
    column->addWidget(divider(this));

    auto *buttons = new QHBoxLayout;
    m_copy = new QPushButton(QStringLiteral("Copy Details"), this);
    m_checkAgain = new QPushButton(QStringLiteral("Check Again"), this);
    m_checkAgain->setDefault(true);
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    buttons->addWidget(m_checkAgain);
    column->addLayout(buttons);

    connect(m_copy, &QPushButton::clicked, this, &NetworkDetailsView::copyDetails);
    connect(m_checkAgain, &QPushButton::clicked, this, [this] {
        if (m_status)
            m_status->checkNow(this);
    });
    // The loop works because these signals share one signature; one with different parameters
    // would need its own connect call. A single check may fire several of them, each running
    // follow again.
    for (auto signal :
         {&NetworkStatus::kindChanged, &NetworkStatus::ssidChanged, &NetworkStatus::interfaceNameChanged,
          &NetworkStatus::localIPChanged, &NetworkStatus::internetChanged, &NetworkStatus::isCheckingChanged})
        connect(m_status, signal, this, &NetworkDetailsView::follow);
    // Signals report only later changes, so the current state has to be filled in once by hand.
    follow();
}

QSize NetworkDetailsView::sizeHint() const
{
    // Wrapped labels make the height depend on the width, so the hint asks for the height at 340.
    // heightForWidth gives -1 when the layout has no such dependency, and the ordinary hint is
    // used then.
    return {340, heightForWidth(340) > 0 ? heightForWidth(340) : QWidget::sizeHint().height()};
}

void NetworkDetailsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The children take the new palette after this event; tint them once they have.
    if (event->type() == QEvent::PaletteChange)
        QTimer::singleShot(0, this, [this] { retint(this); });
}

void NetworkDetailsView::showEvent(QShowEvent *event)
{
    // Runs at each show event, not just the first, so start is called again when a hidden panel
    // reappears.
    QWidget::showEvent(event);
    if (m_status)
        m_status->start();
}

void NetworkDetailsView::copyDetails()
{
    if (!m_status)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The report is taken at the moment of the click, so the text reflects the status then, even
    // if the panel changes while the button still says Copied.
    clipboard->setText(detailsText(Report::of(*m_status)));
    setCopied(true);
    // Passing this as context cancels the reset if the panel is destroyed within the 1.5 seconds.
    QTimer::singleShot(1500, this, [this] { setCopied(false); });
}

void NetworkDetailsView::setCopied(bool copied)
{
    m_copied = copied;
    m_copy->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy Details"));
}

void NetworkDetailsView::follow()
{
    if (!m_status)
        return;
    // One report feeds the header, advice and rows, so they agree with each other within an
    // update.
    const Report report = Report::of(*m_status);
    const NetworkTint tint = tintOf(report.light);
    setSymbol(m_headerSymbol, headerSymbol(report.light), tint, symbolSide(m_headerText->font()));
    m_headerText->setText(report.statusText);
    setTint(m_headerText, tint);
    m_spinner->setVisible(m_status->isChecking());
    const QString adviceText = advice(report.kind, report.light, report.internet);
    m_advice->setText(adviceText);
    // Hiding the empty label also removes its spacing from the column.
    m_advice->setVisible(!adviceText.isEmpty());
    // Disabled while a check runs, so clicks cannot pile up, and while offline.
    m_checkAgain->setEnabled(!m_status->isChecking() && report.kind != PrimaryNetworkKind::unavailable);
    rebuildRows(rows(report), stepRows(report));
}

void NetworkDetailsView::rebuildRows(const QList<Row> &rows, const QList<StepRow> &steps)
{
    // Besides saving work, this keeps the labels alive when nothing changed: a rebuild would drop
    // text the user has selected in a value. On the first call m_shown is empty, so the grid gets
    // built.
    if (m_shown && m_shown->first == rows && m_shown->second == steps)
        return;
    m_shown = std::make_pair(rows, steps);
    clearLayout(m_rows);
    // Rows and steps share this counter, which keeps them from landing in the same grid cell.
    int line = 0;
    for (const Row &row : rows) {
        QLabel *label = textLabel(row.label, this, NetworkTint::secondary);
        label->setObjectName(QStringLiteral("rowLabel"));
        QLabel *value = textLabel(row.value, this);
        value->setObjectName(QStringLiteral("rowValue"));
        if (row.monospaced)
            value->setFont(monospaced(font()));
        value->setWordWrap(true);
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        makeSelectable(value);
        m_rows->addWidget(label, line, 0, Qt::AlignLeft | Qt::AlignTop);
        m_rows->addWidget(value, line, 1);
        ++line;
    }
    // Without steps the grid ends after the rows, with no trailing divider.
    if (steps.isEmpty())
        return;
    m_rows->addWidget(divider(this), line++, 0, 1, 2);
    for (const StepRow &step : steps) {
        const NetworkTint tint = step.ok ? NetworkTint::green : NetworkTint::red;
        // Symbol and name share column 0 through a nested layout, so clearLayout meets layouts as
        // well as widgets in m_rows.
        auto *mark = new QHBoxLayout;
        mark->setSpacing(5);
        mark->addWidget(symbolLabel(QString::fromLatin1(step.ok ? "checkmark.circle.fill" : "xmark.circle.fill"), tint,
                                    symbolSide(font()), this));
        QLabel *name = textLabel(step.name, this, tint);
        name->setObjectName(QStringLiteral("stepName"));
        mark->addWidget(name);
        // The stretch takes up spare width, keeping the name next to its symbol.
        mark->addStretch(1);
        QLabel *detail = textLabel(step.detail, this, NetworkTint::secondary);
        detail->setObjectName(QStringLiteral("stepDetail"));
        detail->setFont(caption(font()));
        detail->setWordWrap(true);
        detail->setAlignment(Qt::AlignRight | Qt::AlignTop);
        makeSelectable(detail);
        m_rows->addLayout(mark, line, 0, Qt::AlignTop);
        m_rows->addWidget(detail, line, 1);
        ++line;
    }
}
