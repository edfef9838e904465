#pragma once

#include "QN7UploadConfig.h"
#include "QN7UploadLogLevel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QN7HttpClient;
class QTimer;

// Asks the upload service whether the configured account and location are accepted, and keeps
// the answer as a state that the views show and the station turns into holds. It knows nothing
// of the station: it reads the configuration through a function each time it needs it, so an
// edit made while a check runs is seen when that check ends. Lives on the main thread.
class QN7AccountCheck : public QObject {
    Q_OBJECT

public:
    class State {
    public:
        // noServer: the server address is unset or the placeholder; nothing is asked and
        // nothing retried until another address is stored.
        enum class Kind { valid, invalid, unreachable, checking, noServer };

        // The same as checking(); it lets the state travel in a QVariant (queued signals, spies).
        State() = default;

        static State valid(const QString &event);
        static State invalid(const QString &reason);
        static State unreachable(const QString &reason);
        static State checking();
        static State noServer();

        Kind kind() const { return m_kind; }
        // The event of valid (empty when the service named none), the reason of invalid and
        // unreachable, the no-server text of noServer, empty for checking.
        const QString &text() const { return m_text; }
        // How the state reads in the check's log line.
        QString logText() const;

        bool operator==(const State &) const = default;

    private:
        State(Kind kind, const QString &text) : m_kind(kind), m_text(text) {}

        Kind m_kind = Kind::checking;
        QString m_text;
    };

    using ConfigProvider = std::function<QN7UploadConfig()>;
    using LogFunction = std::function<void(QN7UploadLogLevel, const QString &)>;

    static constexpr int retryIntervalSeconds = 30;
    static constexpr int settleMilliseconds = 1500;
    static constexpr int requestTimeoutMilliseconds = 15000;
    // Keeps isChecking visibly on, also when the answer comes at once or no request is made.
    static constexpr int minimumCheckMilliseconds = 700;

    // Starts nothing. Without a client it makes its own (not the queue's: the check never waits
    // behind uploads).
    QN7AccountCheck(ConfigProvider config, LogFunction log, QN7HttpClient *client = nullptr, QObject *parent = nullptr);
    ~QN7AccountCheck() override;

    const State &state() const { return m_state; }
    bool isChecking() const { return m_isChecking; }
    // The event of a valid state, when the service named one.
    std::optional<QString> eventName() const;
    // Called with the result of every completed check, changed or not.
    void setOnResult(std::function<void(const State &)> onResult);

    // Base URL absolute text | account | location: what a check, or a refusal, was made under.
    static QString checkKey(const QN7UploadConfig &config);

    // One check now; checkFinished is emitted when it has ended. A call while a check runs does
    // nothing: the running check's checkFinished answers it.
    void check();
    // Checks settleMilliseconds later when base URL, account or location changed since the last
    // check; another edit within that time moves the check, so a burst of edits gives one.
    void checkIfChanged();
    // The user's re-check: checks soon even when nothing changed.
    void recheck();

Q_SIGNALS:
    void stateChanged();
    void isCheckingChanged();
    void checkFinished(const QN7AccountCheck::State &state);

private:
    friend struct QN7AccountCheckTesting;

    void finish(const QN7UploadConfig &checked, const State &result);
    void complete(const QN7UploadConfig &checked, const State &result);
    void setIsChecking(bool on);
    void setState(const State &state);
    void scheduleRetry();

    ConfigProvider m_config;
    LogFunction m_log;
    QN7HttpClient *m_client;
    std::function<void(const State &)> m_onResult;
    State m_state = State::checking();
    bool m_isChecking = false;
    bool m_inFlight = false;
    QString m_checkedKey;
    QElapsedTimer m_started;
    QTimer *m_settleTimer;
    QTimer *m_retryTimer;
    int m_settleMs = settleMilliseconds;
    int m_retryMs = retryIntervalSeconds * 1000;
    int m_requestTimeoutMs = requestTimeoutMilliseconds;
};
