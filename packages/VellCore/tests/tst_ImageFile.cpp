// Image files: EXIF orientation (valid and out-of-range values in a JPEG the test builds),
// thumbnails scaled while decoding, header-only pixel sizes, a PNG that claims absurd dimensions,
// content types by content and by extension, and the geometry helpers' edge cases.
#include "ImageFile.h"
#include "TestFile.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

// Left half red, right half blue: after a rotation the halves show where the left edge went.
QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    // The blue half takes the remainder, not another width / 2, so an odd width leaves no column
    // unpainted. For a width of 25, red covers 12 columns and blue 13. The image's memory starts
    // uninitialised, so a gap would hold random pixels.
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

// A JPEG with a minimal Exif APP1 block holding one orientation entry. Qt's writer writes none.
QByteArray jpegWithOrientation(const QImage &image, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);

    // Big-endian TIFF header: byte order, the number 42, and offset 8, where the directory follows
    // at once. The explicit lengths here and below are needed because the literals contain zero
    // bytes, at which a plain conversion from a C string would stop.
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                         // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // orientation, SHORT, count 1
    // A SHORT fills the first two bytes of the entry's four-byte value field, high byte first, and
    // padding follows. Orientation 6 becomes 00 06 00 00.
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no further IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    QByteArray app1("\xff\xe1", 2);
    // A JPEG segment's length counts its own two bytes but not the marker before it. The TIFF part
    // is 26 bytes and the Exif prefix 6, so the payload is 32 and the length written is 34, as 00
    // 22.
    const quint16 length = quint16(payload.size() + 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xff);
    app1 += payload;
    // The first two bytes are the start-of-image marker, which has to stay in front. The new
    // segment goes directly behind it, ahead of whatever the writer put there.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// Bitwise CRC-32 as PNG defines it: it starts from all ones and is inverted at the end. The term
// 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
// mixed in without a branch. A wrong sum could get a PNG refused for its checksum, and the tests
// would then no longer show what they are meant to.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length field counts the data alone, while the checksum covers type and data together. For a
// 13-byte IHDR the length is 13, the checksum runs over 17 bytes, and the whole chunk is 25 bytes
// long.
QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray length(4, '\0');
    qToBigEndian(quint32(data.size()), length.data());
    const QByteArray body = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(body), crc.data());
    return length + body + crc;
}

// Nothing but a header claiming width × height, and a scrap of data.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    // The three bytes after these two, for compression, filter and interlacing, keep the 0 they
    // were filled with, which is a valid value for each of them.
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", QByteArray("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + pngChunk("IEND", {});
}

// JPEG is lossy, so colours are tested against wide thresholds instead of exact values. Green is
// left out of the test.
bool isRed(QRgb c)
{
    return qRed(c) > 200 && qBlue(c) < 60;
}

bool isBlue(QRgb c)
{
    return qBlue(c) > 200 && qRed(c) < 60;
}

} // namespace

// Qt Test runs the private slots in turn. Where a slot has a partner ending in _data, that one
// fills a table first and the test then runs once for each row, reading its values with QFETCH.
class TestImageFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void orientation_data();
    void orientation();
    void thumbnailScalesWhileDecoding();
    void claimedHugeDimensions();
    void fullImageAllocationLimit();
    void contentTypes_data();
    void contentTypes();
    void notAnImage();
    void imageFromFile_data();
    void imageFromFile();
    void aspectFill_data();
    void aspectFill();
    void resizedForThumbnail_data();
    void resizedForThumbnail();
    void encoding();

private:
    // Shared by all the tests and deleted together with the object. Files stay there between
    // tests, so names must not clash, and the names used for missing files, such as missing.jpg
    // and nothing.jpg, must never be written.
    QTemporaryDir m_dir;
};

// Valid orientations run from 1 to 8, so 0 and 9 are the nearest values outside on either side.
// They must behave like 1, with the image neither turned nor refused.
void TestImageFile::orientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("rotated");
    QTest::newRow("1: upright") << 1 << false;
    QTest::newRow("6: turned a quarter") << 6 << true;
    QTest::newRow("0: out of range reads as 1") << 0 << false;
    QTest::newRow("9: out of range reads as 1") << 9 << false;
}

