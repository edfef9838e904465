#pragma once

#include "QN7UploadItem.h"
#include "QN7UploadLogLevel.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

class QN7UploadStation;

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

    int waitingCount() const;
    int sendingCount() const;
    // The same counts over one queue's rows.
    static int waitingCount(const QList<QN7UploadItem> &rows);
    static int sendingCount(const QList<QN7UploadItem> &rows);

    // What a station's line becomes in the shared log.
    static void stationLog(QN7UploadLogLevel level, const QString &message, const UploadSet &set);

signals:
    // A station's counts moved: the two counts may have changed.
    void countsChanged();

private:
    QList<UploadSet> m_sets;
    QMap<QString, QN7UploadStation *> m_stations;
};
