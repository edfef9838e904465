#include "QN7ForUploadsList.h"

#include "AccessibleViews.h"
#include "FileManagerReveal.h"
#include "FrameClock.h"
#include "NamedSymbol.h"
#include "PaletteInk.h"
#include "QN7ForUploadsModel.h"
#include "QN7FocusedRow.h"
#include "QN7ForUploadsStatus.h"
#include "QN7ListGroupHeader.h"
#include "QN7ListKeys.h"
#include "QN7QueueModel.h"
#include "QN7Reveal.h"
#include "QN7RowSizes.h"
#include "QN7Thumbnail.h"
#include "QN7UploadItemRow.h"
#include "QN7UploadPrefs.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "SettingsStore.h"
#include "SystemColors.h"
#include "TextStyle.h"
#include "SteadyBoxLayout.h"
#include "SteadyScrollBar.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

QN7ForUploadsList::QN7ForUploadsList(QN7UploadStation *station, QWidget *parent)
    : QWidget(parent)
    , m_station(station)
    , m_model(new QN7ForUploadsModel(station->queue()->model(), this))
    , m_stack(new QStackedWidget)
    , m_empty(new QLabel(QStringLiteral("Nothing in forUpload.")))
    , m_view(new QListView)
    , m_countdown(new QTimer(this))
    , m_prune(new QTimer(this))
    , m_pinTimer(new QTimer(this))
    , m_repaintTimer(new QTimer(this))
{
    AccessibleViews::install();
    m_model->setHalfPairFlags(station->halfPairFlags());
    connect(station, &QN7UploadStation::halfPairFlagsChanged, this,
            [this] { m_model->setHalfPairFlags(m_station->halfPairFlags()); });

    m_empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // No rows over a folder that cannot be read is not an empty folder; the reason is the tip.
    const auto sayWhyEmpty = [this] {
        const bool unreadable = m_station->counts().folderUnreadable;
        m_empty->setText(unreadable ? QStringLiteral("Can't read forUpload.")
                                    : QStringLiteral("Nothing in forUpload."));
        m_empty->setToolTip(unreadable ? m_station->queue()->sourceFolderProblem().value_or(QString()) : QString());
    };
    connect(station, &QN7UploadStation::countsChanged, this, sayWhyEmpty);
    sayWhyEmpty();

    // The range changes with every row that comes or goes while uploads run.
    m_view->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, m_view));
    // Changes of the queue come together once a frame: one layout of the rows for all of them.
    m_model->setFollowsOncePerFrame(true);
    m_view->setModel(m_model);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->viewport()->setAutoFillBackground(false);
    // Focus lets the keys scroll the list (Home, End, the arrows and the page keys), and Tab
    // reaches it, so its rows are read with their state.
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->installEventFilter(this);
    QN7FocusedRow::keep(m_view);
    m_view->setAccessibleName(QStringLiteral("forUploads"));
    m_thumbnails = new QN7Thumbnail(m_view);
    // A picture is kept by its file: its row, gone from under the picture when the photo changed
    // group, is looked up again.
    m_thumbnails->setLocate([this](const QString &path) {
        const int row = m_model->rowOf(path);
        return row < 0 ? QModelIndex() : m_model->index(row);
    });
    m_sizes = new QN7RowSizes(this);
    m_delegate = new QN7UploadItemRow(station->queue(), m_thumbnails, m_sizes, this);
    m_delegate->setOnProgressPainted([this](const QString &path) { watchProgress(path); });
    m_view->setItemDelegate(m_delegate);
    m_model->setDescriber([this](const QModelIndex &index) { return m_delegate->spokenStatus(index); });
    const auto followHold = [this] {
        if (!m_station)
            return;
        m_delegate->setRetryHold(retryHold(*m_station));
        m_view->viewport()->update();
    };
    connect(station, &QN7UploadStation::wantsRunningChanged, this, followHold);
    connect(station, &QN7UploadStation::accountHoldChanged, this, followHold);
    connect(station->queue(), &QN7UploadQueue::configChanged, this, followHold);
    followHold();
    connect(m_sizes, &QN7RowSizes::sizeRead, this, [this] {
        m_repaintAll = true;
        FrameClock::startAtNextFrame(m_repaintTimer);
    });
    m_thumbnails->setRepaint([this](const QPersistentModelIndex &index) {
        m_dueIndexes << index;
        FrameClock::startAtNextFrame(m_repaintTimer);
    });
    connect(m_view, &QWidget::customContextMenuRequested, this, &QN7ForUploadsList::showContextMenu);

    m_pinned = new QN7ListGroupHeader(m_view->viewport());
    m_pinned->hide();
    m_pinned->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updatePinnedHeader();
        m_prune->start();
    });
    m_view->viewport()->installEventFilter(this);

    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_view);

    // The footer.
    m_footer = new QWidget;
    // The summary's count changes with every upload: the footer keeps that to itself.
    m_footerLayout = new SteadyBoxLayout(QBoxLayout::LeftToRight, m_footer);
    m_footerLayout->setContentsMargins(0, 0, 0, 0);
    m_footerLayout->setSpacing(6);
    m_summary = new QLabel;
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setFont(textStyleFont(TextStyle::caption, font()));
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_footerLayout->addWidget(m_summary, 1);
    m_footerLayout->addSpacing(4);
    m_footerLayout->addStretch(0); // takes the room when the summary is hidden
    auto *rescan = new QPushButton(QStringLiteral("Rescan"));
    rescan->setFont(textStyleFont(TextStyle::callout, font()));
    rescan->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(rescan, &QPushButton::clicked, this, [this] {
        // Lists the upload folder again and rereads the done folder at once.
        if (m_station)
            m_station->refresh();
    });
    m_footerLayout->addWidget(rescan);
    auto *folder = new QToolButton;
    m_folderButton = folder;
    folder->setAutoRaise(true);
    folder->setToolTip(QStringLiteral("Show forUpload in File Manager"));
    folder->setAccessibleName(QStringLiteral("Show forUpload in File Manager"));
    connect(folder, &QToolButton::clicked, this, [this] {
        if (m_station)
            FileManagerReveal::openFolder(m_station->queue()->config().forUploadFolder.toLocalFile());
    });
    m_footerLayout->addWidget(folder);
    m_footer->installEventFilter(this);
    // The station's health goes first in the footer: why files wait, and "Retry" when held.
    setStatusLine(new QN7ForUploadsStatus(station));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_stack, 1);
    layout->addWidget(m_footer);

    m_countdown->setInterval(1000);
    connect(m_countdown, &QTimer::timeout, this, &QN7ForUploadsList::tickCountdowns);
    m_prune->setSingleShot(true);
    m_prune->setInterval(100);
    connect(m_prune, &QTimer::timeout, this, &QN7ForUploadsList::pruneOffscreen);
    connect(m_repaintTimer, &QTimer::timeout, this, &QN7ForUploadsList::repaintDueRows);
    connect(m_pinTimer, &QTimer::timeout, this, &QN7ForUploadsList::updatePinnedHeader);
    // The summary and the waiting header count what the station published, with the status
    // line, the tabs and the light: never the rows of another moment.
    connect(station, &QN7UploadStation::countsChanged, this, &QN7ForUploadsList::updateSummary);

    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, &QN7ForUploadsList::modelChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &QN7ForUploadsList::modelChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &QN7ForUploadsList::modelChanged);

    connect(station->prefs().defaults(), &SettingsStore::changed, this, [this](const QString &key) {
        if (!m_station)
            return;
        const QN7UploadPrefs &prefs = m_station->prefs();
        if (key == prefs.key(QN7UploadPrefs::Key::showThumbnails) ||
            key == prefs.key(QN7UploadPrefs::Key::progressStyle))
            readSettings();
    });
    readSettings();
    applyHeight();
    applyColors();
    modelChanged();
    updateSummary();
}

