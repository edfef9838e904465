#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <optional>

// Whether the desktop offers a tray now, followed while the program runs: a StatusNotifierItem
// host (the name org.kde.StatusNotifierWatcher on the session bus, with a host registered), or
// on X11 an XEmbed tray (the owner of the _NET_SYSTEM_TRAY_S selection, followed through the
// X server's selection owner-change events). A panel that starts after the program, restarts or
// quits is followed.
//
// Qt decides once per process, when its tray is first asked about or its first tray icon is
// made, whether to use StatusNotifierItem: it does when a host is there, and otherwise uses
// XEmbed for good; asked before any tray is there, it never uses a StatusNotifierItem host that
// comes later. So the program asks Qt's tray nothing until this says a tray is there, and says
// so through settleKind() when it makes its first tray icon; from then on only the kind Qt uses
// counts. Main thread only.
class TrayHost : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    enum class Kind { statusNotifier, xembed };

    explicit TrayHost(QObject *parent = nullptr);
    ~TrayHost() override;

    // A tray of the kind Qt's tray icon uses; before Qt chose, a tray of either kind.
    bool isAvailable() const;
    // Called just before the program makes its first tray icon: Qt takes the StatusNotifierItem
    // host when there is one, else XEmbed, and keeps that kind for the rest of the process.
    void settleKind();
    // The kind settled on; none before settleKind().
    std::optional<Kind> kind() const { return m_kind; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void availableChanged(bool available);

private Q_SLOTS:
    // Reads whether the watcher has a host, without blocking; called when the watcher's name
    // changes hands and when it says a host came or went.
    void askWatcher();

private:
    void setStatusNotifier(bool present);
    void setXEmbed(bool present);
    void followXEmbed();
    void changed(bool before);

    bool m_statusNotifier = false;
    bool m_xembed = false;
    std::optional<Kind> m_kind;
    // Answers to an older question are ignored.
    quint64 m_question = 0;
    // The tray selection's atom and the first event number of the XFixes extension, once the
    // selection is followed.
    quint32 m_selection = 0;
    quint8 m_xfixesEvent = 0;
};
