/*
 * Shows the uploaded files as a list with a footer and, in selection mode, a bar of actions. The
 * station owns the data and does the work, the visible proxy decides which rows appear, and the
 * selection object holds the ticks by id. Signals from these end in showState, which recomputes
 * the bar and the footer from scratch; frequent ones are gathered to one call a frame. An action
 * collects the ticked entries, asks when needed, drops their ticks and then passes the file
 * addresses to the station. The constructor builds the parts before it connects the signals, and
 * ends with the first filtering.
 */
#include "QN7DoneTab.h"

#include "AccessibleViews.h"
#include "ByteCount.h"
#include "DoneUploadRow.h"
#include "DoneVisibleEntries.h"
#include "FileManagerReveal.h"
#include "FrameClock.h"
#include "NamedSymbol.h"
#include "QN7DoneSelection.h"
#include "QN7DoneTexts.h"
#include "QN7FocusedRow.h"
#include "QN7ListKeys.h"
#include "QN7Reveal.h"
#include "QN7Thumbnail.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "SettingsStore.h"
#include "SmallText.h"

#include <QDir>
#include <QFileInfo>
#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One line of footer text; the footer lays its captions out side by side.
QLabel *makeCaption(QWidget *parent)
{
    QLabel *label = SmallText::caption(QString(), parent);
    label->setWordWrap(false);
    return label;
}

} // namespace

