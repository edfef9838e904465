#include "QN7LooseTemporaries.h"

#include "QN7MoveJournal.h"
#include "QN7MoveRecordCheck.h"

#include <QFile>
#include <QList>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <utility>

QN7LooseTemporaries::QN7LooseTemporaries(QString doneFolder) : m_doneFolder(std::move(doneFolder))
{
    // File systems stamp changes with a clock that may lag this one by a tick: a margin of a few
    // ticks keeps every file changed from now on out, whichever clock stamped it. A temporary
    // left just before the start stays until the next one.
    constexpr qint64 marginNs = 20'000'000;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 before = qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec - marginNs;
    m_madeBeforeSec = before / 1'000'000'000;
    m_madeBeforeNsec = before % 1'000'000'000;
}

QString QN7LooseTemporaries::sweep() const
{
    if (!QN7MoveRecordCheck::isPlainAbsolute(m_doneFolder))
        return {};
    // A move's copy sets its temporary's modification time to the original's, but the status
    // change time is when it was written: one written since recovery is a move of this run.
    const auto cutShort = [this](const struct stat &st) {
        return st.st_ctim.tv_sec < m_madeBeforeSec ||
               (st.st_ctim.tv_sec == m_madeBeforeSec && st.st_ctim.tv_nsec < m_madeBeforeNsec);
    };
    QStringList removed;
    dev_t device = 0;
    const std::function<void(int, const QString &, int)> walk = [&](int fd, const QString &at, int depth) {
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        QList<QByteArray> folders;
        while (dirent *e = ::readdir(dir)) {
            const QByteArray raw(e->d_name);
            if (raw == "." || raw == "..")
                continue;
            // Only folders and what may be a temporary need a status read.
            if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN && !(e->d_type == DT_REG && raw.startsWith('.')))
                continue;
            if (e->d_type == DT_DIR && raw.startsWith('.'))
                continue;
            struct stat st;
            if (::fstatat(::dirfd(dir), raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                // Another file system mounted inside done (a backup disk, a network share) is not
                // walked: its files are not this program's moves.
                if (!raw.startsWith('.') && st.st_dev == device)
                    folders << raw;
                continue;
            }
            const QString name = QFile::decodeName(raw);
            const QString path = at + QLatin1Char('/') + name;
            if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && cutShort(st) &&
                QN7MoveJournal::isTemporaryName(name) && !m_claimed.contains(path) &&
                ::unlinkat(::dirfd(dir), raw.constData(), 0) == 0)
                removed << path.mid(m_doneFolder.size() + 1);
        }
        for (const QByteArray &sub : std::as_const(folders)) {
            const int subFd =
                depth < 64 ? ::openat(::dirfd(dir), sub.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                           : -1;
            if (subFd >= 0)
                walk(subFd, at + QLatin1Char('/') + QFile::decodeName(sub), depth + 1);
        }
        ::closedir(dir);
    };
    const int fd = ::open(QFile::encodeName(m_doneFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat root;
    if (::fstat(fd, &root) != 0) {
        ::close(fd);
        return {};
    }
    device = root.st_dev;
    walk(fd, m_doneFolder, 0);
    if (removed.isEmpty())
        return {};
    removed.sort();
    constexpr qsizetype named = 20;
    return QStringLiteral("QN7 removed ") + QString::number(removed.size()) +
           QStringLiteral(" hidden temporaries of moves cut short, named by no move record, from ") + m_doneFolder +
           QStringLiteral(": ") + removed.mid(0, named).join(QStringLiteral(", ")) +
           (removed.size() > named ? QStringLiteral(", …") : QString());
}
