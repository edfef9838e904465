/*
 * Recognises image types, decodes images whole or as thumbnails, and scales and encodes them.
 * Decoding goes through a QImageReader set up by prepare(), and thumbnails from paths and from
 * bytes meet in makeThumbnail(). Failures come back as null images, empty byte arrays or
 * std::nullopt, which callers have to check. allowFullImagesOf() changes a limit Qt keeps for the
 * whole process, so it has to run before the large read it is meant for.
 */
#include "ImageFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ImageFile {

namespace {

constexpr QLatin1StringView rawType("image/x-dcraw");

bool isImageType(const QMimeType &type)
{
    if (type.name().startsWith(u"image/"))
        return true;
    // A type can be an image through its ancestors alone, under a name that does not start with
    // "image/".
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.cbegin(), ancestors.cend(),
                       [](const QString &name) { return name.startsWith(u"image/"); });
}

std::optional<QMimeType> known(const QMimeType &type)
{
    // The default type is application/octet-stream, which only says that nothing was recognised.
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type;
}

bool isRaw(const std::optional<QMimeType> &type)
{
    return type && type->inherits(rawType);
}

// Auto-transform on: the stored EXIF orientation is applied as the pixels are read.
void prepare(QImageReader &reader)
{
    reader.setAutoTransform(true);
}

QImage thumbnailFrom(QIODevice *device, std::optional<int> maxPixelSize)
{
    QImageReader reader(device);
    prepare(reader);
    return makeThumbnail(reader, maxPixelSize);
}

