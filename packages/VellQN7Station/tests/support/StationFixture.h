#pragma once

#include "QN7UploadPrefs.h"
#include "QN7UploadStation.h"
#include "SettingsStore.h"
#include "TestHttpServer.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// What a station test stands on: a temporary folder with the settings store, the engine's
// scriptable HTTP server on 127.0.0.1, an upload and a done folder, and the station's log lines as
// "<level> <text>". Tests derive from it and add what they need.
struct StationFixture {
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("settings.json")};
    TestHttpServer server;
    QStringList lines;
    std::unique_ptr<QN7UploadStation> station;
    QString up = dir.filePath("up");
    QString done = dir.filePath("done");

    // "Account" is stored as "prefUploadSet_qn7_Account".
    static QString key(const QString &suffix);
    QN7UploadPrefs prefs();
    // Points the set at the fixture's folders and server, and makes the upload folder.
    void useLocalService();
    QN7UploadStation::LogFunction logger();
    // A new station over the store (the old one goes first).
    QN7UploadStation &make(bool checksAccount = false);

    bool logged(const QString &line) const;
    int count(const QString &prefix) const;
    QStringList linesStarting(const QString &prefix) const;
};
