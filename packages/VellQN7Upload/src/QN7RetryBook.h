#pragma once

#include "QN7Entry.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <QSet>

#include <limits>
#include <map>
#include <memory>

struct QN7AcceptedUpload;

// The last failure of each job (by its primary file) and when the job may be tried again: the
// retry delay after the failure, and never sooner than a second after it while the pass that
// tried it still runs. Due times are kept in time order, so finding the jobs that became due
// costs what became due.
class QN7RetryBook {
public:
    struct Failure {
        QN7Nanos at = 0;  // for the retry delay
        QDateTime wallAt; // for the next attempt shown in the row
        QString message;
        // What the service took, when only the move into the done folder failed: the retry
        // moves it, and does not send it again. Forgotten with the failure.
        std::shared_ptr<const QN7AcceptedUpload> accepted = nullptr;
        bool operator==(const Failure &) const = default;
    };

    explicit QN7RetryBook(double retryDelaySeconds = 30.0) : m_delay(retryDelaySeconds) {}

    // When a failure at `at` may be retried: `retryDelaySeconds` later, and within the pass that
    // tried it at least a second later.
    static QN7Nanos dueAt(QN7Nanos at, double retryDelaySeconds, bool triedThisPass);

    const QHash<QString, Failure> &failures() const { return m_failures; }
    const Failure *failure(const QString &key) const;

    // Records a failure of a job tried in the running pass; the job waits until it is due.
    void fail(const QString &key, const Failure &failure);
    // Records a failure that trying again cannot mend: the job is not tried again until the
    // failure is forgotten (the file changed or left, the settings changed).
    void hold(const QString &key, const Failure &failure);
    bool isHeld(const QString &key) const { return m_held.contains(key); }
    // Every held job becomes due now (its failure stays until forget()); returns their keys.
    QStringList releaseHolds();
    // Forgets the failure of a key (sent, or gone from the folder).
    void forget(const QString &key);
    // True while the key's retry is not yet due.
    bool isWaiting(const QString &key) const { return m_dueOf.contains(key); }
    // The keys whose retry has become due at `now`; they wait no longer (their failure stays
    // until forget()).
    QStringList takeDue(QN7Nanos now);
    // The pass ended: the one-second floor of the pass no longer applies.
    void passEnded();
    void setRetryDelay(double seconds);

private:
    void schedule(const QString &key, QN7Nanos due);
    void rescheduleAll();

    double m_delay;
    QHash<QString, Failure> m_failures;
    QHash<QString, QN7Nanos> m_dueOf;
    QSet<QString> m_triedThisPass;
    QSet<QString> m_held;
    std::multimap<QN7Nanos, QString> m_due;
};
