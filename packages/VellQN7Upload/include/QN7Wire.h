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

#include <optional>
#include <variant>

class QN7HttpClient;
class QIODevice;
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
QList<Field> metadataFields(const QString &code, const QDateTime &captureTime, const QN7UploadConfig &config);
// Local wall-clock time as "yyyy-MM-dd HH:mm:ss", no zone.
QString captureTimeText(const QDateTime &time);

// Escapes the five XML special characters and drops characters that XML 1.0 does not allow
// (control characters other than tab, line feed and carriage return, lone surrogates, U+FFFE
// and U+FFFF), so no value can make the document unreadable.
QString xmlEscape(const QString &text);
QString dataXML(const QList<Field> &fields);

// Writes the whole multipart body to out (open for writing), the same bytes an upload streams to
// the service, in pieces of at most 1 MiB. Part files are opened and checked as for an upload (a
// regular file, no link). Returns none on success; on failure what was written stays in out.
std::optional<QN7UploadError> writeBody(QIODevice *out, const QString &boundary, const QString &xml,
                                        const QList<FilePart> &parts);

// Reads status, message (or msg) and host from answer bytes; never fails. Element names match
// without regard to case, the first of each counts, CDATA is not collected.
Response parseResponse(const QByteArray &bytes);
// True when the status, trimmed and upper-cased, is "OK".
bool isOK(const std::optional<QString> &status);

// The decision on an answer. httpStatus is none when the answer was not HTTP.
std::variant<Response, QN7UploadError> decide(std::optional<int> httpStatus, const Response &response);

// Tuning of one upload; the defaults are the production values.
struct UploadOptions {
    // Longest silence (nothing sent, nothing received) an attempt may have.
    int photoTimeoutMs = 120 * 1000;
    int movieTimeoutMs = 600 * 1000;
    // Longest an attempt may take at all, so that a service trickling its answer cannot hold a
    // slot for ever.
    int photoTotalTimeoutMs = 10 * 120 * 1000;
    int movieTotalTimeoutMs = 10 * 600 * 1000;
    // The progress throttle's clock and interval.
    QN7Clock clock = qn7SteadyClock();
    double progressIntervalSeconds = 0.25;
    // At most this many bytes of the answer are read.
    qint64 maxAnswerBytes = 1024 * 1024;
};

// Starts one upload and returns its task at once (the task reports through its signals, always
// later on the calling thread). The caller owns the task; destroying or cancelling it stops the
// upload. The body is produced while it is sent; nothing is written to disk.
QN7UploadTask *upload(const QUrl &captureFile, const QString &code, const QList<FilePart> &parts,
                      const QN7UploadConfig &config, QN7HttpClient *client, bool isMovie,
                      const UploadOptions &options = {}, QObject *parent = nullptr);

} // namespace QN7Wire

using QN7UploadOutcome = std::variant<QN7Wire::Response, QN7UploadError>;

Q_DECLARE_METATYPE(QN7Wire::Response)
