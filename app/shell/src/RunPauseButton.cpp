#include "RunPauseButton.h"

#include "NamedSymbol.h"
#include "QN7UploadStation.h"
#include "SystemColors.h"

#include <QEvent>

RunPauseButton::RunPauseButton(QN7UploadStation *station, QWidget *parent) : QToolButton(parent), m_station(station)
{
    setAutoRaise(true);
    setIconSize(QSize(24, 24));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_station)
            m_station->setRunning(!m_station->wantsRunning());
    });
    connect(station, &QN7UploadStation::wantsRunningChanged, this, &RunPauseButton::follow);
    follow();
}

void RunPauseButton::follow()
{
    if (!m_station)
        return;
    const bool on = m_station->wantsRunning();
    const QColor color = symbolColor(on, palette());
    setIcon(NamedSymbol::icon(on ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill"), color));
    const QString text = on ? QStringLiteral("Pause uploading") : QStringLiteral("Start uploading");
    setToolTip(text);
    setAccessibleName(text);
}

QColor RunPauseButton::symbolColor(bool running, const QPalette &palette)
{
    const QColor ink = running ? SystemColors::secondary(palette) : QColor(0x28, 0xa7, 0x45);
    return SystemColors::legible(ink, palette.color(QPalette::Window), 3.0);
}

void RunPauseButton::changeEvent(QEvent *event)
{
    // The symbol is a picture in one colour: it is painted again for the look in force, or a
    // switch to Dark would leave a dark disc on a dark window.
    if (event->type() == QEvent::PaletteChange)
        follow();
    QToolButton::changeEvent(event);
}
