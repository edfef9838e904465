#pragma once

#include <QByteArrayList>
#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class GuardFolder;
class HandOverServer;
class QLocalSocket;

// Keeps a second copy of the program from running beside the first. The kernel decides through
// an exclusive flock on a file in the runtime folder, so two copies started at the same moment
// end with exactly one, and a crashed holder never blocks (its lock dies with it). The lock and the
// socket are used only in a folder that nobody but this user can change: the runtime folder, else
// (unset, another user's or open to others, or its lock file unusable) the program's private
// folder in the cache; a copy that can lock in neither does not start. The holder
// listens on a local socket; a later launch writes its diagnostic lines, hands its file
// arguments (as the bytes they are) and a request to show the window to the holder, and leaves:
// quietly once the holder confirmed what it took, otherwise with an alert that says how many
// files were not added.
// Needs a QCoreApplication (the holder's server runs on its event loop) and must live as long as
// the process: the lock is released when the guard is destroyed.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    struct Request {
        // Headline of the alert; empty means the application's name with " is already running".
        QString title;
        QString message = QStringLiteral("Only one instance of this app is allowed.");
        bool silent = false;
        // When it equals one of `arguments` exactly, the guard does nothing at all.
        std::optional<QString> bypassArgument;
        QStringList arguments; // the launch arguments, program path included
        // Handed to the running copy as their bytes (a name need not be UTF-8), made absolute first.
        QByteArrayList files;
        std::function<void(const QString &line)> log;
        // Called only when the running copy did not take the hand-over, a display is there and
        // the request is not silent; the application shows its modal alert here.
        std::function<void(const QString &title, const QString &message)> alert;
    };

    // What a second launch can tell of the running copy; absent facts are written as "?".
    struct RunningCopy {
        std::optional<qint64> pid;
        std::optional<QDateTime> launchDate;
        std::optional<QString> executablePath;
        std::optional<bool> answered; // whether its socket took the hand-over
    };

    // `folder` holds the lock file and the socket (created with mode 0700 when missing); without
    // one, the runtime folder and then the private fallback are tried.
    explicit SingleInstanceGuard(QObject *parent = nullptr);
    explicit SingleInstanceGuard(const QString &folder, QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // True: this copy runs on (it holds the lock and listens, or the guard was bypassed). False:
    // another copy runs (the lines are written, the files handed over or the alert shown, and the
    // caller exits: with status 0 when handedOver() is true, else 1), or, when `refusedToStart`, no
    // lock could be taken anywhere and this copy must not run (said in the log and the alert; the
    // caller exits with status 1).
    bool enforce(const Request &request);
    // After enforce returned false: whether the running copy confirmed it took the request.
    bool handedOver() const { return m_handedOver; }

    // At quit, before the quit's last work: no hand-over is taken from here on, and the socket
    // goes. A later launch then takes the lock itself once this copy has gone, or says it could
    // not hand over; none is answered by a copy that would drop its files.
    void stopHandOvers();

    bool isPrimary() const { return m_lockFd >= 0; }
    bool refusedToStart() const { return m_refused; }
    QString lockFilePath() const;
    QString serverPath() const;

    // The lines a second launch writes about the one running copy.
    static QStringList diagnosticLines(qint64 ourPid, const RunningCopy &other);
    // The start time of a process from /proc (boot time plus its start in clock ticks).
    static std::optional<QDateTime> processStartTime(qint64 pid, const QString &procRoot = QStringLiteral("/proc"));

    // Called by a launch between the running copy's "ok" and its own "go" (a test build holds
    // the launch there, as a machine that swaps would).
    static std::atomic<void (*)()> &beforeGoHook();

Q_SIGNALS:
    // On the running copy: a later launch handed over its files (absolute paths, as bytes) and
    // asks for the window.
    void received(const QByteArrayList &files, bool showWindow);

private:
    enum class Lock { taken, held, unusable };
    enum class Place { runs, another, nowhere };
    // Tries each place in turn; on `runs` this copy holds the lock, on `another` the place of the
    // running copy is chosen. `failures` says what could not be used, and why.
    Place takePlace(const std::function<void(const QString &)> &log, QStringList *failures);
    static Lock lockIn(const GuardFolder &folder, int *fd, QString *why, QString *note);
    // Whether a copy holds the lock in `folder` now (without making anything there).
    static bool heldIn(const GuardFolder &folder);
    static QString socketName();
    // The server keeps `log` (a copy: the request it came in is gone once enforce returns).
    void listen(std::function<void(const QString &)> log);
    std::optional<qint64> readHolderPid() const;
    // True when the running copy confirmed it took the request's `count` files; otherwise `why`
    // says why not.
    static bool handOver(const QByteArray &request, qsizetype count, QLocalSocket &socket, QString *why);

    QStringList m_places;
    QString m_folder; // the place used
    std::unique_ptr<GuardFolder> m_dir;
    int m_lockFd = -1;
    bool m_refused = false;
    HandOverServer *m_server = nullptr;
    bool m_handedOver = false;
};
