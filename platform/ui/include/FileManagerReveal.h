#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// "Show in File Manager": asks the desktop's file manager over the session bus
// (org.freedesktop.FileManager1) to show files selected in their folders. A path that no longer
// exists is shown by opening the nearest folder above it that does. Where no file manager answers
// (no session bus, no such service, an error), the folders are opened with QDesktopServices
// instead. Calls return at once; done, when given, learns on the main thread whether the file
// manager service took the request.
class FileManagerReveal {
public:
    using Done = std::function<void(bool viaFileManager)>;

    // Shows each existing path selected in its folder; missing ones by their nearest folder.
    static void reveal(const QStringList &paths, Done done = {});
    static void reveal(const QString &path, Done done = {}) { reveal(QStringList{path}, std::move(done)); }
    // Opens the folder itself (its contents), or the nearest existing folder above it.
    static void openFolder(const QString &folder, Done done = {});

    // The nearest existing directory at or above path ("" when none, as for a relative path).
    static QString nearestExistingFolder(const QString &path);
};
