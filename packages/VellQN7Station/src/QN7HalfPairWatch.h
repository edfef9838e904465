#pragma once

#include "QN7HalfPairFlag.h"
#include "QN7ItemKind.h"
#include "QN7UploadLogLevel.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <set>
#include <utility>

class QN7UploadQueue;

// The half-pair watch: flags the movies and thumbnails of the upload folder that have waited too
// long for their partner, makes a thumbnail for a waiting movie once per continuous wait (on the
// thumbnail maker's pool, in a child process) and says when a thumbnail waits for a movie that
// is already done. Reads the queue's waiting halves whenever the queue says they changed, and
// looks again only when the next half's wait ends: a folder where nothing happens costs nothing.
// Main thread only.
class QN7HalfPairWatch : public QObject {
    Q_OBJECT

public:
    using LogFunction = std::function<void(QN7UploadLogLevel, const QString &)>;

    QN7HalfPairWatch(QN7UploadQueue *queue, LogFunction log, QObject *parent = nullptr);

    // Follows the queue's halves from now on.
    void start();
    // Flags of the waiting movies and thumbnails, keyed by the row's id (its path).
    const QHash<QString, QN7HalfPairFlag> &flags() const { return m_flags; }
    // One sweep: reads the halves when they changed and flags those whose wait has ended.
    void sweep();
    // How long a half waits before it is flagged, and how long the thumbnail helper may take
    // (30 s and 20 s; tests shorten them).
    void setTiming(int waitMs, int thumbnailLimitMs);
    // Removes the hidden temporary JPEGs a killed run left in the upload folder, first thing on
    // the thumbnail pool.
    void removeThumbnailLeftovers();

Q_SIGNALS:
    // The flags changed (only on a real change).
    void flagsChanged();

private:
    void log(QN7UploadLogLevel level, const QString &line) const;
    void flagHalf(QHash<QString, QN7HalfPairFlag> &flags, const QString &url, QN7ItemKind kind);
    bool movieAlreadyDone(const QString &thumbnailPath) const;
    void startThumbnail(const QString &moviePath);
    void finishThumbnail(const QString &moviePath, int kind, const QString &why);

    QN7UploadQueue *m_queue;
    LogFunction m_log;
    QHash<QString, QN7HalfPairFlag> m_flags;
    QHash<QString, qint64> m_firstSeen; // ms since the epoch
    // The waiting halves as of the queue's halves version, and those not yet flagged by when
    // their wait ends (ms since the epoch), earliest first: a sweep with nothing new and
    // nothing due costs nothing.
    quint64 m_halvesVersion = 0;
    bool m_halvesKnown = false;
    QHash<QString, QN7ItemKind> m_waitingHalves;
    std::set<std::pair<qint64, QString>> m_due;
    QSet<QString> m_thumbnailTried;
    QSet<QString> m_thumbnailFailed;
    // Flagged thumbnails whose done folder was looked at for their movie, and those whose movie
    // was there: looked at once per continuous wait.
    QSet<QString> m_movieDoneChecked;
    QSet<QString> m_movieAlreadyDone;
    // Due when the earliest half not yet flagged ends its wait.
    QTimer m_timer;
    qint64 m_waitMs = 30000;
    int m_thumbnailLimitMs = 20000;
};
