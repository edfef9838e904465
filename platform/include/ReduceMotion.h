#pragma once

#include <QDBusVariant>
#include <QObject>

// The desktop's "reduce motion" wish as one process-wide flag. followDesktop() reads the
// animations-off setting through the settings portal on the session bus (asynchronously, and
// again whenever the portal says it changed); where no portal answers the flag stays off. Tests
// set it directly with setEnabled. Read it on the main thread.
class ReduceMotion : public QObject {
    Q_OBJECT
public:
    static ReduceMotion &shared();
    static bool enabled() { return shared().m_enabled; }
    static void setEnabled(bool on) { shared().set(on); }

    // Starts following the desktop's setting (once; later calls do nothing).
    void followDesktop();

Q_SIGNALS:
    void changed(bool enabled);

private Q_SLOTS:
    void onPortalSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    ReduceMotion() = default;
    void set(bool on);
    bool m_enabled = false;
    bool m_following = false;
};