void QN7ForUploadsList::updateSummary()
{
    if (!m_station)
        return;
    const QN7UploadCounts &counts = m_station->counts();
    // Unknown while the folder cannot be read: no numbers rather than the last good ones.
    m_summary->setVisible(counts.files != 0 && !counts.folderUnreadable);
    m_summary->setText(QN7QueueGroups::kindSummary(counts.photos, counts.movies, counts.files));
    // Every listed file that is not being sent, failed ones included, as the list groups them.
    m_model->setPublishedWaiting(counts.waitingWith(false) + counts.failed);
    if (m_pinned->isVisible())
        updatePinnedHeader();
}

void QN7ForUploadsList::applyColors()
{
    // Secondary texts and the folder symbol follow the appearance (light or dark), in its active
    // colours also while the page is disabled behind the settings.
    QPalette active = palette();
    active.setCurrentColorGroup(QPalette::Active);
    for (QLabel *label : {m_empty, m_summary})
        PaletteInk::follow(label, [](const QPalette &p) {
            return SystemColors::legible(SystemColors::secondary(p), p.color(QPalette::Window), 3.0);
        });
    m_folderButton->setIcon(NamedSymbol::icon(QStringLiteral("folder"), SystemColors::secondary(active)));
}

void QN7ForUploadsList::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        applyColors();
    QWidget::changeEvent(event);
}

QN7ForUploadsList::~QN7ForUploadsList() = default;

std::optional<QString> QN7ForUploadsList::retryHold(const QN7UploadStation &station)
{
    // The station keeps its queue stopped for each of these; nothing is tried again until it ends.
    if (!station.wantsRunning())
        return QStringLiteral("paused");
    if (station.accountHold())
        return QStringLiteral("held — waits for the account / location");
    if (!station.queue()->config().hasServer())
        return QStringLiteral("no server set");
    return std::nullopt;
}

