/*
 * Collects build and system facts into a Sources value, turns them into one immutable set of
 * strings, and formats those for footers, About texts and the log. The shared instance takes its
 * facts from the process on first use, so the commit provider and the application's name and
 * version must be in place by then. Fallbacks are applied while the object is made, so the text
 * methods only have to leave out an empty hash or a channel without a word.
 */
#include "AppVersionInfo.h"

#include "VellBuildStamp.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

namespace {

// A function-local static is constructed on first call, so a provider can be installed even from
// another file's static initialiser.
AppVersionInfo::CommitHashProvider &providerSlot()
{
    static AppVersionInfo::CommitHashProvider provider;
    return provider;
}

// Only a missing value takes the fallback; a present but empty string is returned as it is.
QString orFallback(const std::optional<QString> &value, const char *fallback)
{
    return value ? *value : QString::fromLatin1(fallback);
}

} // namespace

AppVersionInfo::AppVersionInfo(QString appName, QString version, QString build, QString commitHash,
                               DistributionChannel channel, std::optional<int> adHocDeviceCount,
                               std::optional<QDateTime> profileExpiry, QString osDescription, QString hardwareModel,
                               QString compilerVersion, QString qtVersion)
    : m_appName(std::move(appName))
    , m_version(std::move(version))
    , m_build(std::move(build))
    , m_commitHash(std::move(commitHash))
    , m_channel(channel)
    , m_adHocDeviceCount(adHocDeviceCount)
    , m_profileExpiry(std::move(profileExpiry))
    , m_osDescription(std::move(osDescription))
    , m_hardwareModel(std::move(hardwareModel))
    , m_compilerVersion(std::move(compilerVersion))
    , m_qtVersion(std::move(qtVersion))
{
}

AppVersionInfo::Sources AppVersionInfo::Sources::ofThisProcess()
{
    Sources sources;
    // Without an application object the name stays unset and make() falls back to "App". Empty
    // strings are skipped too, because orFallback would accept them as real values.
    if (QCoreApplication::instance()) {
        if (!QCoreApplication::applicationName().isEmpty())
            sources.name = QCoreApplication::applicationName();
        if (!QCoreApplication::applicationVersion().isEmpty())
            sources.version = QCoreApplication::applicationVersion();
    }
    // The application's own version wins; the stamped one only fills the gap.
    if (!sources.version)
        sources.version = QString::fromLatin1(VellBuildStamp::version);
    sources.build = QString::fromLatin1(VellBuildStamp::buildNumber);
    sources.environment = DistributionChannel::Environment::ofThisProcess();
    sources.prettyProductName = QSysInfo::prettyProductName();
    // Clang also defines __GNUC__, so it has to be tested first or it would be reported as GCC.
    sources.kernelVersion = QSysInfo::kernelVersion();
#if defined(__clang__)
    sources.compilerName = QStringLiteral("Clang");
    sources.compilerVersion =
        QStringLiteral("%1.%2.%3").arg(__clang_major__).arg(__clang_minor__).arg(__clang_patchlevel__);
#elif defined(__GNUC__)
    sources.compilerName = QStringLiteral("GCC");
    sources.compilerVersion = QStringLiteral("%1.%2.%3").arg(__GNUC__).arg(__GNUC_MINOR__).arg(__GNUC_PATCHLEVEL__);
#endif
    // QT_VERSION_STR is fixed at compile time, so this can differ from the Qt library loaded at
    // run time.
    sources.qtVersion = QStringLiteral(QT_VERSION_STR);
    return sources;
}

const AppVersionInfo &AppVersionInfo::current()
{
    static const AppVersionInfo shared = make(Sources::ofThisProcess());
    return shared;
}

AppVersionInfo AppVersionInfo::make(const Sources &sources)
{
    // displayName wins whenever it is set, even if empty; then comes name, then "App".
    const QString appName = sources.displayName ? *sources.displayName : orFallback(sources.name, "App");
    QString commit;
    // An empty std::function throws when called, so it is tested first; with no provider the hash
    // stays empty and the texts omit it.
    if (const CommitHashProvider &provider = providerSlot()) {
        commit = provider();
        // A build outside a checkout stamps this word; it is no commit.
        if (commit == QLatin1StringView("unknown"))
            commit.clear();
    }
    // The device count and profile expiry are left unset here, so only an object built through the
    // constructor can show them in logBanner().
    return AppVersionInfo(
        appName, orFallback(sources.version, "0.0"), orFallback(sources.build, "0"), commit,
        DistributionChannel::detect(sources.environment), std::nullopt, std::nullopt,
        osDescription(sources.prettyProductName, sources.kernelVersion), hardwareModel(sources.dmiProductNamePath),
        compilerVersion(sources.compilerName, sources.compilerVersion), orFallback(sources.qtVersion, "?"));
}

