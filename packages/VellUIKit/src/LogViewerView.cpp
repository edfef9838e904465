/*
 * Shows a log file with level chips, a text filter and buttons to copy, reveal and delete. Data
 * moves in two background steps: reload reads the file and applyRead stores the raw lines, then
 * refilter picks the matching ones and applyFilter gives them to the text view. Each step takes a
 * generation number on the main thread, and a result whose number is no longer the newest is
 * dropped, so slow work can't overwrite newer work. updateUi derives the state of the controls
 * from the members and has to follow a change to them.
 */
#include "LogViewerView.h"

#include "Appearance.h"
#include "FileManagerReveal.h"
#include "LevelChip.h"
#include "Log.h"
#include "LogFileReader.h"
#include "LogTextView.h"
#include "NamedSymbol.h"
#include "WorkerPools.h"
#include "RotatingFileLogSink.h"
#include "RoundedPanel.h"
#include "ScaledFont.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QFutureWatcher>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <type_traits>

namespace {

constexpr int searchPauseMs = 200;
constexpr int copiedFeedbackMs = 1200;

// A small turning arc: the busy sign of "Reading log…".
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(14, 14);
        // One step is 30 degrees every 80 ms, so a full turn takes 12 steps, or 960 ms.
        m_timer.setInterval(80);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the widget is shown, so a hidden busy sign causes no wake-ups.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::PlaceholderText), 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The negated start makes the arc turn clockwise: at m_angle 30 it starts at -480 and
        // spans 4320, which is 270 degrees. The inset of 2 pixels keeps the wide pen inside the
        // widget.
        p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// Runs work on the pool for work a person waits for and hands its result to apply on the main
// thread, always through the event loop (never inside the caller), and only while owner still
// exists. The watcher is the owner's child, so the future is kept until its result is taken.
template <typename Work, typename Apply> void runInBackground(QObject *owner, Work work, Apply apply)
{
    using Result = std::invoke_result_t<Work &>;
    QPointer<QObject> guard(owner);
    auto *watcher = new QFutureWatcher<Result>(owner);
    // Connected before setFuture below, so that a very quick job cannot finish unheard. Work has
    // to return a value, because apply is given result().
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                     [guard, watcher, apply = std::move(apply)]() mutable {
                         // deleteLater only queues the deletion, so the watcher is still there
                         // when result() is called below.
                         watcher->deleteLater();
                         if (guard)
                             apply(watcher->result());
                     });
    watcher->setFuture(QtConcurrent::run(WorkerPools::pool(WorkerPools::Pool::userInitiated), std::move(work)));
}

// The button gets no icon here; applyStyle draws it, because its colour depends on the style.
QToolButton *symbolButton(const QString &objectName, const QString &toolTip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setToolTip(toolTip);
    b->setAutoRaise(true);
    b->setIconSize(QSize(16, 16));
    return b;
}

QLabel *secondaryLabel(const QString &text, qreal scale, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(scaledFont(l->font(), scale));
    // A palette role rather than a fixed colour, so the label follows the palette that applyStyle
    // sets.
    l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

} // namespace

LogViewerView::LogViewerView(const QString &overridePath, QWidget *parent)
    : QWidget(parent)
    , m_overridePath(overridePath)
{
    // buildUi must run first, since applyStyle and updateUi dereference the widgets it creates. No
    // file is read until showEvent.
    buildUi();
    applyStyle();
    updateUi();
}

LogViewerView::~LogViewerView() = default;

// Done accepts the dialog, which hides it without deleting it, so its lifetime stays with the
// parent or the caller.
QDialog *LogViewerView::makeDialog(const QString &overridePath, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Logs"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new LogViewerView(overridePath, dialog);
    layout->addWidget(view);
    connect(view, &LogViewerView::doneRequested, dialog, &QDialog::accept);
    dialog->resize(720, 520);
    return dialog;
}