// NaN, infinite, zero and negative sides all fail, which keeps aspectFill() from dividing by zero.
bool isFiniteSize(const QSizeF &size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

QByteArray encode(const QImage &image, const char *format, int quality)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // A failed write may leave part of a file in the buffer, so those bytes are dropped.
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

std::optional<QMimeType> imageContentType(const QString &path)
{
    const QMimeDatabase database;
    const QMimeType byName = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    const QFileInfo info(path);
    if (info.isDir())
        return known(database.mimeTypeForFile(info)); // a folder is a folder, whatever its name
    if (!info.exists())
        return known(byName);
    const QMimeType byContent = database.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    // Content that is not recognised leaves the decision to the name.
    if (byContent.isDefault())
        return known(byName);
    // Raw formats are TIFF inside; the extension names the more specific type.
    if (byName.isValid() && byName.inherits(byContent.name()))
        return byName;
    return known(byContent);
}

std::optional<QMimeType> imageContentType(const QByteArray &data)
{
    // Only an image has an image content type: text or any other bytes have none.
    const std::optional<QMimeType> type = known(QMimeDatabase().mimeTypeForData(data));
    if (type && (isImageType(*type) || type->inherits(rawType)))
        return type;
    return std::nullopt;
}

bool isDecodableImage(const QString &path)
{
    const std::optional<QMimeType> type = imageContentType(path);
    return type && (isImageType(*type) || type->inherits(rawType));
}

bool isRawImage(const QString &path)
{
    return isRaw(imageContentType(path));
}

bool isRawImage(const QByteArray &data)
{
    return isRaw(imageContentType(data));
}

QImage fullImage(const QString &path)
{
    QImageReader reader(path);
    prepare(reader);
    return reader.read();
}

QImage thumbnailImage(const QString &path, std::optional<int> maxPixelSize)
{
    QImageReader reader(path);
    prepare(reader);
    return makeThumbnail(reader, maxPixelSize);
}

QImage thumbnailImage(const QByteArray &data, std::optional<int> maxPixelSize)
{
    // QBuffer needs a non-const array. The copy shares its bytes with the caller's until written
    // to, and it must outlive the read.
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return thumbnailFrom(&buffer, maxPixelSize);
}

// Without a positive maximum the image is read at full size, and so it is when the reader cannot
// tell the size beforehand. Smaller images are not enlarged.
QImage makeThumbnail(QImageReader &reader, std::optional<int> maxPixelSize)
{
    if (!reader.canRead())
        return {};
    if (maxPixelSize && *maxPixelSize > 0) {
        const QSize stored = reader.size();
        const int longer = qMax(stored.width(), stored.height());
        // With a maximum of 256, 4000x3000 becomes 256x192, and 10000x10 would become 256x0, which
        // is raised to 256x1. The box is square, so a quarter turn by the orientation does not
        // break the limit.
        if (stored.isValid() && longer > *maxPixelSize) {
            // Set before reading, so decoders that can (JPEG) scale while they decode.
            reader.setScaledSize(
                stored.scaled(*maxPixelSize, *maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        }
    }
    return reader.read();
}

std::optional<QSize> imagePixelSize(const QString &path)
{
    QImageReader reader(path);
    // Asks for the size without decoding the pixels. It is the stored size, before any
    // orientation, so width and height can be swapped against fullImage().
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return size;
}

QImage imageFromData(const QByteArray &data)
{
    return thumbnailImage(data, std::nullopt);
}

QImage imageFromFile(const QString &pathText)
{
    qsizetype begin = 0;
    qsizetype end = pathText.size();
    // Only spaces and tabs are trimmed from the ends; a line break stays part of the path.
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && isBlank(pathText.at(begin)))
        ++begin;
    while (end > begin && isBlank(pathText.at(end - 1)))
        --end;
    const QString path = pathText.sliced(begin, end - begin);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    return fullImage(path);
}

QRectF aspectFill(const QSizeF &content, const QSizeF &target)
{
    if (!isFiniteSize(content) || !isFiniteSize(target))
        return {};
    const double widthScale = target.width() / content.width();
    const double heightScale = target.height() / content.height();
    // The larger scale covers the target and the overflow is centred: 400x200 into 100x100 has
    // scales 0.25 and 0.5, giving 200x100 at (-50, 0).
    const double scale = widthScale > heightScale ? widthScale : heightScale;
    const QSizeF size(content.width() * scale, content.height() * scale);
    return QRectF(QPointF((target.width() - size.width()) * 0.5, (target.height() - size.height()) * 0.5), size);
}

QByteArray jpegData(const QImage &image, double compressionQuality)
{
    // Bounding cannot repair a NaN, so it is refused first. Finite values are clamped: 0.8 gives
    // quality 80, 1.7 gives 100.
    if (!std::isfinite(compressionQuality))
        return {};
    return encode(image, "jpeg", int(std::lround(qBound(0.0, compressionQuality, 1.0) * 100)));
}

QByteArray pngData(const QImage &image)
{
    // A quality of -1 leaves the choice to the writer's default.
    return encode(image, "png", -1);
}

QImage resizedForThumbnail(const QImage &image, double targetLength)
{
    if (image.isNull() || !std::isfinite(targetLength) || targetLength <= 0)
        return {};
    const QSizeF points = image.deviceIndependentSize();
    const double longer = points.width() >= points.height() ? points.width() : points.height();
    const double factor = targetLength / longer;
    // The target length is measured against points but yields pixels: 200x100 pixels at ratio 2
    // are 100x50 points, and a target of 50 gives 50x25 pixels. A very thin side is kept at 1.
    const QSize size(qMax(1, int(std::lround(points.width() * factor))),
                     qMax(1, int(std::lround(points.height() * factor))));
    QImage resized = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The size above is meant as final pixels, so one pixel has to count as one point.
    resized.setDevicePixelRatio(1.0);
    return resized;
}

// Makes room for decoding an image of this many pixels, and does not lower a positive limit
// already in place. For 100 million pixels, 400,000,000 bytes round up to 382 megabytes, and 16
// more make 398.
void allowFullImagesOf(qint64 pixels)
{
    if (pixels <= 0)
        return;
    // 4 bytes a pixel, in whole megabytes, with room for the decoder's own buffers.
    const qint64 megabytes = (pixels * 4 + (1 << 20) - 1) / (1 << 20) + 16;
    const int limit = int(qMin<qint64>(megabytes, std::numeric_limits<int>::max()));
    const int current = QImageReader::allocationLimit();
    if (current <= 0 || limit > current)
        QImageReader::setAllocationLimit(limit);
}

} // namespace ImageFile
