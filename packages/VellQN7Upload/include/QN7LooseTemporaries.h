#pragma once

#include <QSet>
#include <QString>

#include <utility>

// Hidden temporaries of moves cut short that no move record names any more (one damaged or
// removed from outside after a stop during a copy): left alone they would stay in done for good.
// The start's recovery says what its records still name; the sweep itself runs after the first
// listing of the upload folder, at low priority, so that a done folder holding years of photos
// never delays the first upload.
class QN7LooseTemporaries {
public:
    // A move of this run holds its temporary's name from before the file is made until it is
    // gone (renamed into place or removed): the sweep never takes it for one cut short, whatever
    // the clocks of this machine and of the done folder's file system say.
    class Claim {
    public:
        explicit Claim(QString temporary);
        ~Claim();
        Claim(const Claim &) = delete;
        Claim &operator=(const Claim &) = delete;

    private:
        QString m_temporary;
    };
    static bool isClaimedByThisRun(const QString &temporary);

    QN7LooseTemporaries() = default;
    explicit QN7LooseTemporaries(QString doneFolder) : m_doneFolder(std::move(doneFolder)) {}

    const QString &doneFolder() const { return m_doneFolder; }
    // A record still names this temporary: it is not the sweep's to remove.
    void claim(const QString &temporary);

    // Removes this user's loose temporaries below the done folder, entering neither links,
    // hidden folders nor other file systems mounted inside it. Returns the one line that says
    // so, empty when none was removed. Blocking: run it off the main thread.
    QString sweep() const;

private:
    QString m_doneFolder;
    QSet<QString> m_claimed; // by name, as the claims of this run's moves
};
