#pragma once

#include <QObject>
#include <QStringList>

// A stand-in file manager on the session bus (org.freedesktop.FileManager1), for tests that run
// on a private bus: it records every ShowItems and ShowFolders call as local paths.
class TestFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    struct Call {
        QString method;
        QStringList paths;
    };

    explicit TestFileManager(QObject *parent = nullptr);
    ~TestFileManager() override;
    // False when the session bus or the name was not available.
    bool isRegistered() const { return m_registered; }
    QList<Call> calls() const { return m_calls; }
    // Waits (spinning the event loop) until at least n calls arrived.
    bool waitForCalls(int n, int timeoutMs = 5000);

public Q_SLOTS:
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &startupId);
    Q_SCRIPTABLE void ShowFolders(const QStringList &uris, const QString &startupId);
    Q_SCRIPTABLE void ShowItemProperties(const QStringList &uris, const QString &startupId);

Q_SIGNALS:
    void called();

private:
    void record(const QString &method, const QStringList &uris);
    bool m_registered = false;
    QList<Call> m_calls;
};
