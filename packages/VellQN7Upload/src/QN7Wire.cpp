/*
 * Translates between the program's values and the service's format. On the way out,
 * metadataFields() and dataXML() produce the XML part that goes in front of the media files, with
 * xmlEscape() applied to the values. On the way back, parseResponse() picks a few elements out of
 * the answer and decide() weighs them with the HTTP status to give a response or an error.
 * writeBody() drains the same kind of body into a device that upload() sends through a task.
 */
#include "QN7Wire.h"

#include "QN7MultipartBody.h"
#include "QN7UploadTask.h"

#include <QIODevice>
#include <QLocale>
#include <QXmlStreamReader>

namespace {

// Bounds the memory writeBody() needs, whatever the size of the media files.
constexpr qint64 chunkSize = 1024 * 1024;

// The character range of XML 1.0. Characters outside it, such as U+0000 or U+FFFE, may not appear
// even as numeric references, so xmlEscape() drops them instead of escaping them.
bool allowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

namespace QN7Wire {

QString captureTimeText(const QDateTime &time)
{
    // The C locale keeps the digits plain whatever the user's settings. The text is local time on
    // a 24-hour clock and carries no zone: five past three in the afternoon ends in 15:05:00.
    return QLocale::c().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QList<Field> metadataFields(const QString &code, const QDateTime &captureTime, const QN7UploadConfig &config)
{
    return {
        {QStringLiteral("account"), config.account},
        {QStringLiteral("locationid"), config.locationID},
        {QStringLiteral("code"), code},
        {QStringLiteral("keypw"), config.keypw},
        {QStringLiteral("metadata"), QStringLiteral("VellQN7Upload")},
        {QStringLiteral("capturetime"), captureTimeText(captureTime)},
    };
}

QString xmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        char32_t code = ch.unicode();
        qsizetype width = 1;
        // A high surrogate at the very end of the text fails the bounds test and is dropped below
        // as a lone one.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(ch, text.at(i + 1));
            width = 2;
        } else if (ch.isSurrogate()) {
            continue; // a lone surrogate has no UTF-8 form
        }
        if (!allowedInXml(code)) {
            i += width - 1;
            continue;
        }
        // Each source character is replaced as it is read, so the ampersands of entities written
        // here are not escaped a second time.
        switch (code) {
        case U'&':
            out += QStringLiteral("&amp;");
            break;
        case U'<':
            out += QStringLiteral("&lt;");
            break;
        case U'>':
            out += QStringLiteral("&gt;");
            break;
        case U'"':
            out += QStringLiteral("&quot;");
            break;
        case U'\'':
            out += QStringLiteral("&apos;");
            break;
        default:
            out += QStringView(text).mid(i, width);
        }
        // Skips the second half of a pair. U+1F600 takes two units: width is 2, i moves by one
        // here and by one more in the loop.
        i += width - 1;
    }
    return out;
}

QString dataXML(const QList<Field> &fields)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<data>\n");
    for (const Field &field : fields) {
        // Only the value is escaped. Field names go in as they are and must be valid element
        // names.
        xml += u'<' + field.first + u'>' + xmlEscape(field.second) + QStringLiteral("</") + field.first +
               QStringLiteral(">\n");
    }
    xml += QStringLiteral("</data>\n");
    return xml;
}

std::optional<QN7UploadError> writeBody(QIODevice *out, const QString &boundary, const QString &xml,
                                        const QList<FilePart> &parts)
{
    auto opened = QN7MultipartBody::open(boundary, xml, parts);
    if (auto *error = std::get_if<QN7UploadError>(&opened))
        return *error;
    QN7MultipartBody &body = *std::get<std::unique_ptr<QN7MultipartBody>>(opened);
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = body.read(chunk.data(), chunkSize);
        // A negative count is a failed read, zero is the end of the body. On failure the device
        // keeps what was already written.
        if (n < 0)
            return body.error();
        if (n == 0)
            return std::nullopt;
        // A short write counts as failure, since the rest of the chunk is not offered again.
        if (out->write(chunk.constData(), n) != n)
            return QN7UploadError::io(out->errorString());
    }
}

