#include "QN7UploadQueueSection.h"

#include "AccessibleViews.h"
#include "FileManagerReveal.h"
#include "FrameClock.h"
#include "PillTabs.h"
#include "QN7DoneSelection.h"
#include "QN7DoneTab.h"
#include "QN7ForUploadsList.h"
#include "QN7PillMenu.h"
#include "QN7QueueModel.h"
#include "QN7QueueRateText.h"
#include "QN7QueueRow.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "SettingsStore.h"
#include "SteadyBoxLayout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString forUploadsValue = QStringLiteral("forUploads");
const QString doneUploadsValue = QStringLiteral("doneUploads");

} // namespace

QN7UploadQueueSection::QN7UploadQueueSection(QN7UploadStation *station, const Options &options, QWidget *parent)
    : QN7Section(options.showsTitle ? QStringLiteral("Queue") : QString(), new QWidget, nullptr, parent)
    , m_station(station)
    , m_options(options)
    , m_accountSelection(options.accountSelection)
    , m_selection(new QN7DoneSelection(this))
{
    AccessibleViews::install();
    // The speed and the tabs' counts change while uploads run: the section keeps their new texts
    // to itself unless they need other room.
    auto *column = new SteadyBoxLayout(QBoxLayout::TopToBottom, content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *tabRow = new QHBoxLayout;
    tabRow->setSpacing(8);
    m_tabs = new PillTabs({}, PillTabsSize::small, PillTabsStyle::accent);
    // The tab list's own name; each tab is read with its title.
    m_tabs->setAccessibleName(QStringLiteral("Queue"));
    m_tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tabs, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QN7UploadConfig &config = m_station->queue()->config();
        menu->addAction(QStringLiteral("Show forUpload in File Manager"), this,
                        [folder = config.forUploadFolder.toLocalFile()] { FileManagerReveal::openFolder(folder); });
        menu->addAction(QStringLiteral("Show doneUpload in File Manager"), this,
                        [folder = config.doneFolder.toLocalFile()] { FileManagerReveal::openFolder(folder); });
        menu->popup(m_tabs->mapToGlobal(pos));
    });
    tabRow->addWidget(m_tabs);
    tabRow->addStretch(1);
    auto *trailing = new QHBoxLayout;
    trailing->setSpacing(8);
    trailing->setContentsMargins(0, 0, 16, 0);
    m_rate = new QN7QueueRateText(station->queue());
    trailing->addWidget(m_rate);
    if (m_accountSelection) {
        m_accountMenu = new QN7PillMenu(QStringLiteral("All accounts"), station->accountOptions());
        m_accountMenu->setAccessibleName(QStringLiteral("Account shown"));
        m_accountMenu->setSelection(*m_accountSelection);
        connect(m_accountMenu, &QN7PillMenu::selectionChanged, this, &QN7UploadQueueSection::setAccountSelection);
        trailing->addWidget(m_accountMenu);
    }
    tabRow->addLayout(trailing);
    column->addLayout(tabRow);

    m_forUploads = new QN7ForUploadsList(station);
    QN7DoneTab::Options doneOptions;
    doneOptions.showsAccount = options.showsAccount;
    doneOptions.accountFilter = [this]() -> std::optional<QString> {
        // A selection, when the section has one, decides; else the fixed filter.
        return m_accountSelection ? m_accountSelection : m_options.accountFilter;
    };
    m_done = new QN7DoneTab(station, m_selection, doneOptions);
    m_lists = new QStackedWidget;
    m_lists->addWidget(m_forUploads);
    m_lists->addWidget(m_done);
    column->addWidget(m_lists, 1);

    connect(m_forUploads, &QN7ForUploadsList::captionBottomChanged, this, [this](int y) {
        if (shownList() == m_forUploads)
            updateFillHeight(y);
    });
    connect(m_done, &QN7DoneTab::footerMoved, this, [this] {
        if (shownList() == m_done)
            updateFillHeight(m_done->footerBottom());
    });

    connect(m_tabs, &PillTabs::selectionChanged, this, [this](const QVariant &value) {
        m_station->prefs().defaults()->setValue(m_station->prefs().key(QN7UploadPrefs::Key::listTab), value.toString());
    });
    const QString tabKey = station->prefs().key(QN7UploadPrefs::Key::listTab);
    connect(station->prefs().defaults(), &SettingsStore::changed, this, [this, tabKey](const QString &key) {
        if (key == tabKey)
            applyTab();
    });

    // Both titles show the station's published counts, taken as they go out (at most once a
    // frame) like every other count on the page: a file just sent is never in both tabs, nor in
    // the done tab before the status line counts it done.
    connect(station, &QN7UploadStation::countsChanged, this, &QN7UploadQueueSection::updateTitles);
    // Every upload adds a done record; the account menu lists the records' accounts (a walk
    // over all of them). It follows at most once a frame, and only while it is shown (showing
    // the done tab brings it up to date).
    auto *accountsSoon = new QTimer(this);
    connect(accountsSoon, &QTimer::timeout, this, [this] {
        if (m_accountMenu && !m_accountMenu->isHidden())
            updateAccountMenu();
    });
    connect(station, &QN7UploadStation::doneIndexRevisionChanged, this,
            [accountsSoon] { FrameClock::startAtNextFrame(accountsSoon); });
    // The current account and location are one of the options: a new one shows at once.
    connect(station->queue(), &QN7UploadQueue::configChanged, this, &QN7UploadQueueSection::updateAccountMenu);

    updateTitles();
    applyTab();
}

