/*
 * Loads templates from disk and finds the sample template. Parse errors are turned into nullopt,
 * so callers see only a template or nothing. The sample is sought in the shared folder, then in
 * the resource folder at the same relative path, then there under a flat name, with each step
 * logged.
 */
#include "VellTemplate.h"

#include "Log.h"
#include "VellTemplateParser.h"
#include "VellTemplatePlaces.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Callers cannot tell a malformed file from an unreadable one, and other exception types pass
// through.
std::optional<VellTemplate> readTemplate(const QString &path)
{
    try {
        VellTemplateParser parser;
        return parser.parse(path);
    } catch (const VellParseError &) {
        return std::nullopt;
    }
}

QString existsText(bool exists)
{
    return exists ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

std::optional<VellTemplate> VellTemplate::load(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    return readTemplate(path);
}

const std::optional<VellTemplate> &VellTemplate::sample()
{
    // The lookup runs once per process and its result is kept, even when it is nullopt, so a
    // sample installed later is not noticed until restart.
    static const std::optional<VellTemplate> value = lookUpSample(VellTemplatePlaces::current());
    return value;
}

std::optional<VellTemplate> VellTemplate::lookUpSample(const VellTemplatePlaces &places)
{
    Log &log = Log::shared();
    const QString category = QStringLiteral("vell");
    const QString relative = QLatin1StringView(vellSampleTemplateRelativePath);
    const QString shared = QDir::cleanPath(places.sharedRoot + u'/' + relative);
    if (QFileInfo::exists(shared)) {
        log.debug(category, QStringLiteral("sample: using shared path ") + shared);
        // The first file that exists settles the search: if it fails to parse, the result is
        // nullopt and the bundled copy is not tried.
        return readTemplate(shared);
    }
    log.debug(category, QStringLiteral("sample: shared path missing (") + shared + u')');

    if (!places.resourceFolder) {
        log.debug(category, QStringLiteral("sample: Bundle.main.resourceURL is nil"));
        return std::nullopt;
    }
    const QString resources = *places.resourceFolder;
    const QString bundled = QDir::cleanPath(resources + u'/' + relative);
    const bool bundledExists = QFileInfo::exists(bundled);
    log.debug(category, QStringLiteral("sample: checking bundled ") + bundled + QStringLiteral(" exists=") +
                            existsText(bundledExists));
    if (bundledExists)
        return readTemplate(bundled);

    const QString flat = QDir::cleanPath(resources + u'/' + QLatin1StringView(vellSampleTemplateFlatName));
    const bool flatExists = QFileInfo::exists(flat);
    log.debug(category, QStringLiteral("sample: trying flat fallback ") + flat + QStringLiteral(" exists=") +
                            existsText(flatExists));
    if (flatExists)
        return readTemplate(flat);

    // Nothing was found, so the folder's contents are logged to help diagnosis. This does not
    // affect the result.
    QDir folder(resources);
    if (folder.exists()) {
        const QStringList names =
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        // The count covers all entries, though at most 20 are named. The names are inserted last,
        // so a percent sequence in a file name is not taken for a placeholder.
        log.debug(category, QStringLiteral("sample: bundle root has %1 entries: %2")
                                .arg(names.size())
                                .arg(names.mid(0, 20).join(QStringLiteral(", "))));
    }
    return std::nullopt;
}
