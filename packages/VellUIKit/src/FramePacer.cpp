#include "FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

FramePacer *FramePacer::install(QWidget *window)
{
    if (!window)
        return nullptr;
    if (auto *existing = window->findChild<FramePacer *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new FramePacer(window);
}

FramePacer::FramePacer(QWidget *window) : QObject(window), m_window(window)
{
    m_due.setSingleShot(true);
    m_due.setTimerType(Qt::PreciseTimer);
    connect(&m_due, &QTimer::timeout, this, &FramePacer::release);
    window->installEventFilter(this);
    // Input reaches the window's children, not the window: the application's filter sees it.
    qApp->installEventFilter(this);
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        m_sinceInput.start();
        return false;
    case QEvent::UpdateRequest:
        break;
    default:
        return false;
    }
    if (watched != m_window || m_releasing)
        return false;
    const bool input = m_sinceInput.isValid() && m_sinceInput.elapsed() < inputWindowMs;
    const qint64 frame = input ? inputFrameMs : frameMs;
    if (!m_sincePaint.isValid() || m_sincePaint.elapsed() >= frame) {
        m_due.stop();
        m_sincePaint.start();
        return false;
    }
    // Too soon: the window's dirty region stays marked, and the request is sent again when the
    // frame is due (Qt posts no second request while one is outstanding).
    ++m_heldBack;
    if (!m_due.isActive())
        m_due.start(int(frame - m_sincePaint.elapsed()));
    return true;
}

void FramePacer::release()
{
    if (!m_window)
        return;
    m_sincePaint.start();
    m_releasing = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
    m_releasing = false;
}
