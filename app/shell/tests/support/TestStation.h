#pragma once

#include "QN7UploadStation.h"
#include "SettingsStore.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// What the shell's views need of the uploader: a station over a settings file of its own and
// temporary forUpload ("up") and doneUpload ("done") folders, both made, sending to a closed local
// port so nothing leaves the machine, its log lines kept in logLines.
struct TestStation {
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("settings.json")};
    // Before the station: it may still log while it goes.
    QStringList logLines;
    std::unique_ptr<QN7UploadStation> station;

    // settings: further values stored before the station starts, by key suffix ("Account" is
    // "prefUploadSet_qn7_Account").
    explicit TestStation(const QVariantMap &settings = {});
};
