#include "QN7ForUploadsStatus.h"

#include "NamedSymbol.h"
#include "PaletteInk.h"
#include "PlainToolTip.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "SymbolInk.h"
#include "SystemColors.h"
#include "TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>

namespace {

QFont captionFont()
{
    return textStyleFont(TextStyle::caption);
}

// One line, cut at its end with an ellipsis when it does not fit.
class ElidedLabel : public QWidget {
public:
    ElidedLabel(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setAccessibleName(text);
    }
    const QString &text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(m_text) + 2, fm.height()};
    }
    QSize minimumSizeHint() const override
    {
        return {QFontMetrics(font()).horizontalAdvance(QStringLiteral("…")) * 3, QFontMetrics(font()).height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

} // namespace

QN7ForUploadsStatus::Status QN7ForUploadsStatus::status(const QN7UploadHealth &health, const QN7UploadCounts &counts,
                                                        const std::optional<QString> &folderProblem,
                                                        const QLocale &locale)
{
    // The verdict counts what the last good listing saw; while the folder cannot be read that
    // may be long gone, and "All sent" would say the opposite of the light and the log.
    if (folderProblem || counts.folderUnreadable)
        return {QStringLiteral("Can't read forUpload — waiting unknown"), Tint::red,
                QStringLiteral("exclamationmark.triangle"), folderProblem, false};
    const auto num = [&](int n) { return locale.toString(n); };
    // Every number comes from the one set of counts the station published with the verdict, and
    // a failed file is counted as failed, as the status line, the light and the tray count it.
    // A sentence that names the files being sent leaves them out of its "waiting".
    const auto waiting = [&](bool sendingIncluded) {
        QString text = num(counts.waitingWith(sendingIncluded)) + QStringLiteral(" waiting");
        if (counts.failed > 0)
            text += QStringLiteral(" · ") + num(counts.failed) + QStringLiteral(" failed");
        return text;
    };
    const int files = counts.waitingWith(true) + counts.failed;
    using K = QN7UploadHealth::Kind;
    const QString unreachable = QStringLiteral("Can't reach server — retrying · ");
    switch (health.kind()) {
    case K::paused:
        if (files < 1)
            return {QStringLiteral("Paused"), Tint::secondary, {}, {}, false};
        return {QStringLiteral("Paused — ") + waiting(true) + QStringLiteral(". Tick Uploading to send."),
                Tint::orange,
                QStringLiteral("pause.circle"),
                {},
                false};
    case K::accountInvalid:
        return {QStringLiteral("Held — account / location not recognised · ") + waiting(true), Tint::red,
                QStringLiteral("exclamationmark.icloud"), health.text(), true};
    case K::failing: {
        // Every failure reads as an unreachable server here; the tooltip carries the real message.
        // The failed files come first, the rest of what waits (nothing is being sent) follows.
        QString text = unreachable + num(counts.failed) + QStringLiteral(" failed");
        if (const int others = counts.waitingWith(true); others > 0)
            text += QStringLiteral(" · ") + num(others) + QStringLiteral(" waiting");
        return {text, Tint::yellow, QStringLiteral("exclamationmark.triangle"),
                health.text().isEmpty() ? std::nullopt : std::optional<QString>(health.text()), false};
    }
    case K::unreachable:
        return {unreachable + waiting(true), Tint::yellow, QStringLiteral("exclamationmark.triangle"), health.text(),
                false};
    case K::sending:
        return {QStringLiteral("Sending ") + num(counts.sending) + QStringLiteral(" · ") + waiting(false),
                Tint::secondary,
                {},
                {},
                false};
    case K::waiting:
        return {waiting(true), Tint::secondary, {}, {}, false};
    case K::noServer:
        return {health.text() + QStringLiteral(" · ") + waiting(true),
                Tint::red,
                QStringLiteral("exclamationmark.icloud"),
                {},
                false};
    case K::idle:
        // A thumbnail still waiting for its movie is listed, and counted, but sends nothing.
        if (files > 0)
            return {waiting(true), Tint::secondary, {}, {}, false};
        break;
    }
    return {QStringLiteral("All sent — watching forUpload"), Tint::secondary, {}, {}, false};
}

QColor QN7ForUploadsStatus::color(Tint tint, const QPalette &palette)
{
    switch (tint) {
    case Tint::secondary:
        return palette.color(QPalette::PlaceholderText);
    case Tint::orange:
        return QColor(255, 149, 0);
    case Tint::red:
        return QColor(255, 59, 48);
    case Tint::yellow:
        return QColor(255, 204, 0);
    }
    return palette.color(QPalette::WindowText);
}

QWidget *QN7ForUploadsStatus::statusRow(const Status &status, const std::function<void()> &retry, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    const QFont font = captionFont();
    if (status.icon) {
        auto *icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("statusIcon"));
        const int side = QFontMetrics(font).height();
        // The symbol carries the state beside a grey text: it stands out from the window as the
        // lights do, yellow and orange darkened on a light window, in the look in force.
        NamedSymbol::setPixmap(icon, *status.icon, side,
                               SymbolInk::onWindow(*status.icon, side, row->devicePixelRatioF(),
                                                   [tint = status.tint](const QPalette &p) { return color(tint, p); }));
        h->addWidget(icon);
    }
    auto *caption = new ElidedLabel(status.text, row);
    caption->setObjectName(QStringLiteral("statusCaption"));
    caption->setFont(font);
    // Yellow text is hard to read on a light window: the symbol keeps it, the text goes grey. The
    // text's colour follows the look in force and stays readable on its window.
    PaletteInk::follow(caption, [tint = status.tint](const QPalette &p) {
        const Tint text = tint == Tint::yellow ? Tint::secondary : tint;
        return SystemColors::legible(color(text, p), p.color(QPalette::Window), text == Tint::secondary ? 3.0 : 4.5);
    });
    // A server's message may look like markup, which a tooltip would render.
    PlainToolTip::set(caption, status.help.value_or(status.text));
    h->addWidget(caption, 1);
    if (status.retry) {
        auto *b = new QPushButton(QStringLiteral("Retry"), row);
        b->setToolTip(QStringLiteral("Ask the server about this account / location again"));
        QFont small = font;
        b->setFont(small);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 6px; }"));
        QObject::connect(b, &QPushButton::clicked, row, [retry] {
            if (retry)
                retry();
        });
        h->addWidget(b);
    }
    return row;
}

