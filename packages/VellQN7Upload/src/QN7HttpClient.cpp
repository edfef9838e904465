#include "QN7HttpClient.h"

#include <QNetworkAccessManager>

QN7HttpClient::QN7HttpClient(QObject *parent) : QObject(parent) {}

QN7HttpClient::~QN7HttpClient() = default;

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
    int total = 0;
    for (int load : m_load)
        total += load;
    return total;
}