QN7DoneTab::QN7DoneTab(QN7UploadStation *station, QN7DoneSelection *selection, Options options, QWidget *parent)
    : QWidget(parent)
    , m_station(station)
    , m_selection(selection)
    , m_options(std::move(options))
{
    AccessibleViews::install();
    m_visible = new DoneVisibleEntries(station->done(), this);
    // Outside selection mode no value is given, so the rows lose their check state and are not
    // read out as unticked.
    m_visible->setChecks([this](const QString &id) -> std::optional<bool> {
        if (!m_selection->isSelecting())
            return std::nullopt;
        return m_selection->contains(id);
    });
    // The row draws its code line, account, time and size beside the name; a screen reader gets
    // them as the row's description.
    m_visible->setDescribes([this](const DoneUploadEntry &e) {
        return QStringList{DoneUploadRow::plainLine(QN7DoneTexts::codeLine(e, accountLabel(e))),
                           QN7DoneTexts::dateText(e.date), ByteCount::text(e.size)}
            .join(QStringLiteral(" \u00b7 "));
    });
    DoneUploadRow::Context context;
    context.entry = [this](const QModelIndex &index) { return m_visible->entry(index); };
    context.accountLabel = [this](const DoneUploadEntry &e) { return accountLabel(e); };
    context.thumbnailURL = [this](const DoneUploadEntry &e) { return thumbnailURL(e); };
    context.selecting = [this] { return m_selection->isSelecting(); };
    context.selected = [this](const QString &id) { return m_selection->contains(id); };
    // m_thumbnails is set further down; the function reads it through this when a row is drawn, so
    // the order does no harm.
    context.thumbnail = [this](const QModelIndex &index, const QString &rowKey, const QUrl &url, qreal scale) {
        return m_thumbnails->image(index, rowKey, url.toLocalFile(), DoneUploadRow::thumbnailSide, scale);
    };
    m_row = new DoneUploadRow(std::move(context), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    buildBar();
    layout->addWidget(m_bar);

    m_list = new QListView;
    m_list->setModel(m_visible);
    // The view does not own its delegate; m_row belongs to the tab.
    m_list->setItemDelegate(m_row);
    m_thumbnails = new QN7Thumbnail(m_list);
    // Every row has the same height, so the view never measures more than one: the list stays
    // quick with any number of entries.
    m_list->setUniformItemSizes(true);
    // The view's own selection is off because ticks are kept by id in m_selection, where they
    // survive a reset or a change of filter.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setAccessibleName(QStringLiteral("doneUploads"));
    QN7FocusedRow::keep(m_list);
    m_list->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, &QN7DoneTab::rowClicked);
    m_list->installEventFilter(this);
    connect(m_list, &QListView::customContextMenuRequested, this, &QN7DoneTab::showRowMenu);
    m_empty = new QLabel(QStringLiteral("Nothing in doneUpload yet."));
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_area = new QStackedWidget;
    m_area->addWidget(m_list);
    m_area->addWidget(m_empty);
    layout->addWidget(m_area, 1);

    buildFooter();
    // The bar and the footer keep their own height; spare room goes below them.
    m_bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_footer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_footer);
    layout->addStretch(0);
    // Moves and resizes of the footer come through eventFilter, which turns them into footerMoved.
    m_footer->installEventFilter(this);
    setListHeight(std::nullopt);

    // A large change resets the list: the entry at the top stays at the top when it is still
    // there.
    connect(m_visible, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The point lies just inside the top left corner. The id is kept and not the index or the
        // pointer, since neither is valid after the reset. An empty list gives no entry and
        // therefore an empty id.
        const DoneUploadEntry *top = m_visible->entry(m_list->indexAt(QPoint(1, 1)));
        m_topBeforeReset = top ? top->id : QString();
    });
    connect(m_visible, &QAbstractItemModel::modelReset, this, [this] {
        if (m_topBeforeReset.isEmpty())
            return;
        for (int row = 0; row < m_visible->rowCount(); ++row) {
            const QModelIndex index = m_visible->index(row, 0);
            if (m_visible->entry(index)->id == m_topBeforeReset) {
                m_list->scrollTo(index, QAbstractItemView::PositionAtTop);
                break;
            }
        }
        // Cleared whether or not the entry was found, so that this id cannot steer a later reset.
        m_topBeforeReset.clear();
    });

    DoneUploadsModel *done = station->done();
    // Used for events that should show at once; signals that come with each upload use followSoon
    // below.
    const auto follow = [this] { showState(); };
    connect(done, &QAbstractItemModel::modelReset, this, follow);
    connect(done, &QAbstractItemModel::layoutChanged, this, follow);
    // Every upload places a row and counts it: the bar and the footer follow at most once a
    // frame (a scan's result brings them up to date at once when it ends).
    auto *updateSoon = new QTimer(this);
    connect(updateSoon, &QTimer::timeout, this, follow);
    const auto followSoon = [updateSoon] { FrameClock::startAtNextFrame(updateSoon); };
    connect(done, &QAbstractItemModel::rowsInserted, this, followSoon);
    connect(done, &QAbstractItemModel::rowsRemoved, this, followSoon);
    connect(done, &DoneUploadsModel::scanFinished, this, [this] {
        // An entry that left the folder also leaves the selection.
        QSet<QString> shown;
        for (const DoneUploadEntry &e : visibleEntries())
            shown.insert(e.id);
        m_selection->keepOnly(shown);
        showState();
    });
    connect(done, &DoneUploadsModel::isLoadedChanged, this, follow);
    // These three signals share one signature, which lets a single loop connect them.
    for (auto signal : {&DoneUploadsModel::totalCountChanged, &DoneUploadsModel::todayCountChanged,
                        &DoneUploadsModel::breakdownChanged})
        connect(done, signal, this, followSoon);
    // Removal and import progress both decide isBusy, so the buttons must be worked out again when
    // either changes.
    connect(station, &QN7UploadStation::removeProgressChanged, this, follow);
    connect(station->queue(), &QN7UploadQueue::importProgressChanged, this, follow);
    // Every upload adds a done record: the filter and the caption (which reads "Reading …" until
    // the done index is read as well) follow at most once a frame.
    auto *refilterSoon = new QTimer(this);
    connect(refilterSoon, &QTimer::timeout, this, &QN7DoneTab::refilter);
    connect(station, &QN7UploadStation::doneIndexRevisionChanged, this,
            [refilterSoon] { FrameClock::startAtNextFrame(refilterSoon); });
    connect(m_selection, &QN7DoneSelection::changed, this, [this] {
        // Three readers need telling: the bar and the footer here, screen readers through the
        // model's check states, and the drawn rows, which ask the selection while painting.
        showState();
        m_visible->checksChanged();
        m_list->viewport()->update();
    });
    const QString thumbnailsKey = station->prefs().key(QN7UploadPrefs::Key::showThumbnails);
    connect(station->prefs().defaults(), &SettingsStore::changed, this, [this, thumbnailsKey](const QString &key) {
        // Rows look the setting up when they are drawn, so a repaint is enough and the model stays
        // as it is.
        if (key == thumbnailsKey)
            m_list->viewport()->update();
    });
    // Sets the first filter and, through showState, fills the bar and the footer for the first
    // time.
    refilter();
}