void LogViewerView::buildUi()
{
    setObjectName(QStringLiteral("logViewer"));
    setAutoFillBackground(true);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(12, 12, 12, 12);
    headerLayout->setSpacing(8);
    root->addWidget(header);

    // Top row.
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Log"), header);
    title->setFont(scaledFont(title->font(), 1.0, true));
    top->addWidget(title);
    top->addStretch(1);
    m_copy = symbolButton(QStringLiteral("copyButton"), QStringLiteral("Copy all filtered lines"), header);
    m_share = symbolButton(QStringLiteral("shareButton"), QStringLiteral("Show log files in File Manager"), header);
    m_reload = symbolButton(QStringLiteral("reloadButton"), QStringLiteral("Reload from disk"), header);
    m_delete = symbolButton(QStringLiteral("deleteButton"), QStringLiteral("Delete this app's log files"), header);
    m_done = new QPushButton(QStringLiteral("Done"), header);
    m_done->setObjectName(QStringLiteral("doneButton"));
    // Inside a dialog, Enter in the filter field presses the default button, so it closes the
    // viewer.
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    for (QWidget *w :
         {static_cast<QWidget *>(m_copy), static_cast<QWidget *>(m_share), static_cast<QWidget *>(m_reload),
          static_cast<QWidget *>(m_delete), static_cast<QWidget *>(m_done)})
        top->addWidget(w);
    headerLayout->addLayout(top);
    connect(m_copy, &QToolButton::clicked, this, &LogViewerView::copyFilteredLines);
    connect(m_share, &QToolButton::clicked, this, &LogViewerView::share);
    connect(m_reload, &QToolButton::clicked, this, &LogViewerView::reload);
    connect(m_delete, &QToolButton::clicked, this, &LogViewerView::confirmDelete);
    connect(m_done, &QPushButton::clicked, this, &LogViewerView::doneRequested);

    // Search row.
    // The quaternary fill in a rounded rectangle.
    auto *searchRow = new RoundedPanel({QPalette::WindowText, 0.06, std::nullopt, 8}, header);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(12, 8, 12, 8);
    searchLayout->setSpacing(8);
    auto *glass = new QLabel(searchRow);
    // applyStyle looks this label up by its object name to set the pixmap, so the two strings must
    // stay equal. The same holds for emptySymbol below.
    glass->setObjectName(QStringLiteral("searchSymbol"));
    glass->setFixedSize(14, 14);
    searchLayout->addWidget(glass);
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("Filter"));
    m_search->setFrame(false);
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchLayout->addWidget(m_search, 1);
    m_clearSearch = new QToolButton(searchRow);
    m_clearSearch->setObjectName(QStringLiteral("clearSearchButton"));
    m_clearSearch->setAutoRaise(true);
    m_clearSearch->setIconSize(QSize(14, 14));
    m_clearSearch->setVisible(false);
    searchLayout->addWidget(m_clearSearch);
    headerLayout->addWidget(searchRow);
    // With a pause of 200 ms, keys typed at 0, 100 and 250 ms lead to one filter run at 450 ms.
    m_searchWait = new QTimer(this);
    m_searchWait->setObjectName(QStringLiteral("searchPause"));
    m_searchWait->setSingleShot(true);
    m_searchWait->setInterval(searchPauseMs);
    connect(m_searchWait, &QTimer::timeout, this, &LogViewerView::refilter);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clearSearch->setVisible(!text.isEmpty());
        m_searchWait->start(); // restarted by every change: refilter once the text is still
    });
    // clear() emits textChanged, which hides this button and starts the pause, so nothing more has
    // to be connected.
    connect(m_clearSearch, &QToolButton::clicked, m_search, &QLineEdit::clear);

    // Show row. The chip colours are fixed; the style's line colours do not apply to them.
    auto *show = new QHBoxLayout;
    show->setSpacing(8);
    show->addWidget(secondaryLabel(QStringLiteral("Show:"), 0.85, header));
    m_errors = new LevelChip(QStringLiteral("Errors"), LogViewerStyle::systemRed(), header);
    m_errors->setObjectName(QStringLiteral("errorsChip"));
    m_info = new LevelChip(QStringLiteral("Info"), LogViewerStyle::systemBlue(), header);
    m_info->setObjectName(QStringLiteral("infoChip"));
    m_debug = new LevelChip(QStringLiteral("Debug"), LogViewerStyle::systemGray(), header);
    m_debug->setObjectName(QStringLiteral("debugChip"));
    // A chip refilters at once, without the pause that typing gets.
    for (LevelChip *chip : {m_errors, m_info, m_debug}) {
        show->addWidget(chip);
        connect(chip, &LevelChip::toggled, this, &LogViewerView::refilter);
    }
    show->addStretch(1);
    m_count = secondaryLabel(QString(), 0.85, header);
    m_count->setObjectName(QStringLiteral("countLabel"));
    show->addWidget(m_count);
    headerLayout->addLayout(show);

    // Tail notice.
    m_tailRow = new QWidget(header);
    auto *tail = new QHBoxLayout(m_tailRow);
    tail->setContentsMargins(0, 0, 0, 0);
    tail->setSpacing(8);
    m_tailText = secondaryLabel(QString(), 0.85, m_tailRow);
    m_tailText->setObjectName(QStringLiteral("tailLabel"));
    tail->addWidget(m_tailText);
    m_loadWhole = new QPushButton(QStringLiteral("Load whole log"), m_tailRow);
    m_loadWhole->setObjectName(QStringLiteral("loadWholeButton"));
    m_loadWhole->setFont(scaledFont(m_loadWhole->font(), 0.85));
    // An auto-default button becomes the default while it has the focus; with that off, Done stays
    // the default.
    m_loadWhole->setAutoDefault(false);
    tail->addWidget(m_loadWhole);
    tail->addStretch(1);
    headerLayout->addWidget(m_tailRow);
    connect(m_loadWhole, &QPushButton::clicked, this, &LogViewerView::loadWholeLog);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    root->addWidget(divider);

    // Content: the lines, or the empty state.
    m_content = new QStackedWidget(this);
    m_text = new LogTextView(m_content);
    m_text->setObjectName(QStringLiteral("logText"));
    m_content->addWidget(m_text);
    m_empty = new QWidget(m_content);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setSpacing(12);
    emptyLayout->addStretch(1);
    auto *emptySymbol = new QLabel(m_empty);
    emptySymbol->setObjectName(QStringLiteral("emptySymbol"));
    emptySymbol->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptySymbol);
    auto *emptyTitle = new QLabel(QStringLiteral("No Log Lines"), m_empty);
    emptyTitle->setFont(scaledFont(emptyTitle->font(), 1.0, true));
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyTitle);
    auto *emptyText = secondaryLabel(
        QStringLiteral(
            "No content in the current log file yet.\nRestart the app or take an action to generate entries."),
        0.9, m_empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    m_content->addWidget(m_empty);
    root->addWidget(m_content, 1);

    // "Reading log…" floats over the content.
    m_loading = new RoundedPanel({QPalette::Window, 0.92, std::nullopt, -1}, this);
    m_loading->setObjectName(QStringLiteral("loadingIndicator"));
    auto *loadingLayout = new QHBoxLayout(m_loading);
    loadingLayout->setContentsMargins(12, 8, 12, 8);
    loadingLayout->setSpacing(8);
    loadingLayout->addWidget(new Spinner(m_loading));
    loadingLayout->addWidget(secondaryLabel(QStringLiteral("Reading log…"), 0.9, m_loading));
    auto *shadow = new QGraphicsDropShadowEffect(m_loading);
    shadow->setColor(QColor(0, 0, 0, 31));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    m_loading->setGraphicsEffect(shadow);
    m_loading->hide();
}

