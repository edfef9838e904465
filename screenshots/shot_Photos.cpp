// The photo views with generated photos: the detail view of a raw photo with its drawer open and
// with the placeholder, the grid in its three cell styles with captions and a selection, and each
// small control. Photos are written as JPEG files and decoded here, off the main thread, the way
// a host feeds the views (the views never decode).
#include "CollapsibleDescription.h"
#include "FocusResign.h"
#include "FolderPickerWithReveal.h"
#include "ImageFile.h"
#include "LegibleSurface.h"
#include "PhotoDetailPreview.h"
#include "PhotoDetailView.h"
#include "PhotoFrame.h"
#include "PhotoGrid.h"
#include "Shot.h"
#include "TappableDisclosureGroup.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// A landscape: sky, sun and two ranges of hills, tinted by seed.
QImage scene(int seed, QSize size)
{
    // QImage leaves its pixels uninitialised, and RGB32 has no alpha. The sky is filled over the
    // whole rectangle first, so no stray memory shows through.
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Steps of 47 degrees keep neighbouring photos apart in colour: seeds 0, 1 and 2 give 0, 47
    // and 94, and seed 8 wraps from 376 to 16.
    const int hue = (seed * 47) % 360;
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 240));
    sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 60, 255));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 170));
    const qreal w = size.width(), h = size.height();
    // The sun moves right with the seed and starts over after six: at 1200 pixels wide, seed 0
    // puts it at 240 and seed 5 at 840. Both radii come from the height, so it stays round in
    // portrait photos too.
    p.drawEllipse(QPointF(w * (0.2 + 0.1 * (seed % 6)), h * 0.3), h * 0.09, h * 0.09);
    // The nearer range is painted second, lower and darker, so it overlaps the first. On an
    // 800-pixel height the ridges swing up to 80 pixels around 440 and then 536.
    for (int layer = 0; layer < 2; ++layer) {
        QPainterPath hills;
        // The path starts in the bottom left corner and ends in the bottom right one; filling
        // closes it along the lower edge, so the ridge becomes a solid shape.
        hills.moveTo(0, h);
        for (int i = 0; i <= 8; ++i)
            hills.lineTo(w * i / 8, h * (0.55 + 0.12 * layer) - h * 0.1 * std::sin(i * 1.3 + seed + layer));
        hills.lineTo(w, h);
        p.setBrush(QColor::fromHsv((hue + 120 + 20 * layer) % 360, 120, 110 - 30 * layer));
        p.drawPath(hills);
    }
    return img;
}

// Holds the test photos for the whole run. The files go away with the temporary directory, so the
// paths are good only while this object lives, and the grid's callbacks keep references into it.
struct Library {
    QTemporaryDir dir;
    QStringList paths;
    QHash<QString, QImage> thumbnails;
    QImage large;

    Library()
    {
        // Writes IMG_4801.JPG to IMG_4812.JPG. The index is also the seed, so each photo can be
        // told from the others.
        for (int i = 0; i < 12; ++i) {
            const QString path = dir.filePath(QStringLiteral("IMG_%1.JPG").arg(4801 + i));
            // Photos 3, 7 and 11 are portrait, so the grid has to place both shapes.
            const QSize size = i % 4 == 3 ? QSize(800, 1200) : QSize(1200, 800);
            scene(i, size).save(path, "JPEG", 88);
            paths << path;
        }
        // All jobs are started before the first is waited for, so the pool can decode several
        // photos at once.
        QList<QFuture<QImage>> jobs;
        for (const QString &path : paths)
            jobs << QtConcurrent::run(QThreadPool::globalInstance(),
                                      [path] { return ImageFile::thumbnailImage(path, 256); });
        // Jobs were added in the order of the paths, so index i pairs a path with its own image
        // whichever job ends first. result() blocks until that job is done.
        for (int i = 0; i < paths.size(); ++i)
            thumbnails.insert(paths.at(i), jobs[i].result());
        // The job reads the paths through this, so it has to end before the constructor does;
        // result() sees to that. The bound of 1400 is above the photo's long side of 1200.
        large = QtConcurrent::run(QThreadPool::globalInstance(), [this] {
                    return ImageFile::thumbnailImage(paths.first(), 1400);
                }).result();
    }
};