Response parseResponse(const QByteArray &bytes)
{
    static const QStringList wanted{QStringLiteral("status"), QStringLiteral("message"), QStringLiteral("msg"),
                                    QStringLiteral("host")};
    QHash<QString, QString> values;
    std::optional<QString> current;
    QString text;

    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString name = reader.qualifiedName().toString().toLower();
            // The first complete element of a name wins, and later ones are ignored. Any other
            // start tag clears current, so an element with a child element inside it yields no
            // value.
            if (wanted.contains(name) && !values.contains(name))
                current = name;
            else
                current.reset();
            text.clear();
            break;
        }
        case QXmlStreamReader::Characters:
            // CDATA comes as a section of its own and is not collected.
            if (current && !reader.isCDATA())
                text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (!current)
                break;
            // An empty element is stored as an empty string, which decide() treats differently
            // from a missing one. If the XML breaks off, the loop ends and the elements closed
            // before that point are kept.
            if (reader.qualifiedName().toString().toLower() == *current)
                values.insert(*current, text.trimmed());
            current.reset();
            break;
        default:
            break;
        }
    }

    auto value = [&](const QString &key) -> std::optional<QString> {
        const auto it = values.constFind(key);
        if (it == values.constEnd())
            return std::nullopt;
        return *it;
    };
    Response r;
    r.status = value(QStringLiteral("status"));
    r.message = value(QStringLiteral("message"));
    // The fallback is for a missing message element; an empty one still counts as present.
    if (!r.message)
        r.message = value(QStringLiteral("msg"));
    r.host = value(QStringLiteral("host"));
    return r;
}

bool isOK(const std::optional<QString> &status)
{
    return status && status->trimmed().toUpper() == u"OK";
}

std::variant<Response, QN7UploadError> decide(std::optional<int> httpStatus, const Response &response)
{
    // The HTTP status is judged first: any code but 200, even 201, is an error whatever the XML
    // says.
    if (httpStatus && *httpStatus != 200) {
        // The number is filled in before the message, so a percent sign followed by a digit in the
        // service's text is left alone.
        if (response.message && !response.message->isEmpty())
            return QN7UploadError::server(QStringLiteral("HTTP %1: %2").arg(*httpStatus).arg(*response.message),
                                          *httpStatus);
        return QN7UploadError::http(*httpStatus);
    }
    if (!response.status)
        return QN7UploadError::server(QStringLiteral("No status in server response"));
    if (isOK(response.status))
        return response;
    // Joins status and message, then strips colons and spaces from both ends. Status ERROR without
    // a message gives "ERROR: " and ends as "ERROR"; an empty status with message "bad" ends as
    // "bad".
    QString text = *response.status + QStringLiteral(": ") + response.message.value_or(QString());
    qsizetype from = 0;
    qsizetype to = text.size();
    auto trimmable = [](QChar c) { return c == u':' || c == u' '; };
    while (from < to && trimmable(text.at(from)))
        ++from;
    while (to > from && trimmable(text.at(to - 1)))
        --to;
    return QN7UploadError::server(text.mid(from, to - from));
}

QN7UploadTask *upload(const QUrl &captureFile, const QString &code, const QList<FilePart> &parts,
                      const QN7UploadConfig &config, QN7HttpClient *client, bool isMovie, const UploadOptions &options,
                      QObject *parent)
{
    auto *task = new QN7UploadTask(captureFile, code, parts, config, client, isMovie, options, parent);
    // Results are delivered from the event loop, so a caller on the task's thread can still
    // connect to its signals after this returns. Nothing here deletes the task: it lives until its
    // parent or the caller does so.
    task->start();
    return task;
}

} // namespace QN7Wire