void LogViewerView::setLogViewerStyle(const LogViewerStyle &style)
{
    // An equal style returns early, since applying one redraws the icons and rebuilds the whole
    // text.
    if (style == m_style)
        return;
    m_style = style;
    applyStyle();
}

void LogViewerView::applyStyle()
{
    QPalette pal;
    if (m_style.colorScheme) {
        pal = Appearance::palette(*m_style.colorScheme == LogViewerStyle::ColorScheme::Dark ? Appearance::Mode::Dark
                                                                                            : Appearance::Mode::Light);
    } else {
        // The view's own palette is not used as the starting point: setPalette below has already
        // put an earlier style's background and tint into it, and they would outlive that style.
        pal = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    }
    pal.setColor(QPalette::Window, m_style.background.value_or(pal.color(QPalette::Base)));
    if (m_style.tint) {
        pal.setColor(QPalette::Highlight, *m_style.tint);
    }
    setPalette(pal);
    // Judged from the finished palette, background included, so the line colours are resolved for
    // the palette the view really uses.
    const bool dark = Appearance::isDark(pal);
    m_text->setColors(m_style.resolvedError(dark), m_style.resolvedInfo(dark), m_style.resolvedDebug(dark));

    const QColor ink = pal.color(QPalette::ButtonText);
    const QColor secondary = pal.color(QPalette::PlaceholderText);
    m_share->setIcon(NamedSymbol::icon(QStringLiteral("square.and.arrow.up"), ink));
    m_reload->setIcon(NamedSymbol::icon(QStringLiteral("arrow.clockwise"), ink));
    m_delete->setIcon(NamedSymbol::icon(QStringLiteral("trash"), LogViewerStyle::systemRed(dark)));
    m_clearSearch->setIcon(NamedSymbol::icon(QStringLiteral("xmark.circle.fill"), secondary));
    findChild<QLabel *>(QStringLiteral("searchSymbol"))
        ->setPixmap(NamedSymbol::pixmap(QStringLiteral("magnifyingglass"), 14, secondary, devicePixelRatioF()));
    findChild<QLabel *>(QStringLiteral("emptySymbol"))
        ->setPixmap(NamedSymbol::pixmap(QStringLiteral("doc.text"), 48, secondary, devicePixelRatioF()));
    // A style change shortly after a copy keeps the check mark, as long as m_copyResets is above
    // zero.
    m_copy->setIcon(
        NamedSymbol::icon(m_copyResets > 0 ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), ink));
    // The text view rebuilds only on a new version; colours changed, so make one.
    if (m_text->shownVersion() >= 0) {
        // The counter shared with applyFilter is raised, so the next filter result again gets a
        // number the text view has not shown. Before the first result there is nothing to
        // recolour, and that result picks up the new colours by itself.
        ++m_filterVersion;
        m_text->showLines(m_filteredLines, m_filterVersion);
    }
}

