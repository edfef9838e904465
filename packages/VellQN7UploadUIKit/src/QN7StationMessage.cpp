#include "QN7StationMessage.h"

#include "PaletteInk.h"
#include "QN7UploadStation.h"
#include "SystemColors.h"
#include "TextStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>

namespace {

// Outside text (file names) on screen: control characters become blanks.
QString withoutControls(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text;
}

// A notification to screen readers: they speak one when it comes on screen, which a plain label
// changing its text never gets.
QAccessibleInterface *messageAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("QN7StationMessage") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    return nullptr;
}

} // namespace

QN7StationMessage::QN7StationMessage(QN7UploadStation *station, QWidget *parent)
    : QLabel(parent)
    , m_station(station)
    , m_hide(new QTimer(this))
{
    static const bool installed = [] {
        QAccessible::installFactory(messageAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(textStyleFont(TextStyle::caption, font()));
    PaletteInk::follow(this, [](const QPalette &p) {
        return SystemColors::legible(SystemColors::secondary(p), p.color(QPalette::Window));
    });
    m_hide->setSingleShot(true);
    m_hide->setInterval(defaultShownMs);
    connect(m_hide, &QTimer::timeout, this, &QWidget::hide);
    hide();
    connect(station, &QN7UploadStation::importMessageChanged, this, &QN7StationMessage::follow);
}

void QN7StationMessage::setShownMs(int ms)
{
    m_hide->setInterval(ms);
}

int QN7StationMessage::shownMs() const
{
    return m_hide->interval();
}

void QN7StationMessage::follow()
{
    const std::optional<QString> &message = m_station->importMessage();
    if (!message) {
        m_hide->stop();
        hide();
        return;
    }
    const QString text = withoutControls(*message);
    setText(text);
    setAccessibleName(text);
    // At most two lines; a longer report is cut.
    setMaximumHeight(fontMetrics().lineSpacing() * 2 + 2);
    // Shown anew, so a screen reader announces this report even while the last one still shows.
    hide();
    if (parentWidget())
        show();
    m_hide->start();
}