void AppVersionInfo::setCommitHashProvider(CommitHashProvider provider)
{
    providerSlot() = std::move(provider);
}

const AppVersionInfo::CommitHashProvider &AppVersionInfo::commitHashProvider()
{
    // The reference is to the slot itself, so it shows whatever a later setCommitHashProvider()
    // installs.
    return providerSlot();
}

QString AppVersionInfo::buildCommit()
{
    return QString::fromLatin1(VellBuildStamp::commit);
}

QString AppVersionInfo::shortVersion() const
{
    return m_version + QStringLiteral(" (") + m_build + u')';
}

QString AppVersionInfo::footer() const
{
    // Version "1.2" and build "34" of "App" give "App v1.2 (34)", followed by the channel's word
    // if it has one.
    QString text = m_appName + QStringLiteral(" v") + shortVersion();
    if (const auto word = m_channel.word())
        text += u' ' + *word;
    return text;
}

QStringList AppVersionInfo::creditLines() const
{
    QStringList lines;
    if (!m_commitHash.isEmpty())
        lines.append(QStringLiteral("Hash ") + m_commitHash);
    lines.append(toolchain());
    if (const auto word = m_channel.word())
        lines.append(*word);
    return lines;
}

QStringList AppVersionInfo::aboutLines() const
{
    // The version line leads here, while aboutCredits() joins the shared lines without it.
    return QStringList{QStringLiteral("Ver ") + m_version + QStringLiteral(" · Build ") + m_build} + creditLines();
}

QString AppVersionInfo::toolchain() const
{
    return m_compilerVersion + QStringLiteral(" · Qt ") + m_qtVersion;
}

QString AppVersionInfo::aboutCredits() const
{
    return creditLines().join(u'\n');
}

QString AppVersionInfo::logBanner() const
{
    QString text = m_appName + QStringLiteral(" v") + m_version + QStringLiteral(" (") + m_build + u')';
    if (!m_commitHash.isEmpty())
        text += QStringLiteral(" [") + m_commitHash + u']';
    text += u' ' + m_channel.logName();
    // The expiry is printed only inside the device count's brackets, so without a count it is
    // dropped. A count of 1 gives " (1 device)", 3 gives " (3 devices)".
    if (m_channel == DistributionChannel::AdHoc && m_adHocDeviceCount) {
        const int n = *m_adHocDeviceCount;
        text += QStringLiteral(" (%1 device%2").arg(n).arg(n == 1 ? "" : "s");
        if (m_profileExpiry)
            text +=
                QStringLiteral(", expires ") + m_profileExpiry->toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
        text += u')';
    }
    text += QStringLiteral(" · ") + m_osDescription + QStringLiteral(" · ") + m_hardwareModel + QStringLiteral(" · ") +
            m_compilerVersion + QStringLiteral(" Qt ") + m_qtVersion;
    return text;
}

QString AppVersionInfo::osDescription(const QString &prettyProductName, const QString &kernelVersion)
{
    // A blank system name becomes "Linux"; a blank kernel version drops the second part, comma
    // included.
    const QString system =
        prettyProductName.trimmed().isEmpty() ? QStringLiteral("Linux") : prettyProductName.trimmed();
    if (kernelVersion.trimmed().isEmpty())
        return system;
    return system + QStringLiteral(", Linux ") + kernelVersion.trimmed();
}

QString AppVersionInfo::runningOsDescription()
{
    return osDescription(QSysInfo::prettyProductName(), QSysInfo::kernelVersion());
}

QString AppVersionInfo::hardwareModel(const QString &dmiProductNamePath)
{
    QFile file(dmiProductNamePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    // The read is capped at 4096 bytes, and trimming removes the line break that ends the DMI
    // value.
    const QString model = QString::fromUtf8(file.read(4096)).trimmed();
    return model.isEmpty() ? QStringLiteral("?") : model;
}

QString AppVersionInfo::runningHardwareModel()
{
    // A default Sources supplies the DMI path, so the path is written in one place only.
    return hardwareModel(Sources().dmiProductNamePath);
}

QString AppVersionInfo::compilerVersion(const std::optional<QString> &name, const std::optional<QString> &version)
{
    if (!name || name->isEmpty() || !version)
        return QStringLiteral("?");
    // "12.2.0" splits into three parts, of which the first two are used; "12" alone has too few
    // and gives "?".
    const QStringList parts = version->split(u'.');
    if (parts.size() < 2)
        return QStringLiteral("?");
    bool majorOk = false;
    bool minorOk = false;
    const int major = parts[0].toInt(&majorOk);
    const int minor = parts[1].toInt(&minorOk);
    // toInt() needs the whole part to be a number, so "12.x" gives "?", and it accepts a minus
    // sign, hence the range test.
    if (!majorOk || !minorOk || major < 0 || minor < 0)
        return QStringLiteral("?");
    return *name + u' ' + QString::number(major) + u'.' + QString::number(minor);
}