// Empty when there is no file sink, which the callers treat like a sink without files.
QStringList LogViewerView::sinkLogFiles()
{
    const auto sink = Log::fileSink();
    return sink ? sink->logFiles() : QStringList();
}

void LogViewerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs at every show, so reopening the view reads the file again. The timer adds a filter pass
    // 200 ms later, whether or not the read is done by then.
    reload();
    m_searchWait->start();
}

void LogViewerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLoadingIndicator();
}

void LogViewerView::placeLoadingIndicator()
{
    // The size must be settled before the position is computed. With the content at (0, 100), 400
    // wide and 300 high, the centre is (199, 249), so an indicator of 120 by 30 goes to (139,
    // 234).
    m_loading->adjustSize();
    const QRect area = m_content->geometry();
    m_loading->move(area.center() - QPoint(m_loading->width() / 2, m_loading->height() / 2));
    m_loading->raise();
}

void LogViewerView::reload()
{
    // The folder is listed here, once per read, not at every update of the controls.
    const QStringList files = sinkLogFiles();
    // This looks at the sink alone, even when an override path is displayed, because share and
    // delete act on the sink's files and not on the override.
    m_haveSinkFiles = !files.isEmpty();
    QString path = m_overridePath;
    if (path.isEmpty() && !files.isEmpty())
        path = files.first();
    // Raised before the return for an empty path, so that a read still running is dropped there
    // too and can't bring back the lines just cleared.
    const int generation = ++m_loadGeneration;
    if (path.isEmpty()) {
        m_rawLines.clear();
        m_isTail = false;
        m_totalLines = 0;
        // A read dropped by the new generation will not clear the loading state, and no other read
        // follows, so it is cleared here.
        m_isLoading = false;
        refilter();
        updateUi();
        return;
    }
    // Copied to a local so that the worker does not touch the view's members.
    const bool whole = m_wantsWholeLog;
    m_isLoading = true;
    updateUi();
    runInBackground(
        this,
        [path, whole] { return LogFileReader::read(path, whole, LogFileReader::tailLines, LogFileReader::tailBytes); },
        [this, generation](LogFileContents contents) { applyRead(generation, contents); });
}

