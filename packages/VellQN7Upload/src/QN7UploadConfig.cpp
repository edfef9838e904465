/*
 * Turns the upload configuration into JSON and back, and builds the addresses uploads go to. A
 * constant table pairs each key with a write and a read function made from a member pointer, and
 * the member's type selects the toJson() and fromJson() overloads. encode(), decode() and
 * codingKeys() loop over that table, so a new field needs a row there and, for a new type, one
 * more overload pair. decode() fills a fresh value and hands it out only after each row was read.
 */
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

// The encoded form is plain ASCII with reserved characters escaped, which the strict parse in
// fromJson() can read back.
QJsonValue urlValue(const QUrl &url)
{
    return QString::fromUtf8(url.toEncoded());
}

// One JSON value as compact text, so the object can be written in field order.
QByteArray compact(const QJsonValue &value)
{
    // A QJsonDocument holds an array or an object, not a bare value, so the value is wrapped in an
    // array and the two brackets are cut off: ["a"] gives "a" with its quotes and escapes in
    // place.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

// How each kind of field is written and read. A reader answers false when the value has the
// wrong type; a missing key is found before it is asked.
QJsonValue toJson(const QUrl &url)
{
    return urlValue(url);
}
QJsonValue toJson(const QString &text)
{
    return text;
}
QJsonValue toJson(const QStringList &list)
{
    QJsonArray array;
    for (const QString &item : list)
        array.append(item);
    return array;
}
QJsonValue toJson(int number)
{
    return number;
}
QJsonValue toJson(double number)
{
    return number;
}
QJsonValue toJson(QN7ImportCollision policy)
{
    return rawValue(policy);
}
QJsonValue toJson(QN7DoneCollision policy)
{
    return rawValue(policy);
}

bool fromJson(const QJsonValue &v, QUrl &out)
{
    if (!v.isString())
        return false;
    if (v.toString().isEmpty()) {
        out = QUrl(); // an unset URL encodes as empty text
        return true;
    }
    // Strict mode refuses a malformed address where the tolerant default would try to repair it.
    // On failure `out` holds the invalid URL; decode() throws the whole value away then.
    out = QUrl(v.toString(), QUrl::StrictMode);
    return out.isValid();
}
bool fromJson(const QJsonValue &v, QString &out)
{
    // A value that is not a string gives empty text here, so `out` is overwritten even when the
    // answer is false.
    out = v.toString();
    return v.isString();
}
bool fromJson(const QJsonValue &v, QStringList &out)
{
    out.clear();
    if (!v.isArray())
        return false;
    bool ok = true;
    for (const QJsonValue &item : v.toArray()) {
        // One item that is not a string fails the whole list, though the loop runs on to the end.
        ok = ok && item.isString();
        out.append(item.toString());
    }
    return ok;
}
bool fromJson(const QJsonValue &v, int &out)
{
    // JSON has one number type, so whole numbers are told by value: 3.0 reads as 3, while 2.5 and
    // 3000000000 are refused. The range is checked before the cast because casting a double that
    // does not fit an int is undefined.
    const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!v.isDouble() || std::trunc(d) != d || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return false;
    out = int(d);
    return true;
}
bool fromJson(const QJsonValue &v, double &out)
{
    out = v.toDouble();
    return v.isDouble();
}
bool fromJson(const QJsonValue &v, QN7ImportCollision &out)
{
    // A text that names no policy leaves `out` as it was and fails the field.
    const auto policy = importCollisionFromRawValue(v.toString());
    if (policy)
        out = *policy;
    return policy.has_value();
}
bool fromJson(const QJsonValue &v, QN7DoneCollision &out)
{
    const auto policy = doneCollisionFromRawValue(v.toString());
    if (policy)
        out = *policy;
    return policy.has_value();
}

// One row a field: its coding key beside the member it codes. Encoding, decoding and the list
// of keys all walk this one table, in field order.
struct Field {
    const char *key;
    QJsonValue (*write)(const QN7UploadConfig &);
    bool (*read)(const QJsonValue &, QN7UploadConfig &);
};

// The member is a template argument, so the lambdas capture nothing and can become plain function
// pointers in a constant table. An overload for a new type has to stand above this template to be
// found.
template <auto member> constexpr Field field(const char *key)
{
    return {key, [](const QN7UploadConfig &c) { return toJson(c.*member); },
            [](const QJsonValue &v, QN7UploadConfig &c) { return fromJson(v, c.*member); }};
}

// The row order is the order of the encoded text, of the checks in decode() and of the numbers
// codingKey() gives (baseURL 0, account 1, locationID 2), so moving a row changes all three.
constexpr Field fields[] = {
    field<&QN7UploadConfig::baseURL>("baseURL"),
    field<&QN7UploadConfig::account>("account"),
    field<&QN7UploadConfig::locationID>("locationID"),
    field<&QN7UploadConfig::keypw>("keypw"),
    field<&QN7UploadConfig::photoPath>("photoPath"),
    field<&QN7UploadConfig::moviePath>("moviePath"),
    field<&QN7UploadConfig::photoPartName>("photoPartName"),
    field<&QN7UploadConfig::moviePartName>("moviePartName"),
    field<&QN7UploadConfig::movieExtensions>("movieExtensions"),
    field<&QN7UploadConfig::maxConcurrentPhotos>("maxConcurrentPhotos"),
    field<&QN7UploadConfig::maxConcurrentMovies>("maxConcurrentMovies"),
    field<&QN7UploadConfig::forUploadFolder>("forUploadFolder"),
    field<&QN7UploadConfig::doneFolder>("doneFolder"),
    field<&QN7UploadConfig::retryDelaySeconds>("retryDelaySeconds"),
    field<&QN7UploadConfig::stableSeconds>("stableSeconds"),
    field<&QN7UploadConfig::scanIntervalSeconds>("scanIntervalSeconds"),
    field<&QN7UploadConfig::minRescanSeconds>("minRescanSeconds"),
    field<&QN7UploadConfig::importCollision>("importCollision"),
    field<&QN7UploadConfig::doneCollision>("doneCollision"),
};

} // namespace

