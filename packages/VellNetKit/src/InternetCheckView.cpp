/*
 * Shows the state of an InternetChecker as a verdict row, a network table and two collapsible
 * lists of checks, and lets the user start a new check. The constructor builds the fixed frame
 * once and ties the checker's signals to follow, which reads the whole state again each time.
 * follow hands ready-made rows to rebuildNetwork and rebuildDetails, and these replace their
 * widgets only if the rows differ from those last shown. The first check starts when the view is
 * shown, not when it is built.
 */
#include "InternetCheckView.h"

#include "BusySpinner.h"
#include "DisclosureGroup.h"
#include "InternetChecker.h"
#include "NetworkViewParts.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace NetworkViewParts;

// Only a checker built here gets the view as its parent and dies with it; one passed in keeps its
// own owner.
InternetCheckView::InternetCheckView(InternetChecker *checker, QWidget *parent)
    : QWidget(parent)
    // The own checker is built only when none is given: building it reaches the process-wide
    // monitor, which a view showing someone else's checker has no business waking.
    , m_checker(checker ? checker : new InternetChecker(InternetProbe::Configuration(), true, true, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(14);
    // Word-wrapped rows report their height only for a width; never let the view squeeze them.
    column->setSizeConstraint(QLayout::SetMinimumSize);

    QVBoxLayout *internet = nullptr;
    // section fills in both pointers, so it has to run before the verdict row is added to internet
    // and before follow touches m_checkedLine.
    column->addWidget(section(QStringLiteral("Internet"), &internet, &m_checkedLine));
    auto *verdictRow = new QHBoxLayout;
    verdictRow->setSpacing(6);
    m_verdictSymbol = new QLabel(this);
    m_verdictText = textLabel(QString(), this);
    m_verdictText->setWordWrap(true);
    m_spinner = new BusySpinner(this);
    m_checkAgain = new QPushButton(QStringLiteral("Check Again"), this);
    verdictRow->addWidget(m_verdictSymbol, 0, Qt::AlignVCenter);
    verdictRow->addWidget(m_verdictText, 1, Qt::AlignVCenter);
    verdictRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    verdictRow->addWidget(m_checkAgain, 0, Qt::AlignVCenter);
    internet->addLayout(verdictRow);

    // Both boxes are kept as members because follow hides them until there is a result.
    m_networkSection = section(QStringLiteral("Network"), &m_networkContent, nullptr);
    m_detailsSection = section(QStringLiteral("Details"), &m_detailsContent, nullptr);
    column->addWidget(m_networkSection);
    column->addWidget(m_detailsSection);
    // Takes up the spare height, so the sections stay together at the top.
    column->addStretch(1);

    connect(m_checkAgain, &QPushButton::clicked, this, [this] {
        if (m_checker)
            m_checker->run(this);
    });
    // One slot serves all four signals. It reads everything afresh, so the order in which they
    // arrive does not matter.
    for (auto signal : {&InternetChecker::resultChanged, &InternetChecker::isRunningChanged,
                        &InternetChecker::ssidChanged, &InternetChecker::ssidNoteChanged})
        connect(m_checker, signal, this, &InternetCheckView::follow);
    // A checker passed in may already hold a result, and no signal would announce it.
    follow();
}

// Builds a titled box and returns it for the caller to place. content must be a valid pointer and
// receives the layout inside the frame; footer may be null, and then the box has no footer line.
QWidget *InternetCheckView::section(const QString &header, QVBoxLayout **content, QLabel **footer)
{
    auto *box = new QWidget(this);
    // The header becomes part of the object name, as in "section.Network", so renaming a header
    // also changes the name by which the box can be found.
    box->setObjectName(QStringLiteral("section.") + header);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel *title = textLabel(header, box, NetworkTint::secondary);
    title->setFont(headline(caption(font())));
    column->addWidget(title);
    auto *frame = new QFrame(box);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Base);
    *content = new QVBoxLayout(frame);
    (*content)->setContentsMargins(10, 8, 10, 8);
    (*content)->setSpacing(6);
    column->addWidget(frame);
    if (footer) {
        *footer = textLabel(QString(), box, NetworkTint::secondary);
        (*footer)->setFont(caption(font()));
        (*footer)->setObjectName(QStringLiteral("footer"));
        column->addWidget(*footer);
    }
    return box;
}

