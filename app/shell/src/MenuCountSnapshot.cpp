#include "MenuCountSnapshot.h"

namespace {
constexpr int minimumGapMs = 500;
}

MenuCountSnapshot::MenuCountSnapshot(std::function<int()> count, QObject *parent)
    : QObject(parent)
    , m_count(std::move(count))
{
    m_throttle.setSingleShot(true);
    m_throttle.setInterval(minimumGapMs);
    connect(&m_throttle, &QTimer::timeout, this, [this] {
        if (!m_pending)
            return;
        m_pending = false;
        refresh();
    });
    m_waiting = m_count ? m_count() : 0;
}

void MenuCountSnapshot::refresh()
{
    const int now = m_count ? m_count() : 0;
    // Every count starts a quiet half second, whoever asked for it.
    m_throttle.start();
    if (now == m_waiting)
        return;
    m_waiting = now;
    emit waitingChanged(now);
}

void MenuCountSnapshot::refreshSoon()
{
    if (m_throttle.isActive()) {
        m_pending = true;
        return;
    }
    refresh();
}