void TestImageFile::orientation()
{
    QFETCH(int, orientation);
    QFETCH(bool, rotated);

    const QByteArray bytes = jpegWithOrientation(halves(200, 100), orientation);
    const QString path = m_dir.filePath(QStringLiteral("o%1.jpg").arg(orientation));
    QVERIFY(writeTestFile(path, bytes));

    // The header gives the stored pixels, whatever the orientation.
    QCOMPARE(ImageFile::imagePixelSize(path), std::optional<QSize>(QSize(200, 100)));

    const QSize upright = rotated ? QSize(100, 200) : QSize(200, 100);
    // Bytes and path, full image and thumbnail: all four routes must apply the orientation. The
    // thumbnails are expected at full size, so the default maximum length has to be at least 200.
    for (const QImage &image : {ImageFile::imageFromData(bytes), ImageFile::fullImage(path),
                                ImageFile::thumbnailImage(path), ImageFile::thumbnailImage(bytes)}) {
        QCOMPARE(image.size(), upright);
        // The sampled points lie 20 pixels inside the outer edges, well away from the middle at
        // 100, where compression blends red and blue.
        if (rotated) {
            // A quarter turn clockwise takes the stored left edge to the top.
            QVERIFY(isRed(image.pixel(50, 20)));
            QVERIFY(isBlue(image.pixel(50, 180)));
        } else {
            QVERIFY(isRed(image.pixel(20, 50)));
            QVERIFY(isBlue(image.pixel(180, 50)));
        }
    }
    // The limit applies to the longer side in both cases. 200 × 100 shrinks by a factor of four to
    // 50 × 25, and the turned image comes out as 25 × 50.
    const QImage small = ImageFile::thumbnailImage(path, 50);
    QCOMPARE(small.size(), rotated ? QSize(25, 50) : QSize(50, 25));
}

void TestImageFile::thumbnailScalesWhileDecoding()
{
    const QString path = m_dir.filePath(QStringLiteral("wide.jpg"));
    QVERIFY(halves(1600, 1000).save(path, "JPEG"));
    QImageReader reader(path);
    // The reader is passed in so that it can be questioned afterwards. Its scaledSize shows that
    // the reduction, 1600 × 1000 by a factor of ten, was asked of the decoder; scaling a fully
    // decoded image would give the same thumbnail but leave that size unset.
    const QImage thumbnail = ImageFile::makeThumbnail(reader, 160);
    QCOMPARE(thumbnail.size(), QSize(160, 100));
    QCOMPARE(reader.scaledSize(), QSize(160, 100));
    // A maximum above the image's size leaves it as it is.
    QCOMPARE(ImageFile::thumbnailImage(path, 4000).size(), QSize(1600, 1000));
}

void TestImageFile::claimedHugeDimensions()
{
    const QByteArray bytes = pngClaiming(100000, 100000);
    const QString path = m_dir.filePath(QStringLiteral("huge.png"));
    QVERIFY(writeTestFile(path, bytes));
    // The size comes from the header alone, so it is reported even though the pixels cannot be
    // had. At four bytes a pixel they would need 40 GB, and each decoding route below must answer
    // with a null image, including those asked for just 256 pixels.
    QCOMPARE(ImageFile::imagePixelSize(path), std::optional<QSize>(QSize(100000, 100000)));
    QVERIFY(ImageFile::fullImage(path).isNull());
    QVERIFY(ImageFile::thumbnailImage(path, 256).isNull());
    QVERIFY(ImageFile::thumbnailImage(bytes, 256).isNull());
    QVERIFY(ImageFile::imageFromData(bytes).isNull());
}

