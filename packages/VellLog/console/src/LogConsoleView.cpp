/*
 * Builds the console and joins its controls to the model. A picked level, a picked category or
 * typed text ends in applyFilter(), which hands all three values to the model; the model's signals
 * then refresh the category picker and the count line and scroll the list. Of the filter, the view
 * stores only the chosen category, because that picker is refilled whenever the set of categories
 * changes; level and search text are read from their widgets. Clearing goes to the sink and comes
 * back through the model.
 */
#include "LogConsoleView.h"

#include "AccessibleComboBox.h"
#include "FileManagerReveal.h"
#include "Log.h"
#include "LogConsoleModel.h"
#include "LogRow.h"
#include "MemoryLogSink.h"
#include "RoundedPanel.h"
#include "ScaledFont.h"

#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A path on one line, shortened in the middle when it does not fit.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A fixed small width lets the layout squeeze the label; the full path's width would otherwise
    // keep the console from getting narrower.
    QSize minimumSizeHint() const override { return QSize(40, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        // The text is shortened at paint time for the current width, so text() and the tooltip
        // keep the whole path.
        p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
    }
};

const char kPicker[] = "vellConsolePicker";

// Qt names a combo box by its current text on Linux and leaves the name to a label beside it,
// which the console's toolbar has none of: its pickers are read by their names.
QAccessibleInterface *pickerFactory(const QString &, QObject *object)
{
    // Qt asks the factory about other objects too. Returning null for an unmarked one leaves it to
    // Qt's own interfaces.
    if (auto *box = qobject_cast<QComboBox *>(object); box && box->property(kPicker).toBool())
        return new AccessibleComboBox(box);
    return nullptr;
}

// Marks a picker before anything asks for its interface (Qt keeps the first one made).
void namePicker(QComboBox *box, const QString &name)
{
    // The static's initialiser runs once per process, so several pickers and consoles share one
    // installed factory.
    static const bool installed = [] {
        QAccessible::installFactory(pickerFactory);
        return true;
    }();
    Q_UNUSED(installed);
    box->setProperty(kPicker, true);
    box->setAccessibleName(name);
}

} // namespace

