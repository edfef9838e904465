#include "QN7RetryBook.h"

#include <algorithm>
#include <cmath>
#include <utility>

QN7Nanos QN7RetryBook::dueAt(QN7Nanos at, double retryDelaySeconds, bool triedThisPass)
{
    double seconds = triedThisPass ? std::max(1.0, retryDelaySeconds) : retryDelaySeconds;
    // NaN waits as little as the pass allows; a delay past a century is as good as never.
    if (std::isnan(seconds))
        seconds = triedThisPass ? 1.0 : 0.0;
    seconds = std::clamp(seconds, 0.0, 3.2e9);
    return at + QN7Nanos(std::ceil(seconds * 1e9));
}

const QN7RetryBook::Failure *QN7RetryBook::failure(const QString &key) const
{
    const auto it = m_failures.constFind(key);
    return it == m_failures.cend() ? nullptr : &*it;
}

void QN7RetryBook::fail(const QString &key, const Failure &failure)
{
    m_held.remove(key);
    m_failures.insert(key, failure);
    m_triedThisPass.insert(key);
    schedule(key, dueAt(failure.at, m_delay, true));
}

void QN7RetryBook::hold(const QString &key, const Failure &failure)
{
    m_failures.insert(key, failure);
    m_triedThisPass.remove(key);
    m_held.insert(key);
    schedule(key, std::numeric_limits<QN7Nanos>::max());
}

QStringList QN7RetryBook::releaseHolds()
{
    const QStringList keys(m_held.cbegin(), m_held.cend());
    m_held.clear();
    for (const QString &key : keys)
        schedule(key, std::numeric_limits<QN7Nanos>::min() + 1);
    return keys;
}

void QN7RetryBook::forget(const QString &key)
{
    m_held.remove(key);
    m_failures.remove(key);
    m_triedThisPass.remove(key);
    schedule(key, std::numeric_limits<QN7Nanos>::min());
}

QStringList QN7RetryBook::takeDue(QN7Nanos now)
{
    QStringList due;
    while (!m_due.empty() && m_due.begin()->first <= now) {
        due << m_due.begin()->second;
        m_dueOf.remove(m_due.begin()->second);
        m_due.erase(m_due.begin());
    }
    return due;
}

void QN7RetryBook::passEnded()
{
    // Only jobs tried in the ending pass lose the one-second floor; every other waiting job is
    // due already as without it, and rescheduling them all made each pass end cost O(N log N)
    // in a folder full of failed files.
    const QSet<QString> tried = std::exchange(m_triedThisPass, {});
    for (const QString &key : tried)
        if (m_dueOf.contains(key) && !m_held.contains(key))
            schedule(key, dueAt(m_failures.value(key).at, m_delay, false));
}

void QN7RetryBook::setRetryDelay(double seconds)
{
    if (seconds == m_delay || (std::isnan(seconds) && std::isnan(m_delay)))
        return;
    m_delay = seconds;
    rescheduleAll();
}

void QN7RetryBook::schedule(const QString &key, QN7Nanos due)
{
    if (const auto old = m_dueOf.constFind(key); old != m_dueOf.cend()) {
        auto [first, last] = m_due.equal_range(*old);
        for (auto it = first; it != last; ++it)
            if (it->second == key) {
                m_due.erase(it);
                break;
            }
        m_dueOf.remove(key);
    }
    if (due == std::numeric_limits<QN7Nanos>::min())
        return;
    m_due.emplace(due, key);
    m_dueOf.insert(key, due);
}

void QN7RetryBook::rescheduleAll()
{
    // Only jobs still waiting move: one already due stays due.
    const QList<QString> waiting = m_dueOf.keys();
    for (const QString &key : waiting)
        if (!m_held.contains(key))
            schedule(key, dueAt(m_failures.value(key).at, m_delay, m_triedThisPass.contains(key)));
}