void LogViewerView::applyRead(int generation, const LogFileContents &contents)
{
    // If read 4 is still running when reload starts read 5, the result of 4 meets m_loadGeneration
    // 5 and is dropped, whichever of the two arrives first.
    if (generation != m_loadGeneration) {
        ++m_droppedReads; // a newer read will clear the loading state
        return;
    }
    ++m_appliedReads;
    m_rawLines = contents.lines;
    m_isTail = contents.isTail;
    m_totalLines = contents.totalLines;
    m_isLoading = false;
    // Filtering ends later, so updateUi is called here to end the loading state and show the tail
    // notice, and again by applyFilter once the filtered lines and their count are in.
    refilter();
    updateUi();
}

void LogViewerView::loadWholeLog()
{
    // Nothing here clears the flag again, so later reloads, including those on show and after a
    // delete, read the whole file too.
    m_wantsWholeLog = true;
    reload();
}

void LogViewerView::refilter()
{
    ++m_refilters;
    const int generation = ++m_filterGeneration;
    // The chips and the search text are read while the lambda is built, on the main thread, since
    // widgets may not be used from the pool; the worker gets plain values.
    runInBackground(
        this,
        [lines = m_rawLines, e = m_errors->isChecked(), i = m_info->isChecked(), d = m_debug->isChecked(),
         search = m_search->text()] { return LogFileReader::filter(lines, e, i, d, search); },
        [this, generation](QList<LogLine> lines) { applyFilter(generation, lines); });
}

void LogViewerView::applyFilter(int generation, const QList<LogLine> &lines)
{
    // If a chip starts filter 8 while 7 is running, 7 ends here without touching the text or the
    // count, and linesApplied is not emitted for it.
    if (generation != m_filterGeneration)
        return;
    m_filteredLines = lines;
    // Raised for each applied result, even one with the same lines, so the text view rebuilds and
    // scrolls to the end.
    ++m_filterVersion;
    m_text->showLines(m_filteredLines, m_filterVersion);
    updateUi();
    Q_EMIT linesApplied();
}

QString LogViewerView::countText() const
{
    const QLocale locale;
    // A tail is counted against the whole file, otherwise against the lines read. With 120
    // matches, 5000 lines read and 90000 in the file, an English locale gives "120 of 90,000 lines
    // · newest"; a file read whole with 5000 lines gives "120 of 5,000".
    if (m_isTail)
        return locale.toString(qlonglong(m_filteredLines.size())) + QStringLiteral(" of ") +
               locale.toString(qlonglong(m_totalLines)) + QStringLiteral(" lines · newest");
    return locale.toString(qlonglong(m_filteredLines.size())) + QStringLiteral(" of ") +
           locale.toString(qlonglong(m_rawLines.size()));
}

QString LogViewerView::tailNoticeText() const
{
    const QLocale locale;
    // Counts the raw lines, so the notice does not change with the chips or the search text.
    return QStringLiteral("Showing the newest ") + locale.toString(qlonglong(m_rawLines.size())) +
           QStringLiteral(" of ") + locale.toString(qlonglong(m_totalLines)) + QStringLiteral(" lines.");
}

