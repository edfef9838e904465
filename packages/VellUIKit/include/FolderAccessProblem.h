#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Why a folder cannot be read, in words the user can act on. Linux has no privacy protection in
// front of home folders, so a refusal is always the plain "Can't read <folder> — <reason>" and
// there is never a privacy hint; the fields stay so that the views read the same everywhere.
struct FolderAccessProblem {
    QUrl folderURL;
    QString message;
    bool isPrivacyBlock = false;

    FolderAccessProblem() = default;
    FolderAccessProblem(const QUrl &folderURL, const QString &message, bool isPrivacyBlock)
        : folderURL(folderURL)
        , message(message)
        , isPrivacyBlock(isPrivacyBlock)
    {
    }
    // A folder and the errno of listing it: "Can't read <last component> — <system text>".
    FolderAccessProblem(const QUrl &folderURL, int listingErrno);

    bool operator==(const FolderAccessProblem &) const = default;

    // Lists the folder once (blocking; keep it off the main thread). A missing folder is no
    // problem here: whoever lists it reports that.
    static std::optional<FolderAccessProblem> probe(const QUrl &folder);
    // The probe's problem, else a plain problem carrying the reported text; none without one.
    static std::optional<FolderAccessProblem> diagnose(const QUrl &folder, const std::optional<QString> &reported);
    // What to do about a privacy block; never anything on Linux.
    static std::optional<QString> privacyHint(const FolderAccessProblem &problem);
};
