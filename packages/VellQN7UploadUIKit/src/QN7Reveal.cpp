/*
 * Shows a path in the file manager, or opens its parent folder when nothing exists there.
 */
#include "QN7Reveal.h"

#include "FileManagerReveal.h"

#include <QFileInfo>

void QN7Reveal::reveal(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        FileManagerReveal::reveal(info.absoluteFilePath());
    else
        FileManagerReveal::openFolder(info.absolutePath());
}
