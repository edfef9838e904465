#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a clean quit of the Qt event loop (the handler only writes to a
// pipe; the quit happens on the main thread).
class UnixSignalQuit : public QObject {
    Q_OBJECT
public:
    explicit UnixSignalQuit(QObject *parent = nullptr);
    ~UnixSignalQuit() override;

Q_SIGNALS:
    void signalled(int signalNumber);

private:
    void readSignal();
    QSocketNotifier *m_notifier = nullptr;
};
