/*
 * A widget with a dashed border that takes dropped files and folders, or ones picked through its
 * two buttons, and passes them to the upload station. Drops go through accept(), which keeps local
 * files only, while the buttons go through QN7AddFiles. The widget holds no import state: follow()
 * reads it afresh from the station and its queue whenever either signals a change. The only state
 * that steers painting is the drag highlight, set by the drag handlers through setDropTargeted().
 */
#include "QN7DropZone.h"

#include "NamedSymbol.h"
#include "QN7AddFiles.h"
#include "QN7ImportRow.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "SmallText.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *caption(const QString &text)
{
    QLabel *label = SmallText::caption(text);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// Outside text on screen: control characters become blanks.
QString withoutControls(QString text)
{
    // Line breaks and tabs count as control characters too, so a message of several lines becomes
    // one run of text. Each is swapped one for one: "a\nb" turns into "a b".
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text;
}

} // namespace

// The station must not be null: its queue is connected here and follow() reads from it.
QN7DropZone::QN7DropZone(QN7UploadStation *station, QWidget *parent) : QWidget(parent), m_station(station)
{
    setAcceptDrops(true);
    setMinimumHeight(minimumZoneHeight + 16);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(6);
    stack->addStretch(1);

    // The symbol, prompt and buttons share one container so that follow() can hide or show them in
    // a single step.
    m_idle = new QWidget;
    auto *idle = new QVBoxLayout(m_idle);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->setSpacing(6);
    m_symbol = new QLabel;
    m_symbol->setAlignment(Qt::AlignCenter);
    auto *prompt = new QLabel(QStringLiteral("Drop photos, movies or folders here"));
    prompt->setAlignment(Qt::AlignCenter);
    m_chooseFiles = SmallText::button(QStringLiteral("Choose Files…"));
    m_chooseFolder = SmallText::button(QStringLiteral("Choose Folder…"));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_chooseFiles);
    buttons->addWidget(m_chooseFolder);
    buttons->addStretch(1);
    idle->addWidget(m_symbol);
    idle->addWidget(prompt);
    idle->addLayout(buttons);
    stack->addWidget(m_idle);

    m_importRow = new QN7ImportRow(station, QN7ImportRow::Layout::stacked);
    stack->addWidget(m_importRow);
    stack->addWidget(caption(QStringLiteral(
        "A movie needs its thumbnail beside it (name.mp4 + name.mp4.jpg) — drop both, or their folder.")));
    m_message = caption(QString());
    stack->addWidget(m_message);
    stack->addStretch(1);

    // window() is looked up at the click, not now, since the zone may be placed in another window
    // after construction.
    connect(m_chooseFiles, &QPushButton::clicked, this, [this] { QN7AddFiles::chooseFiles(window(), m_station); });
    connect(m_chooseFolder, &QPushButton::clicked, this, [this] { QN7AddFiles::chooseFolder(window(), m_station); });
    connect(station->queue(), &QN7UploadQueue::importProgressChanged, this, &QN7DropZone::follow);
    connect(station, &QN7UploadStation::importMessageChanged, this, &QN7DropZone::follow);
    // No palette event has arrived yet, so a null event asks for the first drawing of the symbol.
    changeEvent(nullptr);
    // Picks up an import or message that was already there before the signals were connected.
    follow();
}

void QN7DropZone::accept(const QList<QUrl> &urls, QN7UploadStation *station)
{
    QList<QUrl> files;
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            files << url;
    // A drop of web links alone ends here, without a call to the station. Two files and one link
    // pass on just the two files.
    if (files.isEmpty() || !station)
        return;
    station->addFiles(files);
}

void QN7DropZone::follow()
{
    // The prompt and buttons give way while the queue reports import progress, and return when it
    // has none.
    m_idle->setVisible(!m_station->queue()->importProgress());
    const std::optional<QString> &message = m_station->importMessage();
    // Visibility is set before the early return, so a message that has gone away also hides its
    // label.
    m_message->setVisible(message.has_value());
    if (!message)
        return;
    m_message->setText(withoutControls(*message));
    // At most two lines; a longer message is cut.
    m_message->setMaximumHeight(m_message->fontMetrics().lineSpacing() * 2 + 2);
}

void QN7DropZone::setDropTargeted(bool on)
{
    // Repeated calls with the same value cost no repaint.
    if (on == m_targeted)
        return;
    m_targeted = on;
    update();
}

QColor QN7DropZone::borderColor() const
{
    if (m_targeted)
        return palette().color(QPalette::Highlight);
    QColor color = palette().color(QPalette::PlaceholderText);
    // Scales the palette's own alpha instead of setting a fixed one, so a colour at 0.5 ends at
    // 0.25 and stays fainter than the text.
    color.setAlphaF(color.alphaF() * 0.5);
    return color;
}

void QN7DropZone::changeEvent(QEvent *event)
{
    if (!event || event->type() == QEvent::PaletteChange) {
        // Multiplying before the integer division keeps the half: a height of 17 gives 25, not 17.
        const int side = QFontMetrics(font()).height() * 3 / 2;
        // The look's active text colour: a zone that is disabled when the look changes would
        // keep the dimmed grey once enabled again.
        m_symbol->setPixmap(NamedSymbol::pixmap(QStringLiteral("tray.and.arrow.down"), side,
                                                palette().color(QPalette::Active, QPalette::WindowText),
                                                devicePixelRatioF()));
    }
    // The null call from the constructor must not reach the base class, which expects a real
    // event.
    if (event)
        QWidget::changeEvent(event);
}

void QN7DropZone::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = 1.5;
    QPen pen(borderColor(), width);
    // The dash pattern counts in line widths: 5 on, 5 off.
    pen.setDashPattern({5 / width, 5 / width});
    painter.setPen(pen);
    QPainterPath path;
    // The stroke is centred on its path, so the rectangle is drawn in by half the pen width, 0.75
    // on each side; otherwise the widget's edge would clip the outer half.
    path.addRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 8, 8);
    painter.drawPath(path);
}

void QN7DropZone::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepts URLs of any scheme; accept() sorts out the local ones at the drop. Without
    // acceptance here Qt would deliver no move or drop events for this drag.
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    setDropTargeted(true);
}

void QN7DropZone::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void QN7DropZone::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropTargeted(false);
}

void QN7DropZone::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight is cleared here, ahead of the early
    // return.
    setDropTargeted(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    // Web links are left out, yet the drop counts as taken.
    accept(urls, m_station);
    event->acceptProposedAction();
}
