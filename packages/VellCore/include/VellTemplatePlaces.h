#pragma once

#include <QString>

#include <optional>

// The places templates are looked up in, in the order they are tried: the shared template root
// ("Quastrel" in the station's shared folder), the application's resource folder (when the
// installation has one) and the user's documents folder.
struct VellTemplatePlaces {
    QString sharedRoot;
    std::optional<QString> resourceFolder;
    QString documentsFolder;

    bool operator==(const VellTemplatePlaces &) const = default;

    static VellTemplatePlaces current();
};

// The sample template's path relative to the shared root and to the resource folder.
inline constexpr char vellSampleTemplateRelativePath[] =
    "VELL/Templates/Preview Templates/MORIK/sampleVellTemplate.xml";
inline constexpr char vellSampleTemplateFlatName[] = "sampleVellTemplate.xml";

// Resolves a template path given relative to the shared root: the first of the shared root and
// the resource folder where it exists, else the documents folder (existing or not). A path that
// would climb out of the folder it is resolved against (absolute, or ".." above it) resolves
// to an empty text.
QString resolveTemplatePath(const QString &relativePath);
QString resolveTemplatePath(const QString &relativePath, const VellTemplatePlaces &places);