void TestImageFile::fullImageAllocationLimit()
{
    // The limit is a static setting of QImageReader, in megabytes, and so applies to the whole
    // process. It is remembered here and put back at the end, or later tests would run under the
    // changed value.
    const int original = QImageReader::allocationLimit();
    QVERIFY(original > 0);
    const QString path = m_dir.filePath(QStringLiteral("big.jpg"));
    QVERIFY(halves(2000, 1500).save(path, "JPEG"));

    // A limit below the full image: the full decode is refused, the thumbnail is not.
    QImageReader::setAllocationLimit(8);
    // 2000 × 1500 pixels at four bytes are 12,000,000 bytes, over the 8 MB allowed. The thumbnail
    // needs 256 × 192 × 4, or 196,608 bytes, and gets by because the image is scaled during
    // decoding.
    QVERIFY(ImageFile::fullImage(path).isNull());
    QCOMPARE(ImageFile::thumbnailImage(path, 256).size(), QSize(256, 192));

    // The host raises the limit for its largest photos; it is never lowered.
    ImageFile::allowFullImagesOf(2000 * 1500);
    // The argument is a number of pixels, not megabytes. The decode that was refused above must
    // now succeed with the same file.
    QVERIFY(QImageReader::allocationLimit() > 8);
    QCOMPARE(ImageFile::fullImage(path).size(), QSize(2000, 1500));
    const int raised = QImageReader::allocationLimit();
    ImageFile::allowFullImagesOf(10);
    QCOMPARE(QImageReader::allocationLimit(), raised);

    // A limit someone switched off is switched back on.
    QImageReader::setAllocationLimit(0);
    // To Qt a limit of 0 means none at all, not the smallest one. A plain "raise if larger"
    // comparison has to allow for that, and the result here must be a positive limit again.
    ImageFile::allowFullImagesOf(100);
    QVERIFY(QImageReader::allocationLimit() > 0);
    QImageReader::setAllocationLimit(original);
}

void TestImageFile::contentTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: the file does not exist (a name ending in "/" is a folder)
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("decodable");
    QTest::addColumn<bool>("raw");

    QTest::newRow("missing .cr2 is raw by its extension")
        << "missing.cr2" << QByteArray() << "image/x-canon-cr2" << true << true;
    QTest::newRow("missing .jpg") << "missing.jpg" << QByteArray() << "image/jpeg" << true << false;
    QTest::newRow("missing, no extension") << "missing" << QByteArray() << QString() << false << false;
    // The bytes say no more than TIFF, and the extension narrows that to the camera's type. In the
    // next row the extension contradicts the content, and there the content wins.
    QTest::newRow("TIFF content named .nef is raw")
        << "shot.nef" << QByteArray("II*\x00\x08\x00\x00\x00\x00\x00", 10) << "image/x-nikon-nef" << true << true;
    QTest::newRow("text named .jpg is text")
        << "note.jpg" << QByteArray("just some words\n") << "text/plain" << false << false;
    QTest::newRow("folder named .jpg") << "album.jpg/" << QByteArray() << "inode/directory" << false << false;
    QTest::newRow("PNG content named .txt") << "pixels.txt" << pngClaiming(4, 4) << "image/png" << true << false;
}

void TestImageFile::contentTypes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, type);
    QFETCH(bool, decodable);
    QFETCH(bool, raw);

    const QString path = m_dir.filePath(name);
    if (!bytes.isEmpty())
        QVERIFY(writeTestFile(path, bytes));
    // The trailing slash stays in the path handed to the functions below, so they are also tested
    // with a folder written that way.
    if (name.endsWith(u'/'))
        QVERIFY(QDir().mkpath(path));
    const std::optional<QMimeType> found = ImageFile::imageContentType(path);
    QCOMPARE(found ? found->name() : QString(), type);
    QCOMPARE(ImageFile::isDecodableImage(path), decodable);
    QCOMPARE(ImageFile::isRawImage(path), raw);
    // The raw row with content is left out because its bytes arrive without a name, and the name
    // is what made them raw.
    if (!bytes.isEmpty() && !raw) {
        // Bytes that are no image have no image content type, whatever a file of them is.
        const std::optional<QMimeType> ofBytes = ImageFile::imageContentType(bytes);
        QCOMPARE(ofBytes ? ofBytes->name() : QString(), decodable ? type : QString());
        QVERIFY(!ImageFile::isRawImage(bytes));
    }
}

