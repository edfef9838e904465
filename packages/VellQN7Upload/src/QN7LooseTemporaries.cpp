#include "QN7LooseTemporaries.h"

#include "QN7FileOps.h"
#include "QN7MoveJournal.h"
#include "QN7MoveRecordCheck.h"

#include <QFile>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <utility>

namespace {

// The temporaries of this process's moves under way; a move takes its name here before it
// creates the file.
QMutex claimsMutex;
QSet<QString> claims; // guarded by claimsMutex
} // namespace

// A temporary's name carries a UUID of its own, so the name alone tells whose it is: the same
// folder reached by another path (a link to a folder inside done, a bind mount) gives another
// path for the same file, never another name.
QN7LooseTemporaries::Claim::Claim(QString temporary) : m_temporary(QN7FileOps::nameOf(temporary))
{
    const QMutexLocker lock(&claimsMutex);
    claims.insert(m_temporary);
}

QN7LooseTemporaries::Claim::~Claim()
{
    const QMutexLocker lock(&claimsMutex);
    claims.remove(m_temporary);
}

bool QN7LooseTemporaries::isClaimedByThisRun(const QString &temporary)
{
    const QMutexLocker lock(&claimsMutex);
    return claims.contains(QN7FileOps::nameOf(temporary));
}

void QN7LooseTemporaries::claim(const QString &temporary)
{
    m_claimed.insert(QN7FileOps::nameOf(temporary));
}

QString QN7LooseTemporaries::sweep() const
{
    if (!QN7MoveRecordCheck::isPlainAbsolute(m_doneFolder))
        return {};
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
            // A move of this run claims its temporary before the file exists, so one seen here
            // unclaimed is not being written.
            if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && QN7MoveJournal::isTemporaryName(name) &&
                !m_claimed.contains(name) && !isClaimedByThisRun(name) &&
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
