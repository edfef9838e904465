/*
 * Sorts the given paths into existing items and nearest folders for missing ones, then sends them
 * to the file manager as asynchronous bus calls. The reply arrives later through the event loop,
 * where an error opens the fallback folders instead. With nothing to show or no bus connection,
 * done runs before the call returns, so callers must be ready for both orders.
 */
#include "FileManagerReveal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {
// Serves as both the service name and the interface name of the calls.
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

QStringList toUris(const QStringList &paths)
{
    QStringList out;
    for (const QString &p : paths)
        out << QUrl::fromLocalFile(p).toString(QUrl::FullyEncoded);
    return out;
}

void openWithDesktopServices(const QStringList &folders)
{
    for (const QString &f : folders)
        QDesktopServices::openUrl(QUrl::fromLocalFile(f));
}

// One call on the file manager; on any failure the fallback opens the folders instead.
void callFileManager(const QString &method, const QStringList &paths, const QStringList &fallbackFolders,
                     FileManagerReveal::Done done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openWithDesktopServices(fallbackFolders);
        if (done)
            done(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, method);
    call << toUris(paths) << QString();
    // No answer within 5000 ms counts as an error and leads to the fallback. The application owns
    // the watcher, so it outlives this function.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallbackFolders, done](QDBusPendingCallWatcher *w) {
                         // Deleted later because the watcher is still emitting its signal here.
                         w->deleteLater();
                         const bool ok = !w->isError();
                         if (!ok)
                             openWithDesktopServices(fallbackFolders);
                         if (done)
                             done(ok);
                     });
}
} // namespace

QString FileManagerReveal::nearestExistingFolder(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    QString p = QDir::cleanPath(path);
    // Climbs one level per turn: for a missing "/home/a/gone/x.txt" it stops at "/home/a" if that
    // exists. The root is its own parent, which ends the loop.
    while (true) {
        const QFileInfo info(p);
        if (info.isDir())
            return p;
        const QString up = info.path();
        if (up == p || up.isEmpty())
            return {};
        p = up;
    }
}

void FileManagerReveal::reveal(const QStringList &paths, Done done)
{
    QStringList items;
    QStringList folders;
    for (const QString &raw : paths) {
        // Empty and relative paths are skipped without an error.
        if (raw.isEmpty() || !QDir::isAbsolutePath(raw))
            continue;
        const QString p = QDir::cleanPath(raw);
        if (QFileInfo::exists(p)) {
            items << p;
        } else {
            const QString f = nearestExistingFolder(p);
            // Several missing files under one folder open it once.
            if (!f.isEmpty() && !folders.contains(f))
                folders << f;
        }
    }
    if (items.isEmpty() && folders.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    if (!items.isEmpty()) {
        QStringList itemFolders;
        for (const QString &i : items) {
            // For a folder item this is its parent, so the fallback shows where it lies, not its
            // contents.
            const QString f = QFileInfo(i).absolutePath();
            if (!itemFolders.contains(f))
                itemFolders << f;
        }
        // Missing paths ride along on the same answer so done() is called once.
        if (!folders.isEmpty())
            callFileManager(QStringLiteral("ShowFolders"), folders, folders, {});
        // Only this call carries done, so the result speaks for the items alone.
        callFileManager(QStringLiteral("ShowItems"), items, itemFolders, std::move(done));
        return;
    }
    callFileManager(QStringLiteral("ShowFolders"), folders, folders, std::move(done));
}

void FileManagerReveal::openFolder(const QString &folder, Done done)
{
    const QString f = nearestExistingFolder(folder);
    if (f.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    callFileManager(QStringLiteral("ShowFolders"), {f}, {f}, std::move(done));
}
