#pragma once

#include "QN7Clock.h"
#include "QN7UploadConfig.h"
#include "QN7UploadError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <optional>
#include <variant>

class QN7HttpClient;
class QN7UploadTask;
class QObject;

// The service's wire format: the multipart body of one upload with its generated data.xml part,
// the upload request itself, and the reading of the service's XML answer.
namespace QN7Wire {

// One media part of a body: the form-data part name and the file whose bytes form the part.
struct FilePart {
    QString name;
    QUrl fileURL;
    bool operator==(const FilePart &) const = default;
};

// The service's answer. message is the message element, or the msg element when there is none.
struct Response {
    std::optional<QString> status;
    std::optional<QString> message;
    std::optional<QString> host;
    bool operator==(const Response &) const = default;
};

using Field = QPair<QString, QString>;

// The six data.xml fields, in order: account, locationid, code, keypw, metadata, capturetime.
QList<Field> metadataFields(const QString &code, const QDateTime &captureTime,
                            const QN7UploadConfig &config);
// Local wall-clock time as "yyyy-MM-dd HH:mm:ss", no zone.
QString captureTimeText(const QDateTime &time);

// Escapes the five XML special characters and drops characters that XML 1.0 does not allow
// (control characters other than tab, line feed and carriage return, lone surrogates, U+FFFE
// and U+FFFF), so no value can make the document unreadable.
QString xmlEscape(const QString &text);
QString dataXML(const QList<Field> &fields);

// Writes the multipart body into a new file at bodyPath (a leftover file of that name is removed
// first; the new one is created exclusively with mode 0600). Reads each part file in chunks of
// at most 1 MiB. Returns none on success. On failure the partly written file stays: the caller
// deletes it. A set cancel flag stops the copy between chunks with the io error "cancelled".
std::optional<QN7UploadError> writeBody(const QString &bodyPath, const QString &boundary,
                                        const QString &xml, const QList<FilePart> &parts,
                                        const std::atomic<bool> *cancel = nullptr);

// Reads status, message (or msg) and host from answer bytes; never fails. Element names match
// without regard to case, the first of each counts, CDATA is not collected.
Response parseResponse(const QByteArray &bytes);
// True when the status, trimmed and upper-cased, is "OK".
bool isOK(const std::optional<QString> &status);

// The decision on an answer. httpStatus is none when the answer was not HTTP.
std::variant<Response, QN7UploadError> decide(std::optional<int> httpStatus,
                                              const Response &response);

// Tuning of one upload; the defaults are the production values.
struct UploadOptions {
    int photoTimeoutMs = 120 * 1000;
    int movieTimeoutMs = 600 * 1000;
    // Where body files are written; empty: the private body folder of the platform.
    QString bodyFolder;
    // The progress throttle's clock and interval.
    QN7Clock clock = qn7SteadyClock();
    double progressIntervalSeconds = 0.25;
    // At most this many bytes of the answer are read.
    qint64 maxAnswerBytes = 1024 * 1024;
};

// Starts one upload and returns its task at once (the task reports through its signals, always
// later on the calling thread, which must own the client). The caller owns the task; destroying
// or cancelling it stops the upload and deletes its body file.
QN7UploadTask *upload(const QUrl &captureFile, const QString &code, const QList<FilePart> &parts,
                      const QN7UploadConfig &config, QN7HttpClient *client, bool isMovie,
                      const UploadOptions &options = {}, QObject *parent = nullptr);

// The folder body files are written to (created 0700 on demand).
QString bodyFolder();
// Deletes "qn7-*.body" files left in the body folder by an earlier run; returns how many.
int removeLeftoverBodies(const QString &folder = QString());

}

using QN7UploadOutcome = std::variant<QN7Wire::Response, QN7UploadError>;

Q_DECLARE_METATYPE(QN7Wire::Response)
