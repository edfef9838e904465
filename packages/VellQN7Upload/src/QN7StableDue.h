#pragma once

#include "QN7Entry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>
#include <utility>

// When files seen changing can first count as stable. A sighting is the time a file was first
// seen with its present size and date; it comes due the stable time later, when a look at that
// file alone says whether it held still. Sightings are kept oldest first, so finding those that
// came due costs what came due. An alarm goes off at the earliest due time asked for, so an
// upload starts at its stable time and not at the next periodic walk of the folder.
class QN7StableDue : public QObject {
    Q_OBJECT

public:
    using Sighting = std::pair<QN7Nanos, QString>;

    explicit QN7StableDue(QObject *parent = nullptr);

    // The stable time in nanoseconds, or none when nothing comes due by time: a stable time of
    // 0 or less (every file is stable at once), not a number, or more than a day.
    static std::optional<QN7Nanos> stableNanos(double stableSeconds);

    // Adds a sighting no older than any kept (a file just seen changing).
    void append(QN7Nanos since, const QString &path);
    // Adds sightings, oldest first, among those kept (a walk's changed files); among sightings
    // of the same time the ones kept come first.
    void merge(const QList<Sighting> &oldestFirst);
    // Forgets every sighting (another folder); the alarm stays as it is.
    void clearSightings();
    qsizetype pending() const { return m_sightings.size() - m_head; }
    // Whether the oldest sighting kept has come due at `now`.
    bool dueNow(QN7Nanos now, QN7Nanos stableNanos) const;
    // Takes the oldest sighting kept when it has come due at `now`.
    std::optional<Sighting> takeDue(QN7Nanos now, QN7Nanos stableNanos);

    // Sets the alarm for `at` (milliseconds rounded up from `now`, at most a day), unless it is
    // set already for that time or sooner.
    void armAt(QN7Nanos at, QN7Nanos now);
    void disarm();
    bool isArmed() const { return m_alarm.isActive(); }
    // The time the alarm is set for; 0 when it is not set.
    QN7Nanos armedAt() const { return m_alarm.isActive() ? m_alarmAt : 0; }

Q_SIGNALS:
    // The alarm went off: the earliest sighting asked for has come due.
    void due();

private:
    QList<Sighting> m_sightings;
    qsizetype m_head = 0; // sightings before it are taken
    QTimer m_alarm;
    QN7Nanos m_alarmAt = 0;
};
