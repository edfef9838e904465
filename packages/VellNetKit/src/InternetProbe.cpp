#include "InternetProbe.h"

#include "SettingsStore.h"

const char *const InternetProbe::captiveHostKey = "network.captiveHost";
const char *const InternetProbe::httpsHostKey = "network.httpsHost";
const char *const InternetProbe::directIPKey = "network.directIP";
const char *const InternetProbe::dnsHostKey = "network.dnsHost";
const char *const InternetProbe::captivePortKey = "network.captivePort";
const char *const InternetProbe::httpsPortKey = "network.httpsPort";
const char *const InternetProbe::directPortKey = "network.directPort";

namespace {

quint16 portSetting(const SettingsStore &store, const char *key, quint16 fallback)
{
    const qint64 value = store.intValue(QString::fromLatin1(key), fallback);
    // A port outside 1…65535 cannot be meant; the default serves better than a wrapped number.
    return value >= 1 && value <= 65535 ? quint16(value) : fallback;
}

QString hostSetting(const SettingsStore &store, const char *key, const QString &fallback)
{
    const QString value = store.stringValue(QString::fromLatin1(key), fallback).trimmed();
    return value.isEmpty() ? fallback : value;
}

} // namespace

InternetProbe::Configuration InternetProbe::Configuration::fromSettings(const SettingsStore &store)
{
    Configuration configuration;
    configuration.captiveHost = hostSetting(store, captiveHostKey, configuration.captiveHost);
    configuration.httpsHost = hostSetting(store, httpsHostKey, configuration.httpsHost);
    configuration.directIP = hostSetting(store, directIPKey, configuration.directIP);
    configuration.dnsHost = hostSetting(store, dnsHostKey, configuration.dnsHost);
    configuration.captivePort = portSetting(store, captivePortKey, configuration.captivePort);
    configuration.httpsPort = portSetting(store, httpsPortKey, configuration.httpsPort);
    configuration.directPort = portSetting(store, directPortKey, configuration.directPort);
    return configuration;
}
