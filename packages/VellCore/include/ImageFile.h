#pragma once

#include <QByteArray>
#include <QImage>
#include <QMimeType>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

class QImageReader;

// Stateless image-file operations for photo viewers: content types, pixel sizes, thumbnails and
// encoding. Nothing throws; failure is an absent result, a null QImage, empty bytes or false.
//
// Pixels are read with QImageReader and auto-transform (EXIF orientation applied; values outside
// 2 to 8 read as upright). A raw camera file decodes only where a Qt image plug-in for it is
// installed; without one there is no image and views show their placeholder.
namespace ImageFile {

// By content for an existing file (the extension's type when it is a more specific form of the
// content's, as for raw formats built on TIFF), by extension alone for a missing one; none when
// nothing is known.
std::optional<QMimeType> imageContentType(const QString &path);
std::optional<QMimeType> imageContentType(const QByteArray &data);
// An image or raw image type (raw: the type inherits "image/x-dcraw").
bool isDecodableImage(const QString &path);
bool isRawImage(const QString &path);
bool isRawImage(const QByteArray &data);

// The first image of the file at full size. Qt refuses to allocate more than its reader's
// allocation limit (128 MB by default, about 33 megapixels at 4 bytes a pixel), so larger photos
// give a null image until the host raises the limit with allowFullImagesOf; thumbnails never
// need that, they decode at their scaled size.
QImage fullImage(const QString &path);
// The first image scaled while decoding so that its longer side is at most maxPixelSize (full
// size without a maximum), upright.
QImage thumbnailImage(const QString &path, std::optional<int> maxPixelSize = std::nullopt);
QImage thumbnailImage(const QByteArray &data, std::optional<int> maxPixelSize = std::nullopt);
// The function behind the thumbnails: the scaled size is set before reading.
QImage makeThumbnail(QImageReader &reader, std::optional<int> maxPixelSize);
// The stored width and height from the file's header, without decoding pixels.
std::optional<QSize> imagePixelSize(const QString &path);

// The image in the bytes, upright according to its EXIF orientation.
QImage imageFromData(const QByteArray &data);
// The image of the file at a path given as text (blanks and tabs around it trimmed); null for an
// empty text, a missing file or a file (or folder) that does not decode.
QImage imageFromFile(const QString &pathText);

// The rectangle in which content, scaled uniformly, covers the whole target, centred. Empty for a
// zero, negative or non-finite size on either side.
QRectF aspectFill(const QSizeF &content, const QSizeF &target);

// JPEG bytes at quality 0 to 1 (clamped), PNG bytes; empty when encoding fails.
QByteArray jpegData(const QImage &image, double compressionQuality);
QByteArray pngData(const QImage &image);

// A copy whose longer side is targetLength (enlarging as well as reducing); null for a null
// image or a zero, negative or non-finite length.
QImage resizedForThumbnail(const QImage &image, double targetLength);

// Raises the process-wide reader allocation limit so that full images of up to this many pixels
// decode; it is never lowered and never switched off, so a file claiming absurd dimensions still
// fails cleanly.
void allowFullImagesOf(qint64 pixels);

} // namespace ImageFile
