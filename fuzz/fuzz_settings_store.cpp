// The settings file is outside input: any bytes in it must load without a crash or undefined
// behaviour, every typed getter must answer for every key, and what the store then writes must
// load again to the same values.
#include "FuzzTempDir.h"
#include "SettingsStore.h"

#include <QJsonDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzTempDir() + QStringLiteral("/settings.json");
    if (!fuzzWriteFile(path, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        std::abort();
    SettingsStore store(path);
    const QJsonDocument doc = QJsonDocument::fromJson(fuzzReadFile(path));
    const QStringList keys = doc.isObject() ? doc.object().keys() : QStringList();
    for (const QString &key : keys) {
        (void)store.contains(key);
        (void)store.value(key);
        (void)store.boolValue(key, false);
        (void)store.doubleValue(key, 0);
        (void)store.intValue(key, 0);
        (void)store.stringValue(key);
        (void)store.stringListValue(key);
    }
    // A change is written and reads back whole.
    if (!store.setValue(QStringLiteral("fuzz.marker"), qint64(size)))
        std::abort();
    SettingsStore again(path);
    for (const QString &key : keys)
        if (store.value(key) != again.value(key))
            std::abort();
    if (again.intValue(QStringLiteral("fuzz.marker"), -1) != qint64(size))
        std::abort();
    return 0;
}