QN7ForUploadsStatus::QN7ForUploadsStatus(QN7UploadStation *station, QWidget *parent)
    : QWidget(parent)
    , m_station(station)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The station publishes its verdict and counts together, at most once a frame; the line
    // redraws from that publication at once, as the status line, the tab and the light do.
    connect(station, &QN7UploadStation::healthChanged, this, &QN7ForUploadsStatus::refresh);
    connect(station, &QN7UploadStation::countsChanged, this, &QN7ForUploadsStatus::refresh);
    connect(station->queue(), &QN7UploadQueue::sourceFolderProblemChanged, this, &QN7ForUploadsStatus::refresh);
    refresh();
}

void QN7ForUploadsStatus::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The symbol is drawn in the look's colours: a new look draws the row again.
    if (event->type() == QEvent::PaletteChange && m_row) {
        delete m_row;
        m_row = nullptr;
        refresh();
    }
}

void QN7ForUploadsStatus::refresh()
{
    const Status next = status(m_station->health(), m_station->counts(), m_station->queue()->sourceFolderProblem());
    if (m_row && next == m_shown)
        return;
    m_shown = next;
    delete m_row;
    m_row = statusRow(
        next, [station = m_station] { station->recheckAccount(); }, this);
    layout()->addWidget(m_row);
    // A layout shows a widget added to a visible parent only at the next turn of the event loop;
    // until then the line would show nothing while `shown()` already names the new text. Shown
    // here, the row is laid out and on screen at the moment the line's record changes.
    m_row->show();
}