QN7DoneTab::~QN7DoneTab() = default;

void QN7DoneTab::buildBar()
{
    m_bar = new QWidget;
    // Two pages share the bar's place, the buttons and the progress of a removal, and showState
    // picks one.
    auto *stack = new QStackedWidget(m_bar);
    auto *outer = new QHBoxLayout(m_bar);
    outer->setContentsMargins(0, 0, 16, 0);
    outer->addWidget(stack);

    m_barButtons = new QWidget;
    auto *buttons = new QHBoxLayout(m_barButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_selectAll = SmallText::button(QN7DoneTexts::selectAllButton(false), m_barButtons);
    m_again = SmallText::button(QN7DoneTexts::againButton(0), m_barButtons);
    m_trash = SmallText::button(QN7DoneTexts::trashButton(0), m_barButtons);
    m_trash->setProperty("role", QStringLiteral("destructive"));
    buttons->addWidget(m_selectAll);
    buttons->addStretch(1);
    buttons->addWidget(m_again);
    buttons->addWidget(m_trash);
    connect(m_selectAll, &QPushButton::clicked, this, &QN7DoneTab::selectAllOrNone);
    connect(m_again, &QPushButton::clicked, this, &QN7DoneTab::uploadAgainChosen);
    // The ticked entries are gathered at the moment of the click; later changes of the ticks do
    // not alter what the question is about.
    connect(m_trash, &QPushButton::clicked, this, [this] { askMoveToTrash(selectedEntries()); });

    m_barProgress = new QWidget;
    auto *progress = new QHBoxLayout(m_barProgress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    m_removeBar = new QProgressBar;
    m_removeBar->setFixedWidth(80);
    m_removeBar->setTextVisible(false);
    m_moving = makeCaption(m_barProgress);
    progress->addWidget(m_removeBar);
    progress->addWidget(m_moving);
    progress->addStretch(1);

    // Adding a page makes the stack its parent; showState finds the stack that way.
    stack->addWidget(m_barButtons);
    stack->addWidget(m_barProgress);
}

void QN7DoneTab::buildFooter()
{
    m_footer = new QWidget;
    auto *row = new QHBoxLayout(m_footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *captions = new QVBoxLayout;
    captions->setSpacing(1);
    m_caption = makeCaption(m_footer);
    m_breakdown = makeCaption(m_footer);
    captions->addWidget(m_caption);
    captions->addWidget(m_breakdown);
    row->addLayout(captions);
    row->addStretch(1);
    m_select = SmallText::button(QStringLiteral("Select"), m_footer);
    m_refresh = SmallText::button(QStringLiteral("Refresh"), m_footer);
    m_folder = new QToolButton(m_footer);
    m_folder->setAutoRaise(true);
    NamedSymbol::setIcon(m_folder, QStringLiteral("folder"), NamedSymbol::ink(QPalette::ButtonText));
    m_folder->setToolTip(QStringLiteral("Show doneUpload in File Manager"));
    m_folder->setAccessibleName(m_folder->toolTip());
    row->addWidget(m_select);
    row->addWidget(m_refresh);
    row->addWidget(m_folder);
    // Leaving selection mode also clears the ticks, which setSelecting does itself.
    connect(m_select, &QPushButton::clicked, this, [this] { m_selection->setSelecting(!m_selection->isSelecting()); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_station->refreshDone(true); });
    connect(m_folder, &QToolButton::clicked, this,
            [this] { FileManagerReveal::openFolder(m_station->queue()->config().doneFolder.toLocalFile()); });
}

// ---- rules ----

bool QN7DoneTab::isBusy() const
{
    // While an import or a removal runs, uploading again and moving to the trash are disabled in
    // the bar and in the row menu.
    return m_station->queue()->importProgress().has_value() || m_station->removeProgress().has_value();
}

std::optional<QString> QN7DoneTab::accountFilter() const
{
    std::optional<QString> filter = m_options.accountFilter ? m_options.accountFilter() : std::nullopt;
    // An empty label means no filter, the same as no value, so callers have one case to test.
    if (filter && filter->isEmpty())
        return std::nullopt;
    return filter;
}

QList<DoneUploadEntry> QN7DoneTab::visibleEntries() const
{
    // Copies of the entries in row order; they stay usable when the model changes.
    QList<DoneUploadEntry> out;
    out.reserve(m_visible->rowCount());
    for (int row = 0; row < m_visible->rowCount(); ++row)
        out << *m_visible->entry(m_visible->index(row, 0));
    return out;
}

QList<DoneUploadEntry> QN7DoneTab::selectedEntries() const
{
    QList<DoneUploadEntry> out;
    // Saves walking all rows in the common case of no ticks, since showState calls this each time.
    if (m_selection->ids().isEmpty())
        return out;
    // Walks the rows and not the ids: the result follows the list's order, and a ticked entry
    // hidden by the filter is left out.
    for (int row = 0; row < m_visible->rowCount(); ++row) {
        const DoneUploadEntry *e = m_visible->entry(m_visible->index(row, 0));
        if (m_selection->contains(e->id))
            out << *e;
    }
    return out;
}

QList<DoneUploadEntry> QN7DoneTab::againEntries() const
{
    QList<DoneUploadEntry> out;
    for (const DoneUploadEntry &e : selectedEntries())
        if (QN7DoneTexts::isAgainEligible(e))
            out << e;
    return out;
}

QString QN7DoneTab::accountLabel(const DoneUploadEntry &entry) const
{
    // An empty label covers both cases, accounts not shown and no record for the file.
    if (!m_options.showsAccount)
        return {};
    const auto record = m_station->doneRecord(entry);
    return record ? record->label() : QString();
}

std::optional<QUrl> QN7DoneTab::thumbnailURL(const DoneUploadEntry &entry) const
{
    if (!m_station->prefs().showThumbnails())
        return std::nullopt;
    const QUrl file = doneFileURL(entry);
    // A movie is shown by its partner file from the same folder; without a partner it has no
    // thumbnail. Other files are their own picture.
    if (entry.kind == QN7ItemKind::movie)
        return entry.hasPartner
                   ? std::optional(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).dir().filePath(entry.partnerName)))
                   : std::nullopt;
    return file;
}

QUrl QN7DoneTab::doneFileURL(const DoneUploadEntry &entry) const
{
    return QUrl::fromLocalFile(QDir(m_station->queue()->config().doneFolder.toLocalFile()).filePath(entry.fileName));
}

QList<QUrl> QN7DoneTab::urls(const QList<DoneUploadEntry> &entries) const
{
    QList<QUrl> out;
    for (const DoneUploadEntry &e : entries)
        out << doneFileURL(e);
    return out;
}

void QN7DoneTab::refilter()
{
    const std::optional<QString> filter = accountFilter();
    if (!filter) {
        // Without a filter every row passes whatever the records say: only a filter that was
        // set before needs the rows filtered again.
        if (m_filtered)
            m_visible->setAccepts({});
        // Cleared after the rows are released, so the next refilter without a filter leaves the
        // model alone.
        m_filtered = false;
    } else {
        m_filtered = true;
        // The label is copied into the function, so a new choice of account takes effect when
        // refilter runs again. Setting the function again also re-reads the records, which is what
        // a new index revision needs.
        m_visible->setAccepts([this, label = *filter](const DoneUploadEntry &e) {
            // Files without a record show under every account.
            const auto record = m_station->doneRecord(e);
            return !record || record->label() == label;
        });
    }
    // The number of visible rows may have changed, and with it the counts and the buttons.
    showState();
}

void QN7DoneTab::setListHeight(std::optional<int> height)
{
    if (height) {
        // Equal minimum and maximum fix the height; without a value the list may shrink to nothing
        // and grow to maximumListHeight.
        m_area->setMinimumHeight(*height);
        m_area->setMaximumHeight(*height);
    } else {
        m_area->setMinimumHeight(0);
        m_area->setMaximumHeight(maximumListHeight);
    }
}

void QN7DoneTab::fillAvailableHeight(int minimum)
{
    // Keeps the lower limit and lifts the upper one, undoing the limit from setListHeight.
    m_area->setMinimumHeight(minimum);
    m_area->setMaximumHeight(QWIDGETSIZE_MAX);
}

int QN7DoneTab::footerBottom() const
{
    // Measured in the window's coordinates, so it can be compared with positions outside this tab.
    return m_footer->mapTo(window(), QPoint(0, m_footer->height())).y();
}

bool QN7DoneTab::eventFilter(QObject *watched, QEvent *event)
{
    // The list's scrolling keys are tried first; a key used there does not reach the Space
    // handling below.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        QN7ListKeys::scroll(m_list, static_cast<QKeyEvent *>(event)))
        return true;
    if (watched == m_footer && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        Q_EMIT footerMoved();
    // In selection mode Space ticks the row the keyboard is on, as a click does.
    if (watched == m_list && event->type() == QEvent::KeyPress && m_selection->isSelecting() &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space && m_list->currentIndex().isValid()) {
        // Returning true afterwards keeps the view from handling the same key press again.
        rowClicked(m_list->currentIndex());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- state shown ----

void QN7DoneTab::showState()
{
    // Everything is read afresh and set again, so calls may come in any order and as often as
    // needed.
    DoneUploadsModel *done = m_station->done();
    const bool selecting = m_selection->isSelecting();
    const bool busy = isBusy();
    const int visible = m_visible->rowCount();
    const QList<DoneUploadEntry> selected = selectedEntries();
    int eligible = 0;
    for (const DoneUploadEntry &e : selected)
        eligible += QN7DoneTexts::isAgainEligible(e) ? 1 : 0;
    // An empty list does not count as fully selected, or the button would offer to clear ticks
    // that are not there.
    const bool allSelected = visible > 0 && selected.size() == visible;

    m_bar->setVisible(selecting);
    const auto &removal = m_station->removeProgress();
    // The cast relies on buildBar having put this page into a stack.
    auto *stack = static_cast<QStackedWidget *>(m_barButtons->parentWidget());
    stack->setCurrentWidget(removal ? m_barProgress : m_barButtons);
    if (removal) {
        // A maximum of 0 would turn the bar into a busy indicator, so totals below 2 are shown as
        // 1.
        m_removeBar->setMaximum(removal->second < 2 ? 1 : removal->second);
        m_removeBar->setValue(removal->first);
        m_moving->setText(QN7DoneTexts::moving(removal->first, removal->second));
    }
    m_selectAll->setText(QN7DoneTexts::selectAllButton(allSelected));
    m_selectAll->setEnabled(visible > 0);
    // Uploading again counts the eligible entries, the trash counts all: with 5 ticked and 3
    // eligible the two buttons get 3 and 5.
    m_again->setText(QN7DoneTexts::againButton(eligible));
    m_again->setEnabled(eligible > 0 && !busy);
    m_again->setToolTip(QN7DoneTexts::againTooltip(eligible, selected.size()));
    m_trash->setText(QN7DoneTexts::trashButton(selected.size()));
    m_trash->setEnabled(!selected.isEmpty() && !busy);

    // Before the first scan the list stays an empty list, not the "nothing" text.
    m_area->setCurrentWidget(done->isLoaded() && done->entries().isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    // Both the folder scan and the done index must be loaded before the caption gets its real
    // counts.
    m_caption->setText(QN7DoneTexts::caption(done->isLoaded() && m_station->isDoneIndexLoaded(), done->entries().size(),
                                             done->totalCount(), done->todayCount()));
    const bool withBreakdown = done->isLoaded() && done->breakdown().files > 0;
    m_breakdown->setVisible(withBreakdown);
    if (withBreakdown)
        m_breakdown->setText(QN7DoneTexts::breakdown(done->breakdown()));
    m_select->setText(selecting ? QStringLiteral("Done") : QStringLiteral("Select"));
    // In selection mode the button stays enabled even if the list has become empty, otherwise the
    // mode could not be left.
    m_select->setEnabled(selecting || !done->entries().isEmpty());
}

// ---- actions ----

void QN7DoneTab::rowClicked(const QModelIndex &index)
{
    if (!m_selection->isSelecting())
        return;
    // A click outside the entries gives null and changes nothing.
    if (const DoneUploadEntry *e = m_visible->entry(index))
        m_selection->toggle(e->id);
}

void QN7DoneTab::selectAllOrNone()
{
    const QList<DoneUploadEntry> visible = visibleEntries();
    // Ticked entries are counted among the visible ones, so equal sizes mean that every visible
    // row is ticked.
    if (!visible.isEmpty() && selectedEntries().size() == visible.size()) {
        m_selection->setIds({});
        return;
    }
    QSet<QString> ids;
    for (const DoneUploadEntry &e : visible)
        ids.insert(e.id);
    // Replaces the whole set, so ids that are not visible lose their ticks; one changed signal
    // covers all rows.
    m_selection->setIds(ids);
}

void QN7DoneTab::uploadAgainChosen()
{
    // Ticked entries that are not eligible are left out here and keep their ticks.
    const QList<DoneUploadEntry> entries = againEntries();
    if (entries.isEmpty())
        return;
    // Exactly againWithoutAsking entries still go ahead without a question; one more brings it up.
    if (entries.size() > againWithoutAsking) {
        confirm(QN7DoneTexts::againTitle(entries.size()), QN7DoneTexts::againMessage(entries),
                QStringLiteral("Upload Again"), entries, false);
        return;
    }
    runConfirmed(entries, false);
}

void QN7DoneTab::askMoveToTrash(const QList<DoneUploadEntry> &entries)
{
    // Shared by the bar and the row menu; moving to the trash is asked about even for one file.
    if (entries.isEmpty())
        return;
    confirm(QN7DoneTexts::trashTitle(entries), QN7DoneTexts::trashMessage(entries), QStringLiteral("Move to Trash"),
            entries, true);
}

void QN7DoneTab::confirm(const QString &title, const QString &message, const QString &action,
                         const QList<DoneUploadEntry> &entries, bool trash)
{
    // One question at a time: closing the earlier one counts as dismissing it, so its entries are
    // dropped.
    if (m_confirmation)
        m_confirmation->close();
    auto *box = new QMessageBox(window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    // The texts are built from entries, so characters that look like markup are shown as written.
    box->setTextFormat(Qt::PlainText);
    QPushButton *go = box->addButton(action, trash ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return and Escape both land on Cancel, so going ahead takes a deliberate choice of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The entries wait in the dialog until it is answered; dismissing it in any way drops them.
    connect(box, &QMessageBox::finished, this, [this, box, go, entries, trash] {
        // The clicked button is compared, not the result code, because custom buttons do not give
        // a standard result.
        if (box->clickedButton() == go)
            runConfirmed(entries, trash);
    });
    m_confirmation = box;
    box->open();
}

void QN7DoneTab::runConfirmed(const QList<DoneUploadEntry> &entries, bool trash)
{
    // The ticks go first, so the bar stops counting these files before the station starts to move
    // them.
    m_selection->remove(entries);
    const QList<QUrl> files = urls(entries);
    if (trash)
        m_station->moveToTrash(files);
    else
        m_station->uploadAgain(files);
}

// The actions hold their own copy of the entry, since the model may change while the menu is open.
// Whether they are enabled is decided once, when the menu is built.
QMenu *QN7DoneTab::rowMenu(const DoneUploadEntry &entry, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const bool busy = isBusy();
    QAction *again =
        menu->addAction(QStringLiteral("Upload Again"), this, [this, entry] { runConfirmed({entry}, false); });
    // A single row is uploaded again without a question, unlike a large selection from the bar.
    again->setEnabled(QN7DoneTexts::isAgainEligible(entry) && !busy);
    menu->addAction(QStringLiteral("Show in File Manager"), this,
                    [this, entry] { QN7Reveal::reveal(doneFileURL(entry).toLocalFile()); });
    menu->addSeparator();
    QAction *trash =
        menu->addAction(QStringLiteral("Move to Trash…"), this, [this, entry] { askMoveToTrash({entry}); });
    trash->setEnabled(!busy);
    return menu;
}

void QN7DoneTab::showRowMenu(const QPoint &pos)
{
    // In selection mode the bar offers the actions, for all ticked rows together.
    if (m_selection->isSelecting())
        return;
    const DoneUploadEntry *e = m_visible->entry(m_list->indexAt(pos));
    if (!e)
        return;
    QMenu *menu = rowMenu(*e, this);
    // popup returns at once, so the menu must delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The view reports the position in its viewport's coordinates, so it is mapped from there and
    // not from the list's frame.
    menu->popup(m_list->viewport()->mapToGlobal(pos));
}
