/*
 * Finds the file behind a template's relative path by trying the shared folder, then the
 * application's bundled resources when that folder exists, then the documents folder. current()
 * works out the folders, and the shorter resolveTemplatePath passes them to the longer one, which
 * also takes folders of the caller's choice. Each join goes through containedPath.
 */
#include "VellTemplatePlaces.h"

#include "PlatformPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The relative path joined to the folder, or empty when the result would not lie inside it.
QString containedPath(const QString &folder, const QString &relativePath)
{
    if (QDir::isAbsolutePath(relativePath))
        return QString();
    const QString cleanedRelative = QDir::cleanPath(relativePath);
    // Cleaning folds inner steps first, so "a/../b" passes as "b", while "a/../../b" becomes
    // "../b" and is refused.
    if (cleanedRelative == u".." || cleanedRelative.startsWith(u"../"))
        return QString();
    if (cleanedRelative == u".")
        return QDir::cleanPath(folder);
    return QDir::cleanPath(folder + u'/' + cleanedRelative);
}

} // namespace

VellTemplatePlaces VellTemplatePlaces::current()
{
    VellTemplatePlaces places;
    places.sharedRoot = PlatformPaths::sharedFolder() + QStringLiteral("/Quastrel");
    // applicationDirPath() needs an application object; without one resourceFolder stays unset and
    // the bundled step is skipped.
    if (QCoreApplication::instance()) {
        const QString resources =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") +
                            QLatin1StringView(PlatformPaths::applicationName));
        if (QFileInfo(resources).isDir())
            places.resourceFolder = resources;
    }
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    places.documentsFolder = documents;
    return places;
}

QString resolveTemplatePath(const QString &relativePath)
{
    return resolveTemplatePath(relativePath, VellTemplatePlaces::current());
}

QString resolveTemplatePath(const QString &relativePath, const VellTemplatePlaces &places)
{
    const QString shared = containedPath(places.sharedRoot, relativePath);
    if (shared.isEmpty())
        return QString();
    if (QFileInfo::exists(shared))
        return shared;
    if (places.resourceFolder) {
        const QString bundled = containedPath(*places.resourceFolder, relativePath);
        if (QFileInfo::exists(bundled))
            return bundled;
    }
    // This last candidate is returned without an existence check, so a non-empty result does not
    // prove that a file is there.
    return containedPath(places.documentsFolder, relativePath);
}
