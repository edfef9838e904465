#include "RunPauseButton.h"

#include "NamedSymbol.h"
#include "QN7UploadStation.h"
#include "SystemColors.h"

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
    // Drawn again from the look's active colours at every change of the palette: the page is
    // disabled while the settings show, which is when the look is switched, and its dimmed grey
    // would otherwise stay in the symbol once the page comes back.
    NamedSymbol::setIcon(this, on ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill"),
                         [on](const QPalette &palette) { return symbolColor(on, palette); });
    const QString text = on ? QStringLiteral("Pause uploading") : QStringLiteral("Start uploading");
    setToolTip(text);
    setAccessibleName(text);
}

QColor RunPauseButton::symbolColor(bool running, const QPalette &palette)
{
    const QColor ink = running ? SystemColors::secondary(palette) : QColor(0x28, 0xa7, 0x45);
    return SystemColors::legible(ink, palette.color(QPalette::Window), 3.0);
}
