/*
 * Keeps sightings in one list with a moving head index, so taking the oldest is an index step and
 * the taken front is cut off only now and then. The list and the alarm are independent: taking or
 * clearing sightings leaves the timer alone, and due() says only that a time was reached, so
 * takeDue() still decides what has come due.
 */
#include "QN7StableDue.h"

#include <algorithm>
#include <cmath>
#include <iterator>

QN7StableDue::QN7StableDue(QObject *parent) : QObject(parent)
{
    m_alarm.setSingleShot(true);
    m_alarm.setTimerType(Qt::PreciseTimer);
    connect(&m_alarm, &QTimer::timeout, this, [this] {
        // Cleared before the signal, so a time that a slot arms from due() is not wiped out
        // afterwards.
        m_alarmAt = 0;
        Q_EMIT due();
    });
}

std::optional<QN7Nanos> QN7StableDue::stableNanos(double stableSeconds)
{
    // Written as a negated test because each comparison with NaN is false; NaN so ends here too.
    if (!(stableSeconds > 0) || stableSeconds > 86400.0)
        return std::nullopt;
    // Rounded up so that nothing comes due a fraction early: 1.5 ns becomes 2.
    return QN7Nanos(std::ceil(stableSeconds * 1e9));
}

void QN7StableDue::append(QN7Nanos since, const QString &path)
{
    m_sightings.append({since, path});
}

void QN7StableDue::merge(const QList<Sighting> &oldestFirst)
{
    if (oldestFirst.isEmpty())
        return;
    if (m_head >= m_sightings.size()) {
        m_sightings = oldestFirst;
    } else {
        QList<Sighting> merged;
        merged.reserve(m_sightings.size() - m_head + oldestFirst.size());
        // Both ranges must be sorted by time already. Starting at the head leaves the taken
        // sightings behind, which is why the head goes back to 0 below.
        std::merge(m_sightings.cbegin() + m_head, m_sightings.cend(), oldestFirst.cbegin(), oldestFirst.cend(),
                   std::back_inserter(merged), [](const Sighting &a, const Sighting &b) { return a.first < b.first; });
        m_sightings = std::move(merged);
    }
    m_head = 0;
}

void QN7StableDue::clearSightings()
{
    m_sightings.clear();
    m_head = 0;
}

bool QN7StableDue::dueNow(QN7Nanos now, QN7Nanos stableNanos) const
{
    return m_head < m_sightings.size() && m_sightings[m_head].first + stableNanos <= now;
}

std::optional<QN7StableDue::Sighting> QN7StableDue::takeDue(QN7Nanos now, QN7Nanos stableNanos)
{
    if (!dueNow(now, stableNanos))
        return std::nullopt;
    // Copied out first, since the list may be cleared before the return.
    Sighting taken = m_sightings[m_head++];
    // Taken sightings go all at once: when none is left, or when they are most of a long list.
    if (m_head >= m_sightings.size()) {
        clearSightings();
    } else if (m_head > 4096 && m_head * 2 > m_sightings.size()) {
        // Of 10000 sightings the first cut comes at the 5001st taken, so fewer are shifted down
        // than were taken.
        m_sightings.remove(0, m_head);
        m_head = 0;
    }
    return taken;
}

void QN7StableDue::armAt(QN7Nanos at, QN7Nanos now)
{
    if (m_alarm.isActive() && m_alarmAt != 0 && m_alarmAt <= at)
        return;
    // 1200000 ns gives 2 ms, so the alarm is not early by rounding; a time already past gives 0.
    const qint64 waitMs = at > now ? qint64(std::ceil(double(at - now) / 1e6)) : 0;
    m_alarmAt = at;
    // Capped in 64 bits before narrowing to int. m_alarmAt keeps the uncapped time, so a capped
    // alarm goes off before it.
    m_alarm.start(int(std::min<qint64>(waitMs, 86400LL * 1000)));
}

void QN7StableDue::disarm()
{
    m_alarm.stop();
    m_alarmAt = 0;
}