bool QN7UploadConfig::isReservedHost(const QString &host)
{
    QString name = host.toLower();
    // A fully qualified name may end in the root's dot.
    if (name.endsWith(u'.'))
        name.chop(1);
    // The top-level domain "invalid" is reserved and never resolves. "upload.qn7.invalid" and
    // "INVALID." match; "myinvalid" does not, as the dot is part of the test.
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
    // Empty pieces are dropped, so slashes at the ends or doubled in the setting do no harm: a
    // base path "/api" with "/photo//add/" gives "/api/photo/add".
    const QStringList pieces = (isMovie ? moviePath : photoPath).split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return url;
    // Read decoded and set decoded, so the pieces are taken as plain text and escaped once: a
    // space becomes %20 and a percent sign in a piece stays a percent sign.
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
    // Built at the first call and kept to the end of the program, so the returned reference stays
    // valid.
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
    static const QStringList keys = [] {
        QStringList out;
        for (const Field &f : fields)
            out << QLatin1StringView(f.key);
        return out;
    }();
    return keys;
}

std::optional<int> QN7UploadConfig::codingKey(const QString &name)
{
    // The match is exact, upper and lower case included, and the position equals the row in the
    // table.
    const qsizetype index = codingKeys().indexOf(name);
    if (index < 0)
        return std::nullopt;
    return int(index);
}

QByteArray QN7UploadConfig::encode() const
{
    // Put together by hand because a QJsonObject sorts its keys by name.
    QByteArray out("{");
    for (const Field &f : fields) {
        // A size of 1 means only the opening brace is there, so the first field gets no comma
        // before it.
        if (out.size() > 1)
            out += ',';
        out += compact(QLatin1StringView(f.key));
        out += ':';
        out += compact(f.write(*this));
    }
    out += '}';
    return out;
}

std::optional<QN7UploadConfig> QN7UploadConfig::decode(const QByteArray &json, QString *error)
{
    // The caller may pass no error string; on success the string is left untouched.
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

    // Every key in field order; the first missing key or wrong type is the one told.
    QN7UploadConfig c;
    for (const Field &f : fields) {
        // A missing key gives Undefined, while a null is a value and goes on to the reader. Keys
        // the table does not have are ignored.
        const QJsonValue v = object.value(QLatin1StringView(f.key));
        if (v.isUndefined())
            return fail(QStringLiteral("missing key \"%1\"").arg(QLatin1StringView(f.key)));
        if (!f.read(v, c))
            return fail(QStringLiteral("wrong type for key \"%1\"").arg(QLatin1StringView(f.key)));
    }
    return c;
}

QString QN7UploadConfig::logDescription() const
{
    // All texts go into one arg() call, which replaces the markers in a single pass, so a "%3"
    // inside an account name is not filled in. Of the key only "set" or "unset" is told, which
    // keeps its text out of the log.
    return QStringLiteral("base %1, account \"%2\", location \"%3\", key %4, photos %5, movies %6, "
                          "upload folder %7, done folder %8, import %9, done %10")
        .arg(QString::fromUtf8(baseURL.toEncoded()), account, locationID,
             keypw.isEmpty() ? QStringLiteral("unset") : QStringLiteral("set"), QString::number(maxConcurrentPhotos),
             QString::number(maxConcurrentMovies), forUploadFolder.toLocalFile(), doneFolder.toLocalFile(),
             rawValue(importCollision), rawValue(doneCollision));
}