QN7UploadQueueSection::~QN7UploadQueueSection() = default;

QString QN7UploadQueueSection::forUploadsTitle(std::optional<int> rows)
{
    // Unknown while the folder cannot be read: no number rather than the last good one.
    return rows ? QStringLiteral("forUploads (%1)").arg(QLocale().toString(*rows)) : forUploadsValue;
}

QString QN7UploadQueueSection::doneUploadsTitle(bool loaded, int total)
{
    return loaded ? QStringLiteral("doneUploads (%1)").arg(QLocale().toString(total)) : doneUploadsValue;
}

std::optional<double> QN7UploadQueueSection::nextFillHeight(double fillHeight, std::optional<double> fillBottom,
                                                            std::optional<double> captionBottom)
{
    if (!fillBottom || !captionBottom)
        return std::nullopt;
    double candidate = fillHeight + (*fillBottom - *captionBottom);
    if (candidate <= minimumFillHeight)
        candidate = minimumFillHeight;
    // Half a point or less ends the loop of measuring and resizing.
    if (std::abs(candidate - fillHeight) <= 0.5)
        return std::nullopt;
    return candidate;
}

QString QN7UploadQueueSection::listTab() const
{
    return m_station->prefs()
        .defaults()
        ->value(m_station->prefs().key(QN7UploadPrefs::Key::listTab), forUploadsValue)
        .toString();
}

QWidget *QN7UploadQueueSection::shownList() const
{
    return m_lists->currentWidget();
}

void QN7UploadQueueSection::setFillBottom(std::optional<int> y)
{
    m_options.fillBottom = y;
    const std::optional<int> height = y ? std::optional<int>(int(std::lround(m_fillHeight))) : std::nullopt;
    m_forUploads->setListHeight(height);
    m_done->setListHeight(height);
    // The lists report their footers when they move inside the list; a new bottom (the page
    // measured after a layout) asks the shown one where its footer is now.
    if (y)
        updateFillHeight(shownList() == m_done ? m_done->footerBottom() : m_forUploads->captionBottom());
}

void QN7UploadQueueSection::fillAvailableHeight()
{
    // A measured bottom would chase the footer: a list made taller pushes the footer down, which
    // asks for a taller list again. The layout's share needs no measuring.
    m_options.fillBottom.reset();
    m_forUploads->fillAvailableHeight(minimumFillHeight);
    m_done->fillAvailableHeight(minimumFillHeight);
}

void QN7UploadQueueSection::updateFillHeight(int captionBottom)
{
    const auto next = nextFillHeight(m_fillHeight, m_options.fillBottom, captionBottom);
    if (!next)
        return;
    m_fillHeight = *next;
    const int height = int(std::lround(m_fillHeight));
    m_forUploads->setListHeight(height);
    m_done->setListHeight(height);
}

void QN7UploadQueueSection::setAccountSelection(const QString &label)
{
    if (!m_accountSelection || *m_accountSelection == label)
        return;
    m_accountSelection = label;
    if (m_accountMenu)
        m_accountMenu->setSelection(label);
    m_done->refilter();
    Q_EMIT accountSelectionChanged(label);
}

void QN7UploadQueueSection::updateAccountMenu()
{
    if (m_accountMenu)
        m_accountMenu->setOptions(m_station->accountOptions());
}

void QN7UploadQueueSection::updateTitles()
{
    // The list's rows (photos, movies, thumbnails waiting for their movie).
    const QN7UploadCounts &c = m_station->counts();
    const std::optional<int> listed =
        c.folderUnreadable ? std::nullopt : std::optional<int>(c.waitingWith(true) + c.failed);
    m_tabs->setTabs({PillTab{forUploadsValue, forUploadsTitle(listed), {}, std::nullopt},
                     PillTab{doneUploadsValue, doneUploadsTitle(c.doneLoaded, c.doneTotal), {}, std::nullopt}});
}

void QN7UploadQueueSection::applyTab()
{
    const QString tab = listTab();
    m_tabs->setSelection(tab);
    const bool done = tab == doneUploadsValue;
    m_lists->setCurrentWidget(done ? static_cast<QWidget *>(m_done) : m_forUploads);
    if (m_accountMenu) {
        m_accountMenu->setVisible(done);
        if (done)
            updateAccountMenu();
    }
    if (tab == m_shownTab)
        return;
    const bool first = m_shownTab.isNull();
    m_shownTab = tab;
    if (first)
        return;
    if (done)
        m_station->refreshDone(false);
    else
        m_selection->setSelecting(false);
    keepFocusShown();
}

void QN7UploadQueueSection::keepFocusShown()
{
    // A click or a key on a tab puts the focus on the tabs; a screen reader's press leaves it
    // where it was. Focus on the page that went is handed by the page stack to the one that came,
    // to the control that last had it there, which may be hidden by now (the done list's
    // selection bar, gone with the select mode): a key would then act on something no one sees.
    // The focus goes to the tabs instead, as a click puts it.
    QWidget *focus = QApplication::focusWidget();
    if (focus && m_lists->isAncestorOf(focus) && !focus->isVisible())
        m_tabs->setFocus(Qt::OtherFocusReason);
}

void QN7UploadQueueSection::showEvent(QShowEvent *event)
{
    QN7Section::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    m_station->refreshDone(false);
}
