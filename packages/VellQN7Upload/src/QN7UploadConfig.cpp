#include "QN7UploadConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdlib>
#include <limits>

#ifndef VELL_QN7_DEFAULT_BASE_URL
// A deployment builds with its own upload host.
#define VELL_QN7_DEFAULT_BASE_URL "http://upload.qn7.invalid"
#endif

namespace {

QJsonValue urlValue(const QUrl &url)
{
    return QString::fromUtf8(url.toEncoded());
}

// One JSON value as compact text, so the object can be written in field order.
QByteArray compact(const QJsonValue &value)
{
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

} // namespace

bool QN7UploadConfig::operator==(const QN7UploadConfig &o) const
{
    return baseURL == o.baseURL && account == o.account && locationID == o.locationID && keypw == o.keypw &&
           photoPath == o.photoPath && moviePath == o.moviePath && photoPartName == o.photoPartName &&
           moviePartName == o.moviePartName && movieExtensions == o.movieExtensions &&
           maxConcurrentPhotos == o.maxConcurrentPhotos && maxConcurrentMovies == o.maxConcurrentMovies &&
           forUploadFolder == o.forUploadFolder && doneFolder == o.doneFolder &&
           retryDelaySeconds == o.retryDelaySeconds && stableSeconds == o.stableSeconds &&
           scanIntervalSeconds == o.scanIntervalSeconds && minRescanSeconds == o.minRescanSeconds &&
           importCollision == o.importCollision && doneCollision == o.doneCollision;
}

bool QN7UploadConfig::isReservedHost(const QString &host)
{
    QString name = host.toLower();
    // A fully qualified name may end in the root's dot.
    if (name.endsWith(u'.'))
        name.chop(1);
    return name == u"invalid" || name.endsWith(QLatin1StringView(".invalid"));
}

bool QN7UploadConfig::hasServer() const
{
    // An empty or malformed address is a fault of its own, told where the address is used.
    return !isReservedHost(baseURL.host());
}

QString QN7UploadConfig::noServerText()
{
    return QStringLiteral("No server set — enter the server address in Settings");
}

QUrl QN7UploadConfig::endpoint(bool isMovie) const
{
    QUrl url = baseURL;
    const QStringList pieces = (isMovie ? moviePath : photoPath).split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return url;
    QString path = url.path(QUrl::FullyDecoded);
    for (const QString &piece : pieces) {
        if (!path.endsWith(u'/'))
            path += u'/';
        path += piece;
    }
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

const QUrl &QN7UploadConfig::defaultBaseURL()
{
    static const QUrl url = [] {
        QUrl parsed(QStringLiteral(VELL_QN7_DEFAULT_BASE_URL), QUrl::StrictMode);
        if (!parsed.isValid())
            std::abort(); // fixed text: only a broken build gets here
        return parsed;
    }();
    return url;
}

const QStringList &QN7UploadConfig::codingKeys()
{
    static const QStringList keys{
        QStringLiteral("baseURL"),
        QStringLiteral("account"),
        QStringLiteral("locationID"),
        QStringLiteral("keypw"),
        QStringLiteral("photoPath"),
        QStringLiteral("moviePath"),
        QStringLiteral("photoPartName"),
        QStringLiteral("moviePartName"),
        QStringLiteral("movieExtensions"),
        QStringLiteral("maxConcurrentPhotos"),
        QStringLiteral("maxConcurrentMovies"),
        QStringLiteral("forUploadFolder"),
        QStringLiteral("doneFolder"),
        QStringLiteral("retryDelaySeconds"),
        QStringLiteral("stableSeconds"),
        QStringLiteral("scanIntervalSeconds"),
        QStringLiteral("minRescanSeconds"),
        QStringLiteral("importCollision"),
        QStringLiteral("doneCollision"),
    };
    return keys;
}

std::optional<int> QN7UploadConfig::codingKey(const QString &name)
{
    const qsizetype index = codingKeys().indexOf(name);
    if (index < 0)
        return std::nullopt;
    return int(index);
}

QByteArray QN7UploadConfig::encode() const
{
    QJsonArray extensions;
    for (const QString &ext : movieExtensions)
        extensions.append(ext);
    const QJsonValue values[] = {
        urlValue(baseURL),
        account,
        locationID,
        keypw,
        photoPath,
        moviePath,
        photoPartName,
        moviePartName,
        extensions,
        maxConcurrentPhotos,
        maxConcurrentMovies,
        urlValue(forUploadFolder),
        urlValue(doneFolder),
        retryDelaySeconds,
        stableSeconds,
        scanIntervalSeconds,
        minRescanSeconds,
        rawValue(importCollision),
        rawValue(doneCollision),
    };
    const QStringList &keys = codingKeys();
    QByteArray out("{");
    for (int i = 0; i < keys.size(); ++i) {
        if (i > 0)
            out += ',';
        out += compact(keys[i]);
        out += ':';
        out += compact(values[i]);
    }
    out += '}';
    return out;
}

std::optional<QN7UploadConfig> QN7UploadConfig::decode(const QByteArray &json, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<QN7UploadConfig> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("not a JSON object"));
    const QJsonObject object = doc.object();

    QString bad;
    auto value = [&](const char *key) -> QJsonValue {
        const QJsonValue v = object.value(QLatin1StringView(key));
        if (v.isUndefined() && bad.isEmpty())
            bad = QStringLiteral("missing key \"%1\"").arg(QLatin1StringView(key));
        return v;
    };
    auto mismatch = [&](const char *key) {
        if (bad.isEmpty())
            bad = QStringLiteral("wrong type for key \"%1\"").arg(QLatin1StringView(key));
    };
    auto text = [&](const char *key) -> QString {
        const QJsonValue v = value(key);
        if (!v.isString() && !v.isUndefined())
            mismatch(key);
        return v.toString();
    };
    auto url = [&](const char *key) -> QUrl {
        const QJsonValue v = value(key);
        if (!v.isString()) {
            if (!v.isUndefined())
                mismatch(key);
            return QUrl();
        }
        if (v.toString().isEmpty())
            return QUrl(); // an unset URL encodes as empty text
        QUrl parsed(v.toString(), QUrl::StrictMode);
        if (!parsed.isValid())
            mismatch(key);
        return parsed;
    };
    auto integer = [&](const char *key) -> int {
        const QJsonValue v = value(key);
        const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!v.isDouble() || std::trunc(d) != d || d < std::numeric_limits<int>::min() ||
            d > std::numeric_limits<int>::max()) {
            if (!v.isUndefined())
                mismatch(key);
            return 0;
        }
        return int(d);
    };
    auto number = [&](const char *key) -> double {
        const QJsonValue v = value(key);
        if (!v.isDouble() && !v.isUndefined())
            mismatch(key);
        return v.toDouble();
    };