// Sets its controls from the members on each call, so callers need not say what changed and a
// repeated call gives the same result.
void LogViewerView::updateUi()
{
    m_copy->setEnabled(!m_filteredLines.isEmpty());
    m_share->setEnabled(m_haveSinkFiles);
    m_delete->setEnabled(m_haveSinkFiles && !m_deleting);
    m_count->setText(countText());
    m_tailRow->setVisible(m_isTail);
    m_tailText->setText(tailNoticeText());
    m_loadWhole->setEnabled(!m_isLoading);
    // Decided by the raw lines: a filter that matches nothing leaves an empty text area, not the
    // empty state, whose words speak of a file without content.
    m_content->setCurrentWidget(m_rawLines.isEmpty() ? m_empty : static_cast<QWidget *>(m_text));
    // While the first read runs, show neither stale lines nor a premature empty state.
    m_content->setVisible(!(m_isLoading && m_rawLines.isEmpty()));
    m_loading->setVisible(m_isLoading);
    if (m_isLoading)
        placeLoadingIndicator();
}

// Copies what the last applied filter gave, so text typed within the pause does not count yet.
// Line feeds go between the lines, with none after the last.
void LogViewerView::copyFilteredLines()
{
    QStringList texts;
    texts.reserve(m_filteredLines.size());
    for (const LogLine &line : m_filteredLines)
        texts.append(line.text);
    QGuiApplication::clipboard()->setText(texts.join(u'\n'));
    setJustCopied();
}

void LogViewerView::setJustCopied()
{
    const QColor ink = palette().color(QPalette::ButtonText);
    ++m_copyResets;
    m_copy->setIcon(NamedSymbol::icon(QStringLiteral("checkmark"), ink));
    // Each copy starts its own reset; the first one due clears the mark.
    QTimer::singleShot(copiedFeedbackMs, this, [this] {
        // The palette is read again below, because the style may have changed since the copy. The
        // timer has the view as its context, so the reset is dropped if the view goes first.
        m_copyResets = 0;
        m_copy->setIcon(NamedSymbol::icon(QStringLiteral("doc.on.doc"), palette().color(QPalette::ButtonText)));
    });
}

void LogViewerView::share()
{
    // Listed afresh rather than taken from m_haveSinkFiles, as the files may have gone since the
    // last reload.
    const QStringList files = sinkLogFiles();
    if (!files.isEmpty())
        FileManagerReveal::reveal(files);
}

void LogViewerView::confirmDelete()
{
    // While a confirmation is open, another click on Delete adds no second one.
    if (m_confirm)
        return;
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Delete this app's log files?"));
    box->setText(QStringLiteral("Delete this app's log files?"));
    box->setInformativeText(QStringLiteral("Removes this app's current and rotated log files. Logs belonging to other "
                                           "apps in the same folder are not affected. This cannot be undone."));
    box->setTextFormat(Qt::PlainText);
    QPushButton *deleteButton = box->addButton(QStringLiteral("Delete Logs"), QMessageBox::DestructiveRole);
    deleteButton->setObjectName(QStringLiteral("deleteLogsButton"));
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is the default, so Enter alone deletes nothing.
    box->setDefaultButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, deleteButton](QAbstractButton *button) {
        if (button == deleteButton)
            deleteLogFiles();
    });
    m_confirm = box;
    // open() returns at once and the answer arrives through buttonClicked, so code added after
    // this line can't assume a decision.
    box->open();
}

void LogViewerView::deleteLogFiles()
{
    if (m_deleting)
        return;
    // Set before updateUi, which turns it into a disabled Delete button; the test above also stops
    // a call that comes another way.
    m_deleting = true;
    updateUi();
    // clearAll waits for the sink's worker, which can stall behind a slow disk: never on the
    // GUI thread. The line and the reload follow on the main thread, in that order.
    runInBackground(
        this,
        [] {
            const auto sink = Log::fileSink();
            if (sink)
                sink->clearAll();
            // runInBackground passes a result to apply, so the work has to return one; the value
            // itself is ignored.
            return bool(sink);
        },
        [this](bool) {
            // Cleared before reload, which calls updateUi on both of its paths and so enables
            // Delete again if files are there.
            m_deleting = false;
            // Logged after the clearing; written earlier, the line would be removed with the rest.
            Log::shared().info(QStringLiteral("log"), QStringLiteral("log cleared by user"));
            reload();
        });
}
