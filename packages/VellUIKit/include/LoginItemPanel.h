#pragma once

#include "AutostartEntry.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// A diagnostic panel for the login item: the raw status with its explanation, Register,
// Unregister and Refresh, the outcome of the last action, the entry's place and the program it
// starts. While shown it reads the status every 2 s, so a change made on disk appears by itself.
class LoginItemPanel : public QWidget {
    Q_OBJECT
public:
    using LogFunction = std::function<void(const QString &line)>;
    using Operation = std::function<std::optional<AutostartEntry::Failure>()>;

    explicit LoginItemPanel(LogFunction onLog = {}, QWidget *parent = nullptr);

    int status() const { return m_status; }
    QString lastAction() const { return m_lastAction; }
    QString lastError() const { return m_lastError; }
    QString statusName() const;
    // The explanation shown under the status ("" when the status has none).
    QString explanationText() const;
    bool isPolling() const { return m_poll.isActive(); }

    void perform(const QString &name, const Operation &operation);
    void refreshStatus();

    static constexpr int pollIntervalMs = 2000;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateRows();

    LogFunction m_onLog;
    int m_status = 0;
    QString m_lastError;
    QString m_lastAction;
    QTimer m_poll;

    QWidget *m_dot = nullptr;
    QLabel *m_statusName = nullptr;
    QLabel *m_explanation = nullptr;
    QPushButton *m_register = nullptr;
    QPushButton *m_unregister = nullptr;
    QLabel *m_lastActionLabel = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorLabel = nullptr;
};