void QN7ForUploadsList::readSettings()
{
    const QN7UploadPrefs &prefs = m_station->prefs();
    m_delegate->setShowsThumbnail(m_showThumbnailsOverride.value_or(prefs.showThumbnails()));
    const auto stored =
        progressStyleFromString(prefs.defaults()->stringValue(prefs.key(QN7UploadPrefs::Key::progressStyle)));
    m_delegate->setProgressStyle(m_styleOverride.value_or(stored.value_or(QN7ProgressStyle::ring)));
    m_view->viewport()->update();
}

void QN7ForUploadsList::setShowThumbnails(bool on)
{
    m_showThumbnailsOverride = on;
    readSettings();
}

void QN7ForUploadsList::setProgressStyle(QN7ProgressStyle style)
{
    m_styleOverride = style;
    readSettings();
}

void QN7ForUploadsList::setStatusLine(QWidget *statusLine)
{
    delete m_statusLine;
    m_statusLine = statusLine;
    if (statusLine)
        m_footerLayout->insertWidget(0, statusLine);
}

void QN7ForUploadsList::setListHeight(std::optional<int> height)
{
    m_listHeight = height;
    m_fillMinimum.reset();
    applyHeight();
}

void QN7ForUploadsList::fillAvailableHeight(int minimum)
{
    m_listHeight.reset();
    m_fillMinimum = minimum;
    applyHeight();
}

void QN7ForUploadsList::applyHeight()
{
    if (m_fillMinimum) {
        m_stack->setMinimumHeight(*m_fillMinimum);
        m_stack->setMaximumHeight(QWIDGETSIZE_MAX);
    } else if (m_listHeight) {
        m_stack->setMinimumHeight(*m_listHeight);
        m_stack->setMaximumHeight(*m_listHeight);
    } else {
        m_stack->setMinimumHeight(0);
        m_stack->setMaximumHeight(240);
    }
}

bool QN7ForUploadsList::isShowingEmptyText() const
{
    return m_stack->currentWidget() == m_empty;
}

void QN7ForUploadsList::modelChanged()
{
    // Counts the model keeps: a change costs the same whatever the list's length.
    const QN7ForUploadsModel::KindCounts &kinds = m_model->kindCounts();
    m_stack->setCurrentWidget(kinds.files == 0 ? static_cast<QWidget *>(m_empty) : m_view);
    if (m_model->hasCountdowns()) {
        if (!m_countdown->isActive())
            m_countdown->start();
    } else {
        m_countdown->stop();
    }
    // Where the header pins needs the rows laid out: once a frame, not once a change.
    FrameClock::startAtNextFrame(m_pinTimer);
    m_prune->start();
}

void QN7ForUploadsList::updatePinnedHeader()
{
    m_pinTimer->stop();
    const QModelIndex top = m_view->indexAt(QPoint(1, 1));
    const int headerRow = m_model->headerRowAtOrAbove(top.isValid() ? top.row() : -1);
    if (headerRow < 0) {
        m_pinned->hide();
        return;
    }
    const QN7ForUploadsModel::Entry &h = m_model->entries().at(headerRow);
    m_pinned->setTexts(m_model->headerText(headerRow), h.headerWarning);
    const int height = QN7ListGroupHeader::height(font());
    int y = 0;
    // The next header pushes the pinned one up as it arrives.
    for (int r = headerRow + 1; r < m_model->rowCount(); ++r) {
        if (m_model->entries().at(r).kind == QN7ForUploadsModel::Entry::Kind::row)
            continue;
        const QRect next = m_view->visualRect(m_model->index(r));
        if (next.isValid() && next.top() + 3 < height)
            y = next.top() + 3 - height;
        break;
    }
    m_pinned->setGeometry(0, y, m_view->viewport()->width(), height);
    m_pinned->show();
    m_pinned->raise();
}

void QN7ForUploadsList::watchProgress(const QString &path)
{
    if (m_watched.contains(path) || !m_station)
        return;
    QSharedPointer<QN7ItemProgress> progress = m_station->queue()->progressObject(path);
    m_watched.insert(path, progress);
    connect(progress.data(), &QN7ItemProgress::progressChanged, this, [this, path] {
        repaintRowSoon(path);
        if (!AccessibleViews::isListening())
            return;
        const int row = m_model->rowOf(path);
        if (row >= 0)
            announceProgress(row);
    });
}

void QN7ForUploadsList::repaintRowSoon(const QString &path)
{
    m_dueRows.insert(path);
    FrameClock::startAtNextFrame(m_repaintTimer);
}