void InternetCheckView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The children take the new palette after this event; tint them once they have.
    if (event->type() == QEvent::PaletteChange)
        QTimer::singleShot(0, this, [this] { retint(this); });
}

void InternetCheckView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window sized before its first layout pass comes out too short; take the real size.
    if (isWindow())
        adjustSize();
    // One first check; a checker that already holds a result, or is busy finding one, is left be.
    if (m_checker && !m_checker->result() && !m_checker->isRunning())
        m_checker->run(this);
}

// Brings every widget in line with the checker. It can be called at any time and as often as
// needed, since it keeps no state of its own beyond what the rebuild methods remember.
void InternetCheckView::follow()
{
    if (!m_checker)
        return;
    const std::optional<InternetCheckResult> &result = m_checker->result();
    const VerdictLine verdict = verdictLine(result);
    m_verdictText->setText(verdict.text);
    // "Checking…" stays in the plain font; only a real verdict gets the headline.
    m_verdictText->setFont(result ? headline(font()) : font());
    setTint(m_verdictText, verdict.tint);
    // There is no symbol before the first result. Hiding the label keeps it from taking up space
    // in the row.
    m_verdictSymbol->setVisible(!verdict.symbol.isEmpty());
    if (!verdict.symbol.isEmpty())
        setSymbol(m_verdictSymbol, verdict.symbol, verdict.tint, symbolSide(headline(font())));
    m_spinner->setVisible(m_checker->isRunning());
    // InternetChecker::run accepts overlapping runs, so the disabled button is what keeps repeated
    // clicks from stacking them up.
    m_checkAgain->setEnabled(!m_checker->isRunning());
    m_checkedLine->setVisible(result.has_value());
    m_checkedLine->setText(result ? checkedLine(*result) : QString());
    m_networkSection->setVisible(result.has_value());
    m_detailsSection->setVisible(result.has_value());
    // The sections are hidden at this point, so their contents can stay as they are.
    if (!result)
        return;
    rebuildNetwork(networkRows(*result, m_checker->ssid(), m_checker->ssidNote()));
    rebuildDetails(stepRows(*result), interfaceRows(*result));
}

