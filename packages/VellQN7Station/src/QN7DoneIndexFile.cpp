#include "QN7DoneIndexFile.h"

#include "QN7DoneIndex.h"

#include "LogText.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QN7DoneIndexFile::Read QN7DoneIndexFile::readBounded(const QString &path, qint64 limit, QByteArray *bytes, QString *why)
{
    bytes->clear();
    // O_NONBLOCK: a FIFO in the file's place must not hold start-up until some writer comes.
    // O_NOFOLLOW: the journal is appended to without following a link, so one read through a link
    // would never be written, nor ever moved aside.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        const int e = errno;
        // ENOTDIR: a folder on the way is a file, so nothing can be there.
        if (e == ENOENT || e == ENOTDIR)
            return Read::missing;
        *why = errnoText(e);
        // A link loop, or a device or socket without a reader behind it.
        return e == ELOOP || e == ENXIO || e == ENODEV ? Read::notOurs : Read::failed;
    }
    const FdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *why = errnoText(errno);
        return Read::failed;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = QStringLiteral("not a regular file");
        return Read::notOurs;
    }
    if (st.st_size > limit) {
        *why = QStringLiteral("larger than %1 bytes").arg(limit);
        return Read::notOurs;
    }
    bytes->reserve(qsizetype(st.st_size));
    // The size from fstat may be stale (the file may grow while it is read): the read keeps its
    // own bound.
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = errnoText(errno);
            bytes->clear();
            return Read::failed;
        }
        if (n == 0)
            break;
        // The index and every journal line are JSON objects: anything else (a stray file of any
        // size) is told apart by its first byte, before it is read into memory.
        if (bytes->isEmpty() && chunk[0] != '{') {
            *why = QStringLiteral("not an index: it does not begin with \"{\"");
            return Read::notOurs;
        }
        if (bytes->size() + n > limit) {
            *why = QStringLiteral("larger than %1 bytes").arg(limit);
            bytes->clear();
            return Read::notOurs;
        }
        bytes->append(chunk, n);
    }
    return Read::ok;
}

QString QN7DoneIndexFile::moveAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n < 1000; ++n) {
        QString aside = path + QStringLiteral(".broken-") + stamp;
        if (n > 1)
            aside += QLatin1Char('-') + QString::number(n);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(aside).constData(), RENAME_NOREPLACE) ==
            0)
            return aside;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

QByteArray QN7DoneIndexFile::journalLine(const QString &key, const QN7DoneRecord &record)
{
    Records one;
    one.insert(key, record);
    return QN7DoneIndex::encode(one) + '\n';
}

int QN7DoneIndexFile::applyJournal(const QByteArray &bytes, Records &records, int *bad)
{
    int applied = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            break; // the rest was cut off by a crash in the middle of its write
        const QByteArray line = bytes.mid(from, end - from);
        from = end + 1;
        if (line.isEmpty())
            continue;
        if (std::optional<Records> one = QN7DoneIndex::decode(line); one && one->size() == 1) {
            records.insert(one->firstKey(), one->first());
            ++applied;
        } else if (bad) {
            ++*bad;
        }
    }
    return applied;
}

QN7DoneIndexFile::Loaded QN7DoneIndexFile::load(const QString &indexPath)
{
    Loaded out;
    QByteArray bytes;
    QString why;
    switch (readBounded(indexPath, maxBytes, &bytes, &why)) {
    case Read::missing:
        break;
    case Read::ok:
        if (std::optional<Records> records = QN7DoneIndex::decode(bytes, &why)) {
            out.records = std::move(*records);
            break;
        }
        [[fallthrough]];
    case Read::notOurs:
    case Read::failed:
        // Kept for whoever wants to see what went wrong; a save must not replace it unseen.
        out.setAside = moveAside(indexPath);
        if (!out.setAside.isEmpty()) {
            out.problems << QStringLiteral("Done index ") + indexPath + QStringLiteral(" is unreadable (") +
                                escapeLogText(why) + QStringLiteral("); moved aside to ") + out.setAside +
                                QStringLiteral(", starting empty");
        } else {
            out.mustNotWrite = true;
            out.problems << QStringLiteral("Done index ") + indexPath + QStringLiteral(" is unreadable (") +
                                escapeLogText(why) + QStringLiteral(") and could not be moved aside (") +
                                errnoText(errno) + QStringLiteral("); done records are not saved");
        }
        break;
    }
    bytes = {};

    const QString journal = journalPath(indexPath);
    switch (readBounded(journal, maxBytes, &bytes, &why)) {
    case Read::missing:
        break;
    case Read::ok:
        out.journalRecords = applyJournal(bytes, out.records, &out.journalBadLines);
        if (out.journalBadLines > 0)
            out.problems << QStringLiteral("Done index journal ") + journal + QStringLiteral(": ") +
                                QString::number(out.journalBadLines) + QStringLiteral(" damaged line(s) left out");
        break;
    case Read::notOurs:
    case Read::failed: {
        const QString aside = moveAside(journal);
        out.problems << QStringLiteral("Done index journal ") + journal + QStringLiteral(" is unreadable (") +
                            escapeLogText(why) + QStringLiteral(")") +
                            (aside.isEmpty() ? QStringLiteral(" and could not be moved aside")
                                             : QStringLiteral("; moved aside to ") + aside);
        break;
    }
    }
    return out;
}