void QN7ForUploadsList::repaintDueRows()
{
    // The rows' places are read now, after the frame's changes of the rows.
    const QSet<QString> due = std::exchange(m_dueRows, {});
    const QList<QPersistentModelIndex> dueIndexes = std::exchange(m_dueIndexes, {});
    if (std::exchange(m_repaintAll, false)) {
        m_view->viewport()->update();
        return;
    }
    const QRect viewport = m_view->viewport()->rect();
    const auto repaint = [&](const QModelIndex &index) {
        const QRect rect = index.isValid() ? m_view->visualRect(index) : QRect();
        if (rect.intersects(viewport))
            m_view->viewport()->update(rect);
    };
    for (const QString &path : due) {
        const int row = m_model->rowOf(path);
        repaint(row < 0 ? QModelIndex() : m_model->index(row));
    }
    for (const QPersistentModelIndex &index : dueIndexes)
        repaint(index);
}

void QN7ForUploadsList::announceProgress(int row)
{
    // The sending row's progress, for screen readers: its value "N percent" and its description
    // "Sending, N percent", sent on the row's own element.
    if (!AccessibleViews::isListening())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(m_view);
    QAccessibleTableInterface *table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface *cell = table ? table->cellAt(row, 0) : nullptr;
    const int child = cell ? list->indexOfChild(cell) : -1;
    if (child < 0)
        return;
    const QN7QueueRow r = m_model->index(row).data(QN7ForUploadsModel::QueueRowRole).value<QN7QueueRow>();
    const std::optional<QN7Progress> progress =
        m_station ? m_station->queue()->progressObject(r.item.id)->progress() : std::nullopt;
    if (!progress)
        return;
    QAccessibleValueChangeEvent value(m_view, QStringLiteral("%1 percent").arg(QN7UploadItemRow::percent(*progress)));
    value.setChild(child);
    AccessibleViews::send(&value);
    QAccessibleEvent description(m_view, QAccessible::DescriptionChanged);
    description.setChild(child);
    AccessibleViews::send(&description);
}

void QN7ForUploadsList::pruneOffscreen()
{
    // Only the rows on screen keep their progress watch; sizes are kept per file while the file
    // is in the list, whichever group shows it.
    const QRect viewport = m_view->viewport()->rect();
    for (auto it = m_watched.begin(); it != m_watched.end();) {
        const int row = m_model->rowOf(it.key());
        if (row < 0 || !m_view->visualRect(m_model->index(row)).intersects(viewport)) {
            disconnect(it.value().data(), nullptr, this, nullptr);
            it = m_watched.erase(it);
        } else {
            ++it;
        }
    }
    QSet<QString> files;
    for (const QN7ForUploadsModel::Entry &e : m_model->entries())
        if (e.kind == QN7ForUploadsModel::Entry::Kind::row)
            files.insert(e.row.item.id);
    m_sizes->retain(files);
    m_thumbnails->sweep();
}

void QN7ForUploadsList::tickCountdowns()
{
    const QRect viewport = m_view->viewport()->rect();
    const QModelIndex first = m_view->indexAt(viewport.topLeft() + QPoint(1, 1));
    if (!first.isValid())
        return;
    for (int r = first.row(); r < m_model->rowCount(); ++r) {
        const QRect rect = m_view->visualRect(m_model->index(r));
        if (!rect.intersects(viewport))
            break;
        const QN7ForUploadsModel::Entry &e = m_model->entries().at(r);
        if (e.kind == QN7ForUploadsModel::Entry::Kind::row && e.row.item.nextAttempt)
            m_view->viewport()->update(rect);
    }
}

void QN7ForUploadsList::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_view->indexAt(pos);
    if (!index.isValid() || m_model->entries().at(index.row()).kind != QN7ForUploadsModel::Entry::Kind::row)
        return;
    const QString path = m_model->entries().at(index.row()).row.item.id;
    QMenu menu(this);
    menu.addAction(QStringLiteral("Show in File Manager"), this, [path] { QN7Reveal::reveal(path); });
    menu.exec(m_view->viewport()->mapToGlobal(pos));
}

int QN7ForUploadsList::captionBottom() const
{
    return m_footer->mapTo(window(), QPoint(0, m_footer->height())).y();
}

bool QN7ForUploadsList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress &&
        QN7ListKeys::scroll(m_view, static_cast<QKeyEvent *>(event)))
        return true;
    if (m_pinned && watched == m_view->viewport() && event->type() == QEvent::Resize)
        updatePinnedHeader();
    if (m_footer && watched == m_footer && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const int bottom = m_footer->mapTo(window(), QPoint(0, m_footer->height())).y();
        if (bottom != m_lastCaptionBottom) {
            m_lastCaptionBottom = bottom;
            Q_EMIT captionBottomChanged(bottom);
        }
    }
    return QWidget::eventFilter(watched, event);
}
