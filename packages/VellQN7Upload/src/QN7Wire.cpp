#include "QN7Wire.h"

#include "PlatformPaths.h"
#include "QN7Naming.h"
#include "QN7UploadTask.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 chunkSize = 1024 * 1024;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool allowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// A file name or part name as it may stand between the quotes of a Content-Disposition header.
QString headerSafe(QString text)
{
    text.replace(u'"', QStringLiteral("%22"));
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

// Writes everything or reports why not.
class BodyWriter {
public:
    explicit BodyWriter(int fd) : m_fd(fd) {}
    ~BodyWriter() { close(); }

    std::optional<QN7UploadError> write(const char *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(size));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return QN7UploadError::io(errnoText(errno));
            }
            data += n;
            size -= n;
        }
        return std::nullopt;
    }
    std::optional<QN7UploadError> write(const QByteArray &bytes)
    {
        return write(bytes.constData(), bytes.size());
    }
    std::optional<QN7UploadError> close()
    {
        if (m_fd < 0)
            return std::nullopt;
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            return QN7UploadError::io(errnoText(errno));
        return std::nullopt;
    }

private:
    int m_fd;
};

} // namespace

namespace QN7Wire {

QString captureTimeText(const QDateTime &time)
{
    return QLocale::c().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QList<Field> metadataFields(const QString &code, const QDateTime &captureTime,
                            const QN7UploadConfig &config)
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
        i += width - 1;
    }
    return out;
}

QString dataXML(const QList<Field> &fields)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<data>\n");
    for (const Field &field : fields) {
        xml += u'<' + field.first + u'>' + xmlEscape(field.second) + QStringLiteral("</") +
               field.first + QStringLiteral(">\n");
    }
    xml += QStringLiteral("</data>\n");
    return xml;
}

std::optional<QN7UploadError> writeBody(const QString &bodyPath, const QString &boundary,
                                        const QString &xml, const QList<FilePart> &parts,
                                        const std::atomic<bool> *cancel)
{
    const QByteArray native = QFile::encodeName(bodyPath);
    struct stat existing {};
    if (::lstat(native.constData(), &existing) == 0 && ::unlink(native.constData()) != 0)
        return QN7UploadError::io(errnoText(errno));
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return QN7UploadError::io(QStringLiteral("cannot create body file"));
    BodyWriter out(fd);

    const QByteArray b = boundary.toUtf8();
    QByteArray head = "--" + b + "\r\n" +
                      "Content-Disposition: form-data; name=\"datafile\"; filename=\"data.xml\"\r\n"
                      "Content-Type: text/xml\r\n\r\n" +
                      xml.toUtf8();
    QByteArray chunk;
    for (const FilePart &part : parts) {
        const QString fileName = part.fileURL.fileName(QUrl::FullyDecoded);
        head += "\r\n--" + b + "\r\n";
        head += "Content-Disposition: form-data; name=\"" + headerSafe(part.name).toUtf8() +
                "\"; filename=\"" + headerSafe(fileName).toUtf8() + "\"\r\n";
        head += "Content-Type: " + QN7Naming::mimeType(fileName).toUtf8() + "\r\n\r\n";
        if (auto error = out.write(head))
            return error;
        head.clear();

        QFile in(part.fileURL.toLocalFile());
        if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return QN7UploadError::io(in.errorString());
        if (chunk.isEmpty())
            chunk.resize(chunkSize);
        for (;;) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return QN7UploadError::io(QStringLiteral("cancelled"));
            const qint64 n = in.read(chunk.data(), chunkSize);
            if (n < 0)
                return QN7UploadError::io(in.errorString());
            if (n == 0)
                break;
            if (auto error = out.write(chunk.constData(), n))
                return error;
        }
    }
    head += "\r\n--" + b + "--\r\n";
    if (auto error = out.write(head))
        return error;
    return out.close();
}

Response parseResponse(const QByteArray &bytes)
{
    static const QStringList wanted{QStringLiteral("status"), QStringLiteral("message"),
                                    QStringLiteral("msg"), QStringLiteral("host")};
    QHash<QString, QString> values;
    std::optional<QString> current;
    QString text;

    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString name = reader.qualifiedName().toString().toLower();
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
    if (httpStatus && *httpStatus != 200) {
        if (response.message && !response.message->isEmpty())
            return QN7UploadError::server(QStringLiteral("HTTP %1: %2").arg(*httpStatus).arg(*response.message));
        return QN7UploadError::http(*httpStatus);
    }
    if (!response.status)
        return QN7UploadError::server(QStringLiteral("No status in server response"));
    if (isOK(response.status))
        return response;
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

QString bodyFolder()
{
    return PlatformPaths::bodyCacheFolder();
}

int removeLeftoverBodies(const QString &folder)
{
    QDir dir(folder.isEmpty() ? bodyFolder() : folder);
    int removed = 0;
    const QStringList names =
        dir.entryList({QStringLiteral("qn7-*.body")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

QN7UploadTask *upload(const QUrl &captureFile, const QString &code, const QList<FilePart> &parts,
                      const QN7UploadConfig &config, QN7HttpClient *client, bool isMovie,
                      const UploadOptions &options, QObject *parent)
{
    auto *task = new QN7UploadTask(captureFile, code, parts, config, client, isMovie, options, parent);
    task->start();
    return task;
}

}
