#pragma once

#include "QN7DoneIndex.h"
#include "QN7UploadStation.h"
#include "SettingsStore.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <memory>

// A station over an upload and a done folder under the test's temporary HOME (so the Trash is
// the one in its XDG data folder), with a done index on disk and no server: the station stays
// paused, so files put back into forUpload wait there.
struct DoneFixture {
    QString root;
    QString up;
    QString done;
    std::unique_ptr<SettingsStore> store;
    std::shared_ptr<QN7DoneIndex> index;
    std::unique_ptr<QN7UploadStation> station;
    QStringList lines;

    // Writes the done files (bytes of their own size each), then starts the station.
    explicit DoneFixture(const QStringList &doneFiles = {});
    ~DoneFixture();

    QString key(const QString &suffix) const { return "prefUploadSet_qn7_" + suffix; }
    void record(const QString &fileName, const QString &account, const QString &location);
    // Rescans the done folder and waits for the entries to arrive.
    bool scanned(int entries);
    QStringList filesIn(const QString &folder) const;
};