// Fixed values, so the pictures do not change from run to run. No raw file is written: the image
// shown with this information is the first generated JPEG.
UnifiedPhotoInfo rawInfo()
{
    UnifiedPhotoInfo info;
    info.title = QStringLiteral("IMG_4801.CR3");
    info.subtitle = QStringLiteral("Gala_2026_0412.CR3");
    info.dimensions = QSize(6000, 4000);
    info.fileSize = 24613872;
    info.fileType = QStringLiteral("Canon CR3 raw image");
    info.capturedDate = QDateTime(QDate(2026, 4, 12), QTime(19, 42, 8));
    info.modifiedDate = QDateTime(QDate(2026, 4, 13), QTime(9, 5, 51));
    info.isRaw = true;
    info.extraRows = {{QStringLiteral("Emails"), QStringLiteral("ana@example.org, ben@example.org")},
                      {QStringLiteral("Code"), QStringLiteral("GALA-0412")},
                      {QStringLiteral("Account"), QStringLiteral("northside")},
                      {QStringLiteral("Location"), QStringLiteral("hall-2")}};
    info.compositeRows = {{QStringLiteral("Template"), QStringLiteral("Spring gala")},
                          {QStringLiteral("Scale"), QStringLiteral("1.08")},
                          {QStringLiteral("Offset X"), QStringLiteral("-12")},
                          {QStringLiteral("Offset Y"), QStringLiteral("4")}};
    info.colorRows = {{QStringLiteral("Auto Enhance"), QStringLiteral("true")},
                      {QStringLiteral("Brightness"), QStringLiteral("0.10")},
                      {QStringLiteral("Warmth"), QStringLiteral("-0.05")}};
    return info;
}

// The size is set before showing, so the widget is laid out at the picture's size from the start.
// It stays shown afterwards, which lets a caller scroll it and grab it again.
void saveSized(QWidget *w, QSize size, const QString &name)
{
    w->resize(size);
    w->show();
    Shot::settle(80);
    Shot::saveImage(w->grab().toImage(), name);
}

void detailViews(const Library &lib, const QString &suffix)
{
    PhotoDetailView::Page page;
    page.info = rawInfo();
    // With index 3 of 12 there is a photo on either side, so both directions are allowed. The
    // flags are set by hand and have to agree with the index.
    page.currentIndex = 3;
    page.totalCount = 12;
    page.canGoPrevious = true;
    page.canGoNext = true;
    // Copying a QImage shares its pixels, so the factory below can hold the image by value at
    // little cost.
    const QImage image = lib.large;
    {
        PhotoDetailView view(page, true, [image] { return new PhotoDetailPreview(image); });
        saveSized(&view, QSize(720, 720), QStringLiteral("photos-detail-raw") + suffix);
        // Make the drawer show its section rows (composite and colour) in the picture.
        view.findChild<QScrollArea *>()->verticalScrollBar()->setValue(10000);
        Shot::settle(50);
        Shot::saveImage(view.grab().toImage(), QStringLiteral("photos-detail-raw-rows") + suffix);
    }
    {
        // Starts from the raw page and takes away what belongs to a raw photo, so every field not
        // named here keeps the value set above.
        PhotoDetailView::Page none = page;
        none.info.isRaw = false;
        none.info.title = QStringLiteral("IMG_4802.JPG");
        none.info.subtitle.reset();
        none.info.extraRows.clear();
        none.info.compositeRows.clear();
        none.info.colorRows.clear();
        // The first photo has nothing before it, so going back is switched off too; going on stays
        // allowed, as copied.
        none.currentIndex = 0;
        none.canGoPrevious = false;
        PhotoDetailView view(none, false, [] { return new PhotoDetailPreview(); });
        saveSized(&view, QSize(620, 560), QStringLiteral("photos-detail-placeholder") + suffix);
    }
}

void grids(const Library &lib, const QString &suffix)
{
    // The name becomes part of the picture's file name, so two entries with the same name would
    // write to one file.
    const struct {
        PhotoGridCellStyle style;
        const char *name;
    } styles[] = {{PhotoGridCellStyle::Plain, "plain"},
                  {PhotoGridCellStyle::Matted, "matted"},
                  {PhotoGridCellStyle::Polaroid, "polaroid"}};
    for (const auto &s : styles) {
        // An id missing from the hash yields a null QImage, which is how the grid learns that
        // there is no thumbnail to draw.
        PhotoGrid grid([&lib](const QString &id) { return lib.thumbnails.value(id); }, {});
        QStringList items = lib.paths;
        // A thirteenth item whose path is not in the library, so its lookup comes back null like
        // that of a photo still being decoded.
        items << QStringLiteral("/not/yet/decoded.jpg");
        grid.setItems(items);
        grid.setCellStyle(s.style);
        grid.setMinimumCellSize(140);
        grid.setCellSpacing(16);
        grid.setImagePadding(8);
        grid.setCellContentMode(s.style == PhotoGridCellStyle::Plain ? PhotoGridContentMode::Fill
                                                                     : PhotoGridContentMode::Fit);
        // Selects the second and the seventh photo by comparing ids, so the selection does not
        // depend on where the grid places them.
        grid.setIsSelected([&lib](const QString &id) { return id == lib.paths.at(1) || id == lib.paths.at(6); });
        grid.setCaption([](const QString &id) -> std::optional<QString> {
            if (id.startsWith(QLatin1String("/not")))
                return std::nullopt;
            // Section -1 is the part after the last slash, so the caption begins with the bare
            // file name, such as IMG_4801.JPG, and not the temporary folder.
            return id.section(QLatin1Char('/'), -1) + QStringLiteral(" · Hall 2, table 14");
        });
        saveSized(&grid, QSize(720, 560), QStringLiteral("photos-grid-%1").arg(QLatin1String(s.name)) + suffix);
    }
}

