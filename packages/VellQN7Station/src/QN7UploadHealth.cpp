/*
 * Reduces the rows of an upload queue to counts, and the counts to one health value made of a
 * kind, up to two numbers and a text. count() walks the rows once; verdict() takes such counts
 * with the running switch, the account hold and the unreachable reason, and returns the first case
 * that applies. Nothing is kept between calls. verdict() has no branch for noServer, so a caller
 * that knows there is no server picks that value instead.
 */
#include "QN7UploadHealth.h"

QN7UploadHealth QN7UploadHealth::paused(int waiting)
{
    return {Kind::paused, waiting, 0, {}};
}
QN7UploadHealth QN7UploadHealth::accountInvalid(const QString &reason)
{
    return {Kind::accountInvalid, 0, 0, reason};
}
QN7UploadHealth QN7UploadHealth::failing(int failed, const QString &message)
{
    return {Kind::failing, failed, 0, message};
}
QN7UploadHealth QN7UploadHealth::unreachable(const QString &reason)
{
    return {Kind::unreachable, 0, 0, reason};
}
QN7UploadHealth QN7UploadHealth::sending(int sending, int waiting)
{
    return {Kind::sending, sending, waiting, {}};
}
QN7UploadHealth QN7UploadHealth::waiting(int waiting)
{
    return {Kind::waiting, waiting, 0, {}};
}
QN7UploadHealth QN7UploadHealth::noServer(const QString &text)
{
    return {Kind::noServer, 0, 0, text};
}

QString toString(QN7UploadHealth::Kind kind)
{
    switch (kind) {
    case QN7UploadHealth::Kind::paused:
        return QStringLiteral("paused");
    case QN7UploadHealth::Kind::accountInvalid:
        return QStringLiteral("accountInvalid");
    case QN7UploadHealth::Kind::failing:
        return QStringLiteral("failing");
    case QN7UploadHealth::Kind::unreachable:
        return QStringLiteral("unreachable");
    case QN7UploadHealth::Kind::sending:
        return QStringLiteral("sending");
    case QN7UploadHealth::Kind::waiting:
        return QStringLiteral("waiting");
    case QN7UploadHealth::Kind::noServer:
        return QStringLiteral("noServer");
    case QN7UploadHealth::Kind::idle:
        break;
    }
    return QStringLiteral("idle");
}

QN7UploadCounts QN7UploadHealth::count(const QList<QN7UploadItem> &rows, QString *firstFailure)
{
    QN7UploadCounts c;
    bool haveFailure = false;
    for (const QN7UploadItem &row : rows) {
        if (row.kind == QN7ItemKind::movieThumbnail) {
            // Adds 1 or 0. A thumbnail never reaches the sending, waiting or failed counts,
            // whatever its state.
            c.loneThumbnails += row.state.kind() == QN7ItemState::Kind::waitingForMovie;
            continue;
        }
        switch (row.state.kind()) {
        case QN7ItemState::Kind::uploading:
            ++c.sending;
            break;
        case QN7ItemState::Kind::queued:
        case QN7ItemState::Kind::waitingForMovie:
        case QN7ItemState::Kind::waitingForThumbnail:
            ++c.waiting;
            break;
        case QN7ItemState::Kind::failed:
            ++c.failed;
            // The first failed row in list order wins, even if its message is empty, because
            // haveFailure is set regardless. Without a failed row the caller's string stays
            // untouched.
            if (!haveFailure && firstFailure)
                *firstFailure = row.state.message();
            haveFailure = true;
            break;
        case QN7ItemState::Kind::done:
            break;
        }
    }
    return c;
}

QN7UploadHealth QN7UploadHealth::verdict(const QN7UploadCounts &c, const QString &firstFailure, bool wantsRunning,
                                         const std::optional<QString> &hold,
                                         const std::optional<QString> &unreachableReason)
{
    // The order of these tests is the priority. With 2 sending, 5 waiting and 1 failed, a paused
    // queue gives paused(8), a hold gives accountInvalid, and otherwise the result is sending(2,
    // 6).
    if (!wantsRunning)
        return paused(c.sending + c.waiting + c.failed);
    if (hold)
        return accountInvalid(*hold);
    if (c.sending >= 1)
        return sending(c.sending, c.waiting + c.failed);
    if (c.failed >= 1)
        return failing(c.failed, firstFailure);
    if (c.waiting == 0)
        return idle();
    if (unreachableReason)
        return unreachable(*unreachableReason);
    return waiting(c.waiting);
}
