/*
 * Turns one shared flag on 600 ms after pulse() and off 2800 ms later, emitting activeChanged only
 * when the value really changes.
 */
#include "LaunchThrob.h"

#include <QTimer>

LaunchThrob &LaunchThrob::shared()
{
    static LaunchThrob *throb = new LaunchThrob;
    return *throb;
}

void LaunchThrob::setActive(bool on)
{
    if (on == m_active)
        return;
    m_active = on;
    Q_EMIT activeChanged(on);
}

void LaunchThrob::pulse()
{
    QTimer::singleShot(600, Qt::PreciseTimer, this, [this] {
        setActive(true);
        QTimer::singleShot(2800, Qt::PreciseTimer, this, [this] { setActive(false); });
    });
}