// The page is on the stack and owns the controls through its layout, so they are all deleted when
// the function returns.
void smallControls(const Library &lib, const QString &suffix)
{
    QWidget page;
    page.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&page);
    column->setSpacing(18);
    column->setContentsMargins(20, 20, 20, 20);
    auto *folded = new CollapsibleDescription(
        QStringLiteral("Photos land here from the camera helper; the uploader watches this folder and sends every new "
                       "file to the station as soon as it is complete."));
    auto *unfolded = new CollapsibleDescription(folded->description(), true);
    column->addWidget(folded);
    column->addWidget(unfolded);
    auto *emptyPicker = new FolderPickerWithReveal(QStringLiteral("Hot folder"));
    column->addWidget(emptyPicker);
    column->addWidget(new FolderPickerWithReveal(
        QStringLiteral("Archive folder"),
        QStringLiteral("/home/photographer/Pictures/Events/2026/Spring gala in the north hall/Archive")));
    auto *advancedContent = new QLabel(QStringLiteral("Retries: 3 · Timeout: 30 s"));
    column->addWidget(new TappableDisclosureGroup(QStringLiteral("Advanced (chevron leading)"), advancedContent,
                                                  TappableDisclosureGroup::ChevronPlacement::Leading, true));
    column->addWidget(new TappableDisclosureGroup(QStringLiteral("Details (chevron trailing)"),
                                                  new QLabel(QStringLiteral("Hidden")),
                                                  TappableDisclosureGroup::ChevronPlacement::Trailing, false));
    auto *edit = new QLineEdit(QStringLiteral("Click the background to end editing"));
    column->addWidget(edit);
    resignFocusOnTap(&page);

    // Legible surfaces over a busy photo.
    auto *art = new QLabel;
    art->setFixedSize(520, 170);
    // Expanding covers the label and may overshoot it: the 3:2 photo becomes 520 wide and about
    // 347 high, of which the label shows 170.
    art->setPixmap(
        QPixmap::fromImage(lib.thumbnails.value(lib.paths.at(2))
                               .scaled(art->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
    auto *card =
        legibleOverArtwork(new QLabel(QStringLiteral("Card, radius 12, padding 8")), LegibleSurfaceShape::card(12), 8);
    // The label has no layout, so the card is placed by hand. The parent comes first, because
    // setParent moves a widget back to the corner of its new parent.
    card->setParent(art);
    card->move(16, 20);
    auto *capsule =
        legibleOverArtwork(new QLabel(QStringLiteral("Capsule, padding 8")), LegibleSurfaceShape::capsule(), 8);
    capsule->setParent(art);
    capsule->move(16, 90);
    column->addWidget(art);
    // A framed widget.
    auto *framedPicture = new QLabel;
    framedPicture->setPixmap(
        QPixmap::fromImage(lib.thumbnails.value(lib.paths.at(4)).scaledToWidth(150, Qt::SmoothTransformation)));
    auto *frames = new QHBoxLayout;
    frames->addWidget(new PhotoFramed(framedPicture, PhotoFrame::borderedMatStyle(12, 2, Qt::black, true, false, {})));
    auto *polaroid = new QLabel;
    polaroid->setPixmap(
        QPixmap::fromImage(lib.thumbnails.value(lib.paths.at(5)).scaledToWidth(150, Qt::SmoothTransformation)));
    frames->addWidget(new PhotoFramed(
        polaroid, PhotoFrame::polaroidStyle(10, true, true, page.palette().color(QPalette::Highlight))));
    // The stretch takes the spare width, so the two framed pictures stay together on the left.
    frames->addStretch(1);
    column->addLayout(frames);
    column->addStretch(1);
    saveSized(&page, QSize(560, 900), QStringLiteral("photos-small-controls") + suffix);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Shot::init(argc, argv);
    // Made after the application and once for both appearances, so light and dark show the same
    // photos. No event loop is started here; the program ends once the pictures are saved.
    const Library lib;
    Shot::lightAndDark([&lib](const QString &suffix) {
        detailViews(lib, suffix);
        grids(lib, suffix);
        smallControls(lib, suffix);
    });
    return 0;
}