    QN7UploadConfig c;
    c.baseURL = url("baseURL");
    c.account = text("account");
    c.locationID = text("locationID");
    c.keypw = text("keypw");
    c.photoPath = text("photoPath");
    c.moviePath = text("moviePath");
    c.photoPartName = text("photoPartName");
    c.moviePartName = text("moviePartName");
    {
        const QJsonValue v = value("movieExtensions");
        c.movieExtensions.clear();
        if (v.isArray()) {
            for (const QJsonValue &item : v.toArray()) {
                if (!item.isString())
                    mismatch("movieExtensions");
                c.movieExtensions.append(item.toString());
            }
        } else if (!v.isUndefined()) {
            mismatch("movieExtensions");
        }
    }
    c.maxConcurrentPhotos = integer("maxConcurrentPhotos");
    c.maxConcurrentMovies = integer("maxConcurrentMovies");
    c.forUploadFolder = url("forUploadFolder");
    c.doneFolder = url("doneFolder");
    c.retryDelaySeconds = number("retryDelaySeconds");
    c.stableSeconds = number("stableSeconds");
    c.scanIntervalSeconds = number("scanIntervalSeconds");
    c.minRescanSeconds = number("minRescanSeconds");
    {
        const QJsonValue v = value("importCollision");
        const auto policy = importCollisionFromRawValue(v.toString());
        if (policy)
            c.importCollision = *policy;
        else if (!v.isUndefined())
            mismatch("importCollision");
    }
    {
        const QJsonValue v = value("doneCollision");
        const auto policy = doneCollisionFromRawValue(v.toString());
        if (policy)
            c.doneCollision = *policy;
        else if (!v.isUndefined())
            mismatch("doneCollision");
    }
    if (!bad.isEmpty())
        return fail(bad);
    return c;
}

QString QN7UploadConfig::logDescription() const
{
    return QStringLiteral("base %1, account \"%2\", location \"%3\", key %4, photos %5, movies %6, "
                          "upload folder %7, done folder %8, import %9, done %10")
        .arg(QString::fromUtf8(baseURL.toEncoded()), account, locationID,
             keypw.isEmpty() ? QStringLiteral("unset") : QStringLiteral("set"), QString::number(maxConcurrentPhotos),
             QString::number(maxConcurrentMovies), forUploadFolder.toLocalFile(), doneFolder.toLocalFile(),
             rawValue(importCollision), rawValue(doneCollision));
}
