#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QLabel;

// A titled switch that starts the program at login, for a settings screen. The switch shows what
// the disk holds after each change, not what was asked: a change that fails flips back and shows
// why in orange. The status is read again whenever the toggle is shown and whenever the
// application becomes active, so an entry removed by hand is seen.
class LoginItemToggle : public QWidget {
    Q_OBJECT
public:
    using LogFunction = std::function<void(const QString &line)>;

    explicit LoginItemToggle(const QString &title, LogFunction onLog = {}, QWidget *parent = nullptr);

    int status() const { return m_status; }
    // The last failure's description; empty after a success.
    QString errorText() const { return m_errorText; }
    QCheckBox *toggle() const { return m_toggle; }

    void setItemEnabled(bool on);
    void refreshStatus();

    // The row shown while the status needs the user's approval: the text and an "Open…" link
    // to the autostart folder. Shared with the application's own login row.
    static QWidget *approvalRow(const QString &text, QWidget *parent);
    // Runs refresh whenever the application becomes active, for as long as owner lives: the
    // entry may have changed while the user was elsewhere.
    static void whenActivated(QObject *owner, const std::function<void()> &refresh);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateRows();

    LogFunction m_onLog;
    int m_status = 0;
    QString m_errorText;
    QCheckBox *m_toggle = nullptr;
    QWidget *m_approvalRow = nullptr;
    QLabel *m_error = nullptr;
};
