#pragma once

#include "QN7UploadCounts.h"
#include "QN7UploadItem.h"
#include "QN7UploadLogLevel.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

class QN7UploadStation;

// What the tray says of the upload folders: files waiting (being sent included), files failed
// and waiting for their retry, and whether a folder cannot be read (its numbers then unknown).
struct FolderCounts {
    int waiting = 0;
    int failed = 0;
    bool unreadable = false;
    bool operator==(const FolderCounts &) const = default;
};

// One destination of the uploader.
struct UploadSet {
    QString id;
    QString title;
    bool operator==(const UploadSet &) const = default;
};

// The application's one model: the fixed upload sets and a running station for each. Everything
// outside the upload machinery reaches it through here. Main thread only.
class UploaderModel : public QObject {
    Q_OBJECT
public:
    // Created on first use, never released: stations keep uploading until the process ends.
    static UploaderModel &shared();

    explicit UploaderModel(QObject *parent = nullptr);
    ~UploaderModel() override;

    const QList<UploadSet> &sets() const { return m_sets; }
    const QMap<QString, QN7UploadStation *> &stations() const { return m_stations; }
    // The first set's station; it always exists.
    QN7UploadStation &firstStation() const;

    // Files handed over from outside the window go to the first set's station.
    void receive(const QList<QUrl> &urls);

    // From the stations' published counts, as the window shows them.
    int waitingCount() const;
    int sendingCount() const;
    FolderCounts folderCounts() const;
    // What one station's published counts come to.
    static FolderCounts folderCounts(const QN7UploadCounts &counts);
    // The same counts over one queue's rows.
    static int waitingCount(const QList<QN7UploadItem> &rows);
    static int sendingCount(const QList<QN7UploadItem> &rows);

    // What a station's line becomes in the shared log.
    static void stationLog(QN7UploadLogLevel level, const QString &message, const UploadSet &set);

signals:
    // A station published new counts: any count may have changed.
    void countsChanged();

private:
    QList<UploadSet> m_sets;
    QMap<QString, QN7UploadStation *> m_stations;
};
