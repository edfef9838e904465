/*
 * Keeps the latest folder counts from a function given by the caller and signals when a new count
 * differs from them. refresh() counts at once; refreshSoon() does so only when the gap timer is
 * idle, and otherwise leaves a request that the timer's end fulfils.
 */
#include "MenuCountSnapshot.h"

namespace {
constexpr int minimumGapMs = 500;
}

MenuCountSnapshot::MenuCountSnapshot(std::function<FolderCounts()> count, QObject *parent)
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
    m_counts = m_count ? m_count() : FolderCounts();
}

MenuCountSnapshot::MenuCountSnapshot(std::function<int()> waiting, QObject *parent)
    : MenuCountSnapshot(
          [waiting = std::move(waiting)] {
              return waiting ? FolderCounts{waiting(), 0, false} : FolderCounts();
          },
          parent)
{
}

void MenuCountSnapshot::refresh()
{
    const FolderCounts now = m_count ? m_count() : FolderCounts();
    // Every count starts a quiet half second, whoever asked for it.
    m_throttle.start();
    if (now == m_counts)
        return;
    m_counts = now;
    Q_EMIT countsChanged();
}

void MenuCountSnapshot::refreshSoon()
{
    if (m_throttle.isActive()) {
        // Ten requests within one gap set the same flag, so the timeout answers them with one
        // count.
        m_pending = true;
        return;
    }
    refresh();
}