void TestImageFile::notAnImage()
{
    const QString path = m_dir.filePath(QStringLiteral("words.jpg"));
    QVERIFY(writeTestFile(path, "these are words, not pixels\n"));
    QVERIFY(ImageFile::fullImage(path).isNull());
    QVERIFY(ImageFile::thumbnailImage(path, 100).isNull());
    QCOMPARE(ImageFile::imagePixelSize(path), std::nullopt);
    QVERIFY(ImageFile::imageFromData("these are words").isNull());
    // A missing file gives no size at all, the same answer as a file that is not an image, and not
    // an empty QSize.
    QCOMPARE(ImageFile::imagePixelSize(m_dir.filePath(QStringLiteral("nothing.jpg"))), std::nullopt);
}

void TestImageFile::imageFromFile_data()
{
    QTest::addColumn<QString>("pathText");
    QTest::addColumn<bool>("loads");

    // The test function builds this same path again, and the two expressions must stay identical
    // or the rows would name a file nobody writes. The process id keeps test runs going on at the
    // same time apart.
    const QString picture =
        QDir(QDir::tempPath())
            .filePath(QStringLiteral("vell-imagefile-%1.png").arg(QCoreApplication::applicationPid()));
    QTest::newRow("plain") << picture << true;
    QTest::newRow("blanks and tabs around") << QStringLiteral(" \t") + picture + QStringLiteral("\t  ") << true;
    QTest::newRow("a line break is not trimmed") << picture + QStringLiteral("\n") << false;
    QTest::newRow("folder") << QDir::tempPath() << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("only blanks") << QStringLiteral(" \t ") << false;
    QTest::newRow("missing") << picture + QStringLiteral(".gone") << false;
}

void TestImageFile::imageFromFile()
{
    QFETCH(QString, pathText);
    QFETCH(bool, loads);
    const QString picture =
        QDir(QDir::tempPath())
            .filePath(QStringLiteral("vell-imagefile-%1.png").arg(QCoreApplication::applicationPid()));
    // The picture is written for the failing rows too, so a null image there is due to the path
    // text and not to a missing picture.
    QVERIFY(halves(30, 20).save(picture, "PNG"));
    const QImage image = ImageFile::imageFromFile(pathText);
    // Removed before the checks, because a failing QCOMPARE returns from the function at once and
    // would leave the file in the temporary folder.
    QFile::remove(picture);
    QCOMPARE(!image.isNull(), loads);
    if (loads)
        QCOMPARE(image.size(), QSize(30, 20));
}

void TestImageFile::aspectFill_data()
{
    QTest::addColumn<QSizeF>("content");
    QTest::addColumn<QSizeF>("target");
    QTest::addColumn<QRectF>("expected");

    // Filling takes the larger of the two scale factors. For 400 × 300 into 100 × 100 these are
    // 1/4 and 1/3, so the result is 133.3 × 100. The surplus of 33.3 is split evenly, which puts x
    // at about -16.7.
    const double third = 100.0 * 4 / 3;
    QTest::newRow("400 x 300 into 100 x 100")
        << QSizeF(400, 300) << QSizeF(100, 100) << QRectF((100 - third) / 2, 0, third, 100);
    QTest::newRow("300 x 400 into 100 x 100")
        << QSizeF(300, 400) << QSizeF(100, 100) << QRectF(0, (100 - third) / 2, 100, third);
    QTest::newRow("same shape") << QSizeF(50, 25) << QSizeF(200, 100) << QRectF(0, 0, 200, 100);
    const QRectF none;
    const double nan = qQNaN();
    const double inf = qInf();
    QTest::newRow("zero content width") << QSizeF(0, 300) << QSizeF(100, 100) << none;
    QTest::newRow("zero content height") << QSizeF(300, 0) << QSizeF(100, 100) << none;
    QTest::newRow("zero target") << QSizeF(300, 200) << QSizeF(0, 0) << none;
    QTest::newRow("negative target") << QSizeF(300, 200) << QSizeF(-10, 10) << none;
    QTest::newRow("NaN") << QSizeF(nan, 200) << QSizeF(100, 100) << none;
    QTest::newRow("infinite target") << QSizeF(300, 200) << QSizeF(inf, 100) << none;
}