// follow also runs when only the busy state changes. Leaving equal rows alone keeps the existing
// labels, and with them any text the user has selected. The first result gets past the comparison
// because networkRows returns at least the "Using" row.
void InternetCheckView::rebuildNetwork(const QList<Row> &rows)
{
    if (m_shownRows == rows)
        return;
    m_shownRows = rows;
    clearLayout(m_networkContent);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    // The value column takes the spare width, so long values wrap as late as possible.
    grid->setColumnStretch(1, 1);
    QWidget *frame = m_networkContent->parentWidget();
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        QLabel *label = textLabel(row.label, frame);
        label->setObjectName(QStringLiteral("rowLabel"));
        QLabel *value = textLabel(row.value, frame, row.tint);
        value->setObjectName(QStringLiteral("rowValue"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setWordWrap(true);
        if (row.selectable)
            makeSelectable(value);
        grid->addWidget(label, i, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(value, i, 1);
    }
    m_networkContent->addLayout(grid);
}

void InternetCheckView::addCheckRows(QGridLayout *grid, const QList<CheckRow> &checks, QWidget *parent)
{
    // Two grid lines per check (mark and title with the duration, then the detail), all in one
    // grid so a wrapped detail gets its full height.
    int line = grid->rowCount();
    for (const CheckRow &check : checks) {
        auto *first = new QHBoxLayout;
        first->setSpacing(5);
        const NetworkTint tint = check.ok ? NetworkTint::green : NetworkTint::red;
        first->addWidget(symbolLabel(QString::fromLatin1(check.ok ? "checkmark.circle.fill" : "xmark.circle.fill"),
                                     tint, symbolSide(font()), parent),
                         0, Qt::AlignVCenter);
        QLabel *title = textLabel(check.title, parent, tint);
        title->setObjectName(QStringLiteral("checkTitle"));
        first->addWidget(title, 1, Qt::AlignVCenter);
        grid->addLayout(first, line, 0);
        // Without a measured time the cell stays empty, which differs from a measured "0 ms".
        if (check.milliseconds) {
            QLabel *ms = textLabel(durationText(check.milliseconds), parent, NetworkTint::secondary);
            ms->setObjectName(QStringLiteral("checkMs"));
            ms->setFont(monospaced(caption(font())));
            grid->addWidget(ms, line, 1, Qt::AlignRight | Qt::AlignVCenter);
        }
        QLabel *detail = textLabel(check.detail, parent, NetworkTint::secondary);
        detail->setObjectName(QStringLiteral("checkDetail"));
        detail->setFont(caption(font()));
        // Unwrapped: nested sections under-measure a wrapped line, and a detail is one line.
        makeSelectable(detail);
        // Spans both columns, so a long detail does not have to fit beside the duration column.
        grid->addWidget(detail, line + 1, 0, 1, 2);
        // No widget sits on this third line; its minimum height makes the gap to the next check.
        grid->setRowMinimumHeight(line + 2, 6);
        line += 3;
    }
}

// Rebuilds both groups if either list has changed. m_shownChecks is an optional, so "nothing shown
// yet" differs from "two empty lists shown" and the first call builds even for empty lists.
void InternetCheckView::rebuildDetails(const QList<CheckRow> &steps, const QList<CheckRow> &interfaces)
{
    if (m_shownChecks && m_shownChecks->first == steps && m_shownChecks->second == interfaces)
        return;
    m_shownChecks = std::make_pair(steps, interfaces);
    clearLayout(m_detailsContent);
    // The groups behind these pointers belong to the content just cleared. m_interfaces stays null
    // when there are no interface rows.
    m_checks = nullptr;
    m_interfaces = nullptr;
    QWidget *frame = m_detailsContent->parentWidget();

    // Builds one group and adds it to the section. The lambda's own captures are needed only
    // during this call, but state is used later by the signal handler, so it must point to
    // something that lives as long as the view.
    const auto group = [&](const QString &title, const QList<CheckRow> &checks, bool expanded, bool *state) {
        auto *g = new DisclosureGroup(title, frame);
        g->setObjectName(title);
        g->trailing()->setText(countLine(checks));
        g->trailing()->setFont(monospaced(font()));
        setTint(g->trailing(), countTint(checks));
        auto *grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(2);
        grid->setColumnStretch(0, 1);
        addCheckRows(grid, checks, g->content());
        g->contentLayout()->addLayout(grid);
        // Set before the signal is connected, so restoring the state does not write it back.
        g->setExpanded(expanded);
        connect(g, &DisclosureGroup::expandedChanged, this, [state](bool on) { *state = on; });
        m_detailsContent->addWidget(g);
        return g;
    };
    // The flag is both the starting state and the place where changes are stored, so a group the
    // user has opened is still open after the next result rebuilds it.
    m_checks = group(QStringLiteral("Checks"), steps, m_showChecks, &m_showChecks);
    // The list is empty when the configuration does not test each interface; the group is then
    // left out rather than shown with "0 of 0 passed".
    if (!interfaces.isEmpty()) {
        m_interfaces =
            group(QStringLiteral("Each interface on its own"), interfaces, m_showInterfaces, &m_showInterfaces);
        QLabel *note =
            textLabel(QStringLiteral("The HTTPS and captive-portal checks forced through one interface at a time."),
                      m_interfaces->content(), NetworkTint::secondary);
        note->setFont(caption(font()));
        note->setWordWrap(true);
        m_interfaces->contentLayout()->addWidget(note);
    }
}
