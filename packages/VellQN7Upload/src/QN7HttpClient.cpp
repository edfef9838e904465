#include "QN7HttpClient.h"

#include <QNetworkAccessManager>
#include <QThread>

QN7HttpClient::QN7HttpClient(QObject *parent) : QObject(parent) {}

QN7HttpClient::QN7HttpClient(Transport transport, QObject *parent)
    : QObject(parent), m_transport(transport)
{
}

QN7HttpClient::~QN7HttpClient()
{
    for (QThread *thread : std::as_const(m_threads)) {
        thread->quit();
        thread->wait();
        delete thread;
    }
}

QThread *QN7HttpClient::directTransferStarted()
{
    ++m_direct;
    QThread *best = nullptr;
    for (QThread *thread : std::as_const(m_threads)) {
        if (!best || m_threadLoad.value(thread) < m_threadLoad.value(best))
            best = thread;
    }
    if (!best || (m_threadLoad.value(best) > 0 && m_threads.size() < maxThreads)) {
        best = new QThread;
        best->setObjectName(QStringLiteral("QN7 upload"));
        best->start();
        m_threads.append(best);
    }
    ++m_threadLoad[best];
    return best;
}

void QN7HttpClient::directTransferEnded(QThread *thread)
{
    --m_direct;
    auto it = m_threadLoad.find(thread);
    if (it != m_threadLoad.end() && it.value() > 0)
        --it.value();
}

QNetworkAccessManager *QN7HttpClient::acquire()
{
    QNetworkAccessManager *best = nullptr;
    for (QNetworkAccessManager *manager : std::as_const(m_managers)) {
        if (!best || m_load.value(manager) < m_load.value(best))
            best = manager;
    }
    const int load = best ? m_load.value(best) : 0;
    const bool addManager = !best || load >= connectionsPerManager ||
                            (load > 0 && m_managers.size() < maxManagers);
    if (addManager) {
        best = new QNetworkAccessManager(this);
        // Uploads must never follow a redirect: a redirected POST has not reached the service.
        best->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_managers.append(best);
    }
    ++m_load[best];
    return best;
}

void QN7HttpClient::release(QNetworkAccessManager *manager)
{
    auto it = m_load.find(manager);
    if (it != m_load.end() && it.value() > 0)
        --it.value();
}

int QN7HttpClient::activeTransfers() const
{
    int total = m_direct;
    for (int load : m_load)
        total += load;
    return total;
}