// The model is created before the body runs, because the list, the connections and applyFilter()
// need it. The widgets come next, then the model's connections, and last the first filter,
// category list and count.
LogConsoleView::LogConsoleView(MemoryLogSink *sink, const QString &filePath, QWidget *parent)
    : QWidget(parent)
    , m_sink(sink)
    , m_filePath(filePath)
    , m_model(new LogConsoleModel(sink, this))
    , m_category(QString::fromLatin1(LogConsoleModel::allCategories))
{
    auto *root = new QVBoxLayout(this);
    root->setSpacing(6);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    m_level = new QComboBox(this);
    m_level->setObjectName(QStringLiteral("levelPicker"));
    namePicker(m_level, QStringLiteral("Level"));
    // The level travels as the item's data; minLevel() and the handler below read it back from
    // there.
    for (const LogLevel level : LogLevels::all())
        m_level->addItem(LogLevels::displayName(level), int(level));
    // Uses the level's number as the index, so LogLevels::all() must list the levels in the order
    // of their values. Setting the index in code does not emit activated.
    m_level->setCurrentIndex(int(Log::shared().minimumLevel()));
    m_level->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(m_level);
    // Only a person's pick moves the facade, not the view's own setup.
    connect(m_level, &QComboBox::activated, this, [this](int index) {
        Log::shared().setMinimumLevel(LogLevel(m_level->itemData(index).toInt()));
        applyFilter();
    });

    m_categories = new QComboBox(this);
    m_categories->setObjectName(QStringLiteral("categoryPicker"));
    namePicker(m_categories, QStringLiteral("Category"));
    m_categories->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(m_categories);
    // Listens to activated rather than currentIndexChanged: refreshCategories() empties and
    // refills this box, and those index changes would overwrite m_category.
    connect(m_categories, &QComboBox::activated, this, [this](int index) {
        m_category = m_categories->itemText(index);
        applyFilter();
    });

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("filterField"));
    m_search->setPlaceholderText(QStringLiteral("Filter"));
    // A placeholder is gone once something is typed: the field keeps its name.
    m_search->setAccessibleName(QStringLiteral("Filter"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(120);
    bar->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, this, &LogConsoleView::applyFilter);

    m_autoscroll = new QCheckBox(QStringLiteral("Auto-scroll"), this);
    m_autoscroll->setObjectName(QStringLiteral("autoscroll"));
    m_autoscroll->setChecked(true);
    bar->addWidget(m_autoscroll);
    bar->addStretch(1);

    auto *copy = new QPushButton(QStringLiteral("Copy All"), this);
    copy->setObjectName(QStringLiteral("copyAll"));
    connect(copy, &QPushButton::clicked, this, &LogConsoleView::copyAll);
    bar->addWidget(copy);
    auto *clearButton = new QPushButton(QStringLiteral("Clear"), this);
    clearButton->setObjectName(QStringLiteral("clear"));
    connect(clearButton, &QPushButton::clicked, this, &LogConsoleView::clear);
    bar->addWidget(clearButton);
    if (!m_filePath.isEmpty()) {
        auto *revealButton = new QPushButton(QStringLiteral("Reveal"), this);
        revealButton->setObjectName(QStringLiteral("reveal"));
        connect(revealButton, &QPushButton::clicked, this, &LogConsoleView::reveal);
        bar->addWidget(revealButton);
    }
    // Runs before the frame, list and count line exist, so it reaches only the toolbar's widgets
    // and their children. The attribute matters on macOS alone.
    for (QWidget *w : findChildren<QWidget *>())
        w->setAttribute(Qt::WA_MacSmallSize);
    root->addLayout(bar);

    // The text background, outlined by a 1-point separator line with 5-point rounded corners.
    auto *frame = new RoundedPanel({QPalette::Base, 1.0, QPalette::Mid, 5}, this);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(7, 7, 7, 7); // the outline and 6 points of padding
    m_list = new QListView(frame);
    m_list->setObjectName(QStringLiteral("rows"));
    m_list->setAccessibleName(QStringLiteral("Log entries"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the panel's own background show through the list.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new LogRow(m_list));
    m_list->setSpacing(0);
    // A row's height depends on the width its text wraps to, so a resize has to lay the rows out
    // again.
    m_list->setResizeMode(QListView::Adjust);
    // Lays out a long list in portions between events instead of blocking on all rows at once.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport's width, and with it the wrapping, the same
    // whether or not the rows fit.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The rows' text can be selected and copied.
    auto *copySelection = new QAction(m_list);
    copySelection->setShortcut(QKeySequence::Copy);
    // Works only while the list itself has the focus, so the filter field keeps its own copy
    // shortcut.
    copySelection->setShortcutContext(Qt::WidgetShortcut);
    connect(copySelection, &QAction::triggered, this, [this] {
        QModelIndexList rows = m_list->selectionModel()->selectedRows();
        // The selection model promises no row order; sorting the indexes copies the lines as they
        // stand in the list.
        std::sort(rows.begin(), rows.end());
        QStringList lines;
        for (const QModelIndex &i : rows)
            lines.append(i.data().toString());
        QGuiApplication::clipboard()->setText(lines.join(u'\n'));
    });
    m_list->addAction(copySelection);
    frameLayout->addWidget(m_list);
    root->addWidget(frame, 1);

    auto *countRow = new QHBoxLayout;
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("countLine"));
    m_count->setFont(scaledFont(m_count->font(), 0.85));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    countRow->addWidget(m_count);
    if (!m_filePath.isEmpty()) {
        countRow->addStretch(1);
        auto *path = new MiddleElidedLabel(m_filePath, this);
        path->setObjectName(QStringLiteral("filePath"));
        path->setTextFormat(Qt::PlainText);
        path->setFont(scaledFont(path->font(), 0.85));
        path->setForegroundRole(QPalette::PlaceholderText);
        path->setToolTip(m_filePath);
        countRow->addWidget(path, 1);
    }
    root->addLayout(countRow);

    connect(m_model, &LogConsoleModel::categoriesChanged, this, &LogConsoleView::refreshCategories);
    connect(m_model, &LogConsoleModel::countsChanged, this, &LogConsoleView::refreshCount);
    connect(m_model, &LogConsoleModel::modelReset, this, &LogConsoleView::refreshCount);
    // Fires only when a new entry passes the filter; hidden entries change the count line but do
    // not scroll.
    connect(m_model, &LogConsoleModel::rowsInserted, this, [this] {
        if (m_autoscroll->isChecked() && m_model->rowCount() > 0)
            scrollToEnd();
    });
    applyFilter();
    refreshCategories();
    // The model counted the sink's entries before these connections existed, and a filter that
    // stays as it was tells nothing: the first count is read here.
    refreshCount();
}

LogConsoleView::~LogConsoleView() = default;

LogLevel LogConsoleView::minLevel() const
{
    return LogLevel(m_level->currentData().toInt());
}

QString LogConsoleView::category() const
{
    return m_category;
}

QString LogConsoleView::search() const
{
    return m_search->text();
}

bool LogConsoleView::autoscroll() const
{
    return m_autoscroll->isChecked();
}

// Cheap to call at any time: the model ignores a filter equal to the one it has.
void LogConsoleView::applyFilter()
{
    m_model->setFilter(minLevel(), m_category, m_search->text());
}

void LogConsoleView::refreshCategories()
{
    QStringList names = m_model->categories();
    // A chosen category that no longer occurs stays chosen (and shows no rows).
    if (!names.contains(m_category))
        names.append(m_category);
    // Refilling loses the current index, so it is set again by name. With "net" chosen but gone
    // and "app" left, the names are All, app, net and the index is 2.
    m_categories->clear();
    m_categories->addItems(names);
    m_categories->setCurrentIndex(names.indexOf(m_category));
}

// Shown rows against all entries of the sink, such as "0 of 3 lines" when three entries exist and
// none passes.
QString LogConsoleView::countText() const
{
    return QString::number(m_model->rowCount()) + QStringLiteral(" of ") + QString::number(m_model->totalCount()) +
           QStringLiteral(" lines");
}

void LogConsoleView::refreshCount()
{
    m_count->setText(countText());
}

void LogConsoleView::scrollToEnd()
{
    // After the list laid the new rows out.
    QTimer::singleShot(0, m_list, [list = m_list] { list->scrollToBottom(); });
}

// Only the first showing jumps to the end; showing the console again later keeps the reader's
// position. The flag is set even if that first time did not scroll.
void LogConsoleView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce && m_autoscroll->isChecked() && m_model->rowCount() > 0)
        scrollToEnd();
    m_shownOnce = true;
}

void LogConsoleView::copyAll()
{
    QGuiApplication::clipboard()->setText(m_model->copyText());
}

// Only the sink is told. Its cleared signal makes the model rebuild, which empties the rows and
// updates the count. The sink must still exist at this point.
void LogConsoleView::clear()
{
    m_sink->clear();
}

void LogConsoleView::reveal()
{
    // This is public and can be called on a console without a file, where no button exists.
    if (m_filePath.isEmpty())
        return;
    const QFileInfo file(m_filePath);
    // With the file gone, its folder is shown instead: for /a/b.log that is /a.
    FileManagerReveal::reveal(file.exists() ? file.absoluteFilePath() : file.absolutePath());
}
