#pragma once

#include <QObject>

class QTimer;

// Whether the desktop offers a tray now, followed while the program runs: a StatusNotifierItem
// host (the name org.kde.StatusNotifierWatcher on the session bus, with a host registered), or
// on X11 an XEmbed tray (the owner of the _NET_SYSTEM_TRAY_S selection). A panel that starts
// after the program, restarts or quits is followed.
//
// Qt decides once per process, when its tray is first asked about or its first tray icon is
// made, whether to use StatusNotifierItem; asked before a host is there, it never will. So the
// program asks Qt's tray nothing until this says a tray is there. Main thread only.
class TrayHost : public QObject {
    Q_OBJECT
public:
    explicit TrayHost(QObject *parent = nullptr);
    ~TrayHost() override;

    bool isAvailable() const { return m_statusNotifier || m_xembed; }
    bool hasStatusNotifierHost() const { return m_statusNotifier; }
    bool hasXEmbedTray() const { return m_xembed; }

    // How often the XEmbed selection is looked at on X11 (its owner announces itself only to
    // windows that listen on the root window, which Qt's own connection does not hand on).
    static constexpr int xembedLookMs = 2000;

signals:
    void availableChanged(bool available);

private slots:
    // Reads whether the watcher has a host, without blocking; called when the watcher's name
    // changes hands and when it says a host came or went.
    void askWatcher();

private:
    void setStatusNotifier(bool present);
    void lookForXEmbed();
    void changed(bool before);

    bool m_statusNotifier = false;
    bool m_xembed = false;
    // Answers to an older question are ignored.
    quint64 m_question = 0;
    QTimer *m_xembedTimer = nullptr;
};
