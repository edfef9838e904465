/*
 * Supplies file sizes without blocking: size() answers from what is known or starts a pool read
 * and returns nullopt, and sizeRead() tells when to ask again. The known and pending sets have no
 * lock; the worker leaves them alone and the result is stored on the application's thread, where
 * callers must be too.
 */
#include "QN7RowSizes.h"

#include "WorkerPools.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QPointer>

QN7RowSizes::QN7RowSizes(QObject *parent) : QObject(parent) {}

std::optional<qint64> QN7RowSizes::size(const QString &identity, const QStringList &paths)
{
    if (const auto it = m_known.constFind(identity); it != m_known.cend())
        return it.value();
    if (m_pending.contains(identity))
        return std::nullopt;
    m_pending.insert(identity);
    ++m_reads;
    QPointer<QN7RowSizes> self(this);
    WorkerPools::start(WorkerPools::Pool::listing, [self, identity, paths] {
        // Stays empty if no path is a file, and that result is remembered too, so it is not read
        // again.
        std::optional<qint64> total;
        for (const QString &p : paths) {
            const QFileInfo info(p);
            if (info.isFile())
                total = total.value_or(0) + info.size();
        }
        // Posted to the application object because self may be gone by now.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, identity, total] {
                // If retain() dropped the identity meanwhile, it is no longer pending and the late
                // result is discarded.
                if (!self || !self->m_pending.remove(identity))
                    return;
                self->m_known.insert(identity, total);
                Q_EMIT self->sizeRead(identity);
            },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}

void QN7RowSizes::retain(const QSet<QString> &keep)
{
    for (auto it = m_known.begin(); it != m_known.end();)
        it = keep.contains(it.key()) ? std::next(it) : m_known.erase(it);
    for (auto it = m_pending.begin(); it != m_pending.end();)
        it = keep.contains(*it) ? std::next(it) : m_pending.erase(it);
}
