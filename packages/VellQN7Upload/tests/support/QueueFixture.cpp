/*
 * Makes the two folders before a test body runs and builds queues whose log lines land in one
 * list, which the counting and lookup methods then search.
 */
#include "QueueFixture.h"

#include "TestQueue.h"

#include <QDir>

QueueFixture::QueueFixture()
{
    QDir().mkpath(up);
    QDir().mkpath(done);
}

QN7UploadConfig QueueFixture::config() const
{
    return TestQueue::localConfig(server.url(), up, done);
}

QN7UploadQueue &QueueFixture::make(const QN7UploadConfig &c)
{
    // The new queue is built before the assignment destroys an earlier one, so references from a
    // previous call then dangle.
    queue = std::make_unique<QN7UploadQueue>(c, [this](const QString &line) { lines << line; });
    return *queue;
}

int QueueFixture::count(const QString &prefix) const
{
    int n = 0;
    for (const QString &l : lines)
        n += l.startsWith(prefix) ? 1 : 0;
    return n;
}

bool QueueFixture::logged(const QString &line) const
{
    return lines.contains(line);
}
