#include "FrontSide.h"

#include "AddFilesCommand.h"
#include "NamedSymbol.h"
#include "QN7AccountCheckRow.h"
#include "QN7AddFiles.h"
#include "QN7DropZone.h"
#include "QN7ImportRow.h"
#include "QN7StationMessage.h"
#include "QN7UploadQueue.h"
#include "QN7UploadQueueSection.h"
#include "QN7UploadStation.h"
#include "ReduceMotion.h"
#include "RunPauseButton.h"
#include "StatusLine.h"
#include "SystemColors.h"
#include "VersionFooter.h"
#include "SteadyBoxLayout.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// "Drop to add" over the whole page while a drag hovers; it takes no clicks.
class DropOverlay : public QWidget {
public:
    explicit DropOverlay(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        const QRectF area = QRectF(rect()).adjusted(6, 6, -6, -6);
        QColor wash = accent;
        wash.setAlphaF(0.28);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawRoundedRect(area, 14, 14);
        p.setPen(QPen(accent, 4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(area.adjusted(2, 2, -2, -2), 12, 12);

        QFont title = font();
        title.setBold(true);
        title.setPixelSize(20);
        const QString text = QStringLiteral("Drop to add");
        const QFontMetrics fm(title);
        const qreal w = qMax<qreal>(fm.horizontalAdvance(text), 44) + 56;
        const qreal h = 44 + 10 + fm.height() + 40;
        const QRectF badge(area.center().x() - w / 2, area.center().y() - h / 2, w, h);
        for (int i = 3; i >= 1; --i) { // a soft shadow under the badge
            QColor shade(0, 0, 0, 28);
            p.setPen(Qt::NoPen);
            p.setBrush(shade);
            p.drawRoundedRect(badge.adjusted(-i * 2, -i * 2 + 2, i * 2, i * 2 + 2), 14 + i * 2, 14 + i * 2);
        }
        p.setBrush(accent);
        p.drawRoundedRect(badge, 14, 14);
        NamedSymbol::paint(&p, QRectF(badge.center().x() - 22, badge.top() + 20, 44, 44),
                           QStringLiteral("tray.and.arrow.down.fill"), Qt::white);
        p.setPen(Qt::white);
        p.setFont(title);
        p.drawText(QRectF(badge.left(), badge.top() + 20 + 44 + 10, badge.width(), fm.height()), Qt::AlignCenter, text);
    }
};
} // namespace

FrontSide::FrontSide(QN7UploadStation *station, QWidget *parent) : QWidget(parent), m_station(station)
{
    setAcceptDrops(true);
    // The status line changes while uploads run: the page keeps its new texts to itself unless
    // they need other room.
    auto *column = new SteadyBoxLayout(QBoxLayout::TopToBottom, this);
    column->setContentsMargins(16, 6, 16, 0);
    column->setSpacing(8);

    // Destination line: the text, then the account check at the far end, or stacked below it
    // when the window is too narrow for one row.
    m_destinationLine = new QWidget(this);
    m_destination = new QLabel(m_destinationLine);
    m_destination->setTextFormat(Qt::RichText); // account and location are escaped before they go in
    m_destination->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // One line that may be cut: it never holds the window wide.
    m_destination->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_checkRow = new QN7AccountCheckRow(station->account(), m_destinationLine);
    new QGridLayout(m_destinationLine);
    column->addWidget(m_destinationLine);

    auto *runRow = new QHBoxLayout;
    runRow->setSpacing(8);
    m_run = new RunPauseButton(station, this);
    m_status = new StatusLine(station, this);
    runRow->addWidget(m_run);
    runRow->addWidget(m_status, 1);
    column->addLayout(runRow);

    m_import = new QN7ImportRow(station, QN7ImportRow::Layout::oneLine, this);
    column->addWidget(m_import);
    // What the station says of adding files and of the done list's actions, below the import's
    // progress: the page has no drop zone to show it in.
    m_message = new QN7StationMessage(station, this);
    column->addWidget(m_message);

    QN7UploadQueueSection::Options options;
    options.showsAccount = true;
    options.accountSelection = QString();
    options.showsTitle = false;
    m_queue = new QN7UploadQueueSection(station, options, this);
    // The lists take the page's spare height and scroll inside it; the version line stays below.
    m_queue->fillAvailableHeight();
    column->addWidget(m_queue, 1);

    m_footer = new VersionFooter(this);
    column->addWidget(m_footer);

    m_overlay = new DropOverlay(this);

    connect(station->queue(), &QN7UploadQueue::configChanged, this, &FrontSide::followConfig);
    connect(&AddFilesCommand::shared(), &AddFilesCommand::addFiles, this, [this] {
        if (m_station)
            m_chooser = QN7AddFiles::chooseFiles(window(), m_station);
    });
    connect(&AddFilesCommand::shared(), &AddFilesCommand::addFolder, this, [this] {
        if (m_station)
            m_chooser = QN7AddFiles::chooseFolder(window(), m_station);
    });
    followConfig();
}

void FrontSide::followConfig()
{
    if (!m_station)
        return;
    const QN7UploadConfig &config = m_station->queue()->config();
    QPalette active = palette();
    active.setCurrentColorGroup(QPalette::Active); // the page is disabled while the settings show
    const QColor secondary =
        SystemColors::legible(SystemColors::secondary(active), active.color(QPalette::Window), 3.0);
    m_destination->setText(QStringLiteral("Sending to %1: <span style=\"font-weight:600; color:%2\">%3 / %4</span>")
                               .arg(m_station->setID().toHtmlEscaped(), secondary.name(),
                                    config.account.toHtmlEscaped(), config.locationID.toHtmlEscaped()));
    layoutDestination();
}

void FrontSide::layoutDestination()
{
    auto *grid = static_cast<QGridLayout *>(m_destinationLine->layout());
    const int needed = m_destination->sizeHint().width() + 12 + m_checkRow->sizeHint().width();
    // The page margins and the grid spacing come off the width; a little slack keeps the text
    // whole rather than cut.
    const bool stacked = width() > 0 && needed + 24 > width() - 32;
    if (stacked == m_stacked && grid->count() > 0)
        return;
    m_stacked = stacked;
    grid->removeWidget(m_destination);
    grid->removeWidget(m_checkRow);
    grid->setContentsMargins(0, 0, 0, 0);
    if (stacked) {
        grid->setVerticalSpacing(6);
        grid->addWidget(m_destination, 0, 0, Qt::AlignLeft);
        grid->addWidget(m_checkRow, 1, 0, Qt::AlignRight);
    } else {
        grid->setHorizontalSpacing(12);
        grid->addWidget(m_destination, 0, 0, Qt::AlignLeft);
        grid->addWidget(m_checkRow, 0, 1, Qt::AlignRight);
    }
}

void FrontSide::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The account's colour is written into the line's text: a new look writes it again.
    if (event->type() == QEvent::PaletteChange)
        followConfig();
}

void FrontSide::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
    layoutDestination();
}

void FrontSide::setTargeted(bool on)
{
    if (on == m_overlay->isVisible())
        return;
    m_overlay->setVisible(on);
    if (on)
        m_overlay->raise();
}

void FrontSide::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        setTargeted(true);
    }
}

void FrontSide::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void FrontSide::dragLeaveEvent(QDragLeaveEvent *event)
{
    setTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void FrontSide::dropEvent(QDropEvent *event)
{
    setTargeted(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    // Any URL counts as taken; only local files are added.
    event->acceptProposedAction();
    if (m_station)
        QN7DropZone::accept(urls, m_station);
}
