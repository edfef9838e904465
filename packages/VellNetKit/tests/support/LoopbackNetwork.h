#pragma once

#include "InternetProbe.h"
#include "ProbeTestServer.h"

#include <QJsonObject>
#include <QVariantMap>

// Settings that keep the network monitor on this machine: every probe host at 127.0.0.1 on one
// port (by default a closed one) and the DNS step at "localhost", which the hosts file answers.
// Every test home, screenshot and benchmark writes them, so no check ever reaches a public host,
// even where the test runner could not shut the test into a namespace of its own.
struct LoopbackNetwork {
    static QVariantMap settings(quint16 port = ProbeTestServer::closedPort())
    {
        const QString local = QStringLiteral("127.0.0.1");
        return {
            {QString::fromLatin1(InternetProbe::captiveHostKey), local},
            {QString::fromLatin1(InternetProbe::httpsHostKey), local},
            {QString::fromLatin1(InternetProbe::directIPKey), local},
            {QString::fromLatin1(InternetProbe::dnsHostKey), QStringLiteral("localhost")},
            {QString::fromLatin1(InternetProbe::captivePortKey), int(port)},
            {QString::fromLatin1(InternetProbe::httpsPortKey), int(port)},
            {QString::fromLatin1(InternetProbe::directPortKey), int(port)},
        };
    }

    static QJsonObject settingsJson(quint16 port = ProbeTestServer::closedPort())
    {
        return QJsonObject::fromVariantMap(settings(port));
    }

    template <typename Store> static void apply(Store &store, quint16 port = ProbeTestServer::closedPort())
    {
        const QVariantMap values = settings(port);
        for (auto it = values.begin(); it != values.end(); ++it)
            store.setValue(it.key(), it.value());
    }
};
