#pragma once

#include "DistributionChannel.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Facts about the running build: name, version, build, commit, channel, tool chain, and the
// system and hardware it runs on. Built once per process; every text form is derived from the
// fields alone and never reads the environment again.
//
// On Linux the tool chain is the compiler (e.g. "GCC 12.2") and the Qt version the program was
// built against, where the other platform names its IDE and SDK.
class AppVersionInfo {
public:
    using CommitHashProvider = std::function<QString()>;

    // Where the builder reads its facts; `ofThisProcess()` gives the running program's.
    struct Sources {
        std::optional<QString> displayName;
        std::optional<QString> name;
        std::optional<QString> version;
        std::optional<QString> build;
        DistributionChannel::Environment environment;
        QString prettyProductName; // QSysInfo::prettyProductName()
        QString kernelVersion;     // QSysInfo::kernelVersion()
        QString dmiProductNamePath = QStringLiteral("/sys/class/dmi/id/product_name");
        std::optional<QString> compilerName;    // "GCC", "Clang"
        std::optional<QString> compilerVersion; // as the compiler gives it, e.g. "12.2.0"
        std::optional<QString> qtVersion;       // the Qt the program was built against

        static Sources ofThisProcess();
    };

    AppVersionInfo(QString appName, QString version, QString build, QString commitHash, DistributionChannel channel,
                   std::optional<int> adHocDeviceCount, std::optional<QDateTime> profileExpiry, QString osDescription,
                   QString hardwareModel, QString compilerVersion, QString qtVersion);

    // Built on first use from `Sources::ofThisProcess()` and the installed commit provider.
    static const AppVersionInfo &current();
    static AppVersionInfo make(const Sources &sources);

    // Install before anything reads `current()`: the shared value is built only once.
    static void setCommitHashProvider(CommitHashProvider provider);
    static const CommitHashProvider &commitHashProvider();
    // The short commit stamped into this build, "unknown" when it was built outside a checkout.
    static QString buildCommit();

    const QString &appName() const { return m_appName; }
    const QString &version() const { return m_version; }
    const QString &build() const { return m_build; }
    const QString &commitHash() const { return m_commitHash; }
    DistributionChannel channel() const { return m_channel; }
    std::optional<int> adHocDeviceCount() const { return m_adHocDeviceCount; }
    std::optional<QDateTime> profileExpiry() const { return m_profileExpiry; }
    const QString &osDescription() const { return m_osDescription; }
    const QString &hardwareModel() const { return m_hardwareModel; }
    // The compiler's name with its major and minor version ("GCC 12.2"), "?" when unknown.
    const QString &compilerVersion() const { return m_compilerVersion; }
    // "?" when unknown.
    const QString &qtVersion() const { return m_qtVersion; }

    QString shortVersion() const;
    QString footer() const;
    QStringList aboutLines() const;
    QString toolchain() const;
    QString aboutCredits() const;
    QString logBanner() const;

    // The system's name with its kernel: "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-13-amd64".
    static QString osDescription(const QString &prettyProductName, const QString &kernelVersion);
    static QString runningOsDescription();
    // The machine's model from DMI, trimmed; "?" when unreadable or empty.
    static QString hardwareModel(const QString &dmiProductNamePath);
    static QString runningHardwareModel();
    // "GCC" and "12.2.1" give "GCC 12.2"; a missing part or a version without a numeric major
    // and minor gives "?".
    static QString compilerVersion(const std::optional<QString> &name, const std::optional<QString> &version);

private:
    // The hash, tool-chain and channel lines that both About forms share.
    QStringList creditLines() const;

    QString m_appName;
    QString m_version;
    QString m_build;
    QString m_commitHash;
    DistributionChannel m_channel;
    std::optional<int> m_adHocDeviceCount;
    std::optional<QDateTime> m_profileExpiry;
    QString m_osDescription;
    QString m_hardwareModel;
    QString m_compilerVersion;
    QString m_qtVersion;
};