void TestImageFile::aspectFill()
{
    QFETCH(QSizeF, content);
    QFETCH(QSizeF, target);
    QFETCH(QRectF, expected);
    const QRectF rect = ImageFile::aspectFill(content, target);
    // Checked for all rows, so a NaN or infinity that slips through from a division by zero is
    // reported as such and not as a mere mismatch.
    QVERIFY(std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
            std::isfinite(rect.height()));
    QCOMPARE(rect, expected);
}

// The longer side becomes the given length, upwards as well as downwards: 50 × 100 to 400 is a
// factor of 4, 300 × 150 to 60 a factor of 0.2. This differs from thumbnailImage, which leaves a
// smaller image alone. A default QSize is invalid and stands for a null image, as source and as
// result.
void TestImageFile::resizedForThumbnail_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<double>("length");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("50 x 100 to 400 enlarges") << QSize(50, 100) << 400.0 << QSize(200, 400);
    QTest::newRow("300 x 150 to 60 reduces") << QSize(300, 150) << 60.0 << QSize(60, 30);
    QTest::newRow("square") << QSize(80, 80) << 20.0 << QSize(20, 20);
    QTest::newRow("zero length") << QSize(80, 80) << 0.0 << QSize();
    QTest::newRow("negative length") << QSize(80, 80) << -5.0 << QSize();
    QTest::newRow("NaN") << QSize(80, 80) << qQNaN() << QSize();
    QTest::newRow("infinity") << QSize(80, 80) << qInf() << QSize();
    QTest::newRow("null image") << QSize() << 50.0 << QSize();
}

void TestImageFile::resizedForThumbnail()
{
    QFETCH(QSize, source);
    QFETCH(double, length);
    QFETCH(QSize, expected);
    const QImage image = source.isValid() ? halves(source.width(), source.height()) : QImage();
    const QImage resized = ImageFile::resizedForThumbnail(image, length);
    QCOMPARE(resized.isNull(), !expected.isValid());
    if (expected.isValid())
        QCOMPARE(resized.size(), expected);
}

void TestImageFile::encoding()
{
    // The pattern changes from pixel to pixel so that the quality setting has an effect on the
    // size; flat areas would compress well at either end.
    QImage noisy(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * x + y) % 256, (y * 53) % 256));

    const QByteArray low = ImageFile::jpegData(noisy, 0.0);
    const QByteArray high = ImageFile::jpegData(noisy, 1.0);
    QVERIFY(low.startsWith("\xff\xd8"));
    QVERIFY(low.size() < high.size());
    QCOMPARE(ImageFile::imageFromData(high).size(), QSize(120, 80));
    QCOMPARE(ImageFile::jpegData(noisy, 7.0), high); // clamped to 1
    // NaN cannot be clamped to a range as 7.0 is, so the answer is no data.
    QVERIFY(ImageFile::jpegData(noisy, qQNaN()).isEmpty());

    const QByteArray png = ImageFile::pngData(noisy);
    QVERIFY(png.startsWith("\x89PNG"));
    // PNG is lossless, so the pixels must match exactly. QImage compares formats too, and the
    // decoder may choose another one, hence the conversion.
    QCOMPARE(ImageFile::imageFromData(png).convertToFormat(QImage::Format_RGB32), noisy);
    QVERIFY(ImageFile::pngData(QImage()).isEmpty());
    QVERIFY(ImageFile::jpegData(QImage(), 0.5).isEmpty());
}

// Painting on a QImage needs no GUI application, so this runs without a display.
QTEST_GUILESS_MAIN(TestImageFile)
#include "tst_ImageFile.moc"
