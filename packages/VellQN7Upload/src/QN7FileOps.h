#pragma once

#include "QN7ItemKind.h"

#include <QByteArray>
#include <QString>

// Small blocking file operations shared by the move into the done folder and its journal.
namespace QN7FileOps {

QString errorText(int err);
QString folderOf(const QString &path);
QString nameOf(const QString &path);
// Anything at the path itself (a link is not followed).
bool exists(const QString &path);
// Renames without ever replacing an existing target; EEXIST when the target is taken.
int renameNoReplace(const QByteArray &from, const QByteArray &to);
// Syncs a folder's entries; false, with errno set, when it could not be opened or synced (what it
// protects must then stay: an original whose copy's rename may not be on disk is kept).
bool syncFolder(const QString &folder);
// Puts a file that must go back to the upload folder at `source`, or, when another file has
// taken that name meanwhile (new work too), at the first free numbered name beside it. Never
// replaces anything. Where it went, or empty when it could not go back.
QString putBack(const QString &from, const QString &source, QN7ItemKind kind);
// Writes a whole small file under a new name that must not exist, synced with its folder.
// Empty on success, else the error text (nothing is left behind).
QString writeNewFile(const QString &path, const QByteArray &bytes);

} // namespace QN7FileOps
