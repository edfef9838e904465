#pragma once

#include "LinuxInterfaceClassifier.h"
#include "NetworkPathSource.h"

#include <QTimer>

class QSocketNotifier;

// The network path from route netlink: satisfied when a default route (IPv4 or IPv6, main table)
// leads through an up, non-loopback device; its interfaces are those devices in ascending metric
// order without duplicates, its kind the class of the first. Read at start and again after route,
// address and link messages, a burst of them giving one report. Main thread only.
class LinuxNetworkPathSource : public NetworkPathSource {
    Q_OBJECT
public:
    explicit LinuxNetworkPathSource(LinuxInterfaceClassifier classifier = LinuxInterfaceClassifier(),
                                    QObject *parent = nullptr);
    ~LinuxNetworkPathSource() override;

    NetworkPath currentPath() const override { return m_path; }

    // One default route of the main table: its device and metric, in the kernel's order.
    struct DefaultRoute {
        int interfaceIndex = 0;
        quint32 metric = 0;
    };
    // A fresh dump from the kernel (IPv4, then IPv6).
    static QList<DefaultRoute> readDefaultRoutes();
    // The path those routes give, read now.
    NetworkPath readPath() const;

    // How long a burst of messages may go on before its one report.
    static constexpr int coalesceMs = 150;

private:
    void drainMessages();
    void refresh();

    LinuxInterfaceClassifier m_classifier;
    NetworkPath m_path;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_coalesce;
};
