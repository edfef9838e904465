#pragma once

#include <QSet>
#include <QString>

// Hidden temporaries of moves cut short that no move record names any more (one damaged or
// removed from outside after a stop during a copy): left alone they would stay in done for good.
// The start's recovery says what its records still name; the sweep itself runs after the first
// listing of the upload folder, at low priority, so that a done folder holding years of photos
// never delays the first upload.
class QN7LooseTemporaries {
public:
    QN7LooseTemporaries() = default;
    // Taken when recovery has ended, before any move of this run can start: a temporary changed
    // after now belongs to a move of this run, never to one cut short.
    explicit QN7LooseTemporaries(QString doneFolder);

    const QString &doneFolder() const { return m_doneFolder; }
    // A record still names this temporary: it is not the sweep's to remove.
    void claim(const QString &temporary) { m_claimed.insert(temporary); }

    // Removes this user's loose temporaries below the done folder, entering neither links,
    // hidden folders nor other file systems mounted inside it. Returns the one line that says
    // so, empty when none was removed. Blocking: run it off the main thread.
    QString sweep() const;

private:
    QString m_doneFolder;
    QSet<QString> m_claimed;
    qint64 m_madeBeforeSec = 0;
    qint64 m_madeBeforeNsec = 0;
};
