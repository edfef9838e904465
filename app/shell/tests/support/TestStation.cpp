/*
 * Fills a settings store for the set "qn7", then builds a station that reads it.
 */
#include "TestStation.h"

#include "LoopbackNetwork.h"

#include <QDir>

TestStation::TestStation(const QVariantMap &settings)
{
    const QString prefix = QStringLiteral("prefUploadSet_qn7_");
    QDir(dir.path()).mkpath(QStringLiteral("up"));
    QDir(dir.path()).mkpath(QStringLiteral("done"));
    store.setValue(prefix + "ForUploadFolder", dir.filePath("up"));
    store.setValue(prefix + "DoneFolder", dir.filePath("done"));
    store.setValue(prefix + "BaseURL", "http://127.0.0.1:9");
    LoopbackNetwork::apply(store);
    // Stored after the values above, so a test can replace them: passing "BaseURL" sends the
    // uploads to its own server instead of the closed port.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        store.setValue(prefix + it.key(), it.value());
    station = std::make_unique<QN7UploadStation>(QN7UploadPrefs::forSet("qn7", &store), "qn7", false,
                                                 [this](QN7UploadLogLevel, const QString &line) { logLines << line; });
}
