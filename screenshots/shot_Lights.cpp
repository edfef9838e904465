// The status lights: every state under each preset with each badge position, the upload light's
// popover in its main cases, and the forUpload status line for every health verdict.
#include "QN7ForUploadsStatus.h"
#include "Shot.h"
#include "StatusLight.h"
#include "UploadStatusLightController.h"
#include "UploadStatusLightView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

using USL = UploadStatusLight;

namespace {

// Paints straight into an image, without widgets. Three presets times four positions make 12 rows,
// and the states make four columns, so the image is 190 + 4 × 96 + 16 = 590 wide and 28 + 12 × 92
// + 8 = 1140 high.
void lightSheet(const QString &suffix)
{
    const QList<QPair<QString, StatusLightStyle>> presets{{"standard", StatusLightStyle::standard()},
                                                          {"neon", StatusLightStyle::neon()},
                                                          {"plain", StatusLightStyle::plain()}};
    // The index in this list is cast to StatusLightBadgePosition below, so the names must stand in
    // the enum's order; otherwise rows would carry the wrong label.
    const QStringList positions{"topTrailing", "bottomTrailing", "below", "hidden"};
    const qreal d = 38;
    const int cellW = 96, cellH = 92, labelW = 190, headerH = 28;
    const QPalette pal = QApplication::palette();
    QImage img(labelW + 4 * cellW + 16, headerH + int(presets.size() * positions.size()) * cellH + 8,
               QImage::Format_ARGB32_Premultiplied);
    img.fill(pal.color(QPalette::Window));
    QPainter p(&img);
    p.setFont(QApplication::font());
    p.setPen(pal.color(QPalette::WindowText));
    // These headings follow the same rule for StatusLightState: column s paints the state whose
    // enum value is s.
    const QStringList states{"ready", "busy", "problem", "attention"};
    for (int s = 0; s < 4; ++s)
        p.drawText(QRect(labelW + s * cellW, 4, cellW, headerH - 4), Qt::AlignCenter, states[s]);
    int row = 0;
    for (const auto &[presetName, preset] : presets) {
        // The row number runs on across presets while pos starts again at 0. The second preset's
        // second position is row 5, with its top at 28 + 5 × 92 = 488.
        for (int pos = 0; pos < positions.size(); ++pos, ++row) {
            const int y = headerH + row * cellH;
            p.setPen(pal.color(QPalette::WindowText));
            p.drawText(QRect(8, y, labelW - 8, cellH), Qt::AlignVCenter, presetName + " · " + positions[pos]);
            for (int s = 0; s < 4; ++s) {
                StatusLight::Face face;
                face.systemImage = QStringLiteral("icloud.and.arrow.up.fill");
                face.state = StatusLightState(s);
                face.style = preset;
                face.style.badgePosition = StatusLightBadgePosition(pos);
                // Index 2 is the position below the disc, which gets a four-digit count; the other
                // rows get two digits.
                face.badge = pos == 2 ? 1234 : 12;
                face.alert = s == 2 ? 3 : 0; // an alert on the problem column
                face.reduceMotion = true;    // the ring stands at 12 o'clock
                // Centres the disc in its column: (96 - 38) / 2 = 29 in from the cell's edge, so
                // the first one starts at x = 219.
                const QRectF disc(labelW + s * cellW + (cellW - d) / 2, y + 18, d, d);
                StatusLight::paint(&p, disc, face, 0.4);
            }
        }
    }
    // The painter is closed before the image is handed on, so that nothing is still drawing into
    // it when it is saved.
    p.end();
    Shot::saveImage(img, "lights-states" + suffix);
}

// Busy lights with their count below, the ring turned through 6 o'clock where it passes over the
// count: the toolbar's size and the sheet's, with and without the ring's shadow.
void busyCounts(const QString &suffix)
{
    const QList<int> counts{41, 131, 1234};
    // Disc diameter and whether the shadow is drawn. The cell size below is the same for all
    // three, so the largest disc plus the count under it has to fit in 90 × 96.
    const QList<QPair<qreal, bool>> sizes{{22, false}, {28, false}, {38, true}};
    const int cellW = 90, cellH = 96, labelW = 150;
    const QPalette pal = QApplication::palette();
    QImage img(labelW + int(counts.size()) * cellW + 8, int(sizes.size()) * cellH + 8,
               QImage::Format_ARGB32_Premultiplied);
    img.fill(pal.color(QPalette::Window));
    QPainter p(&img);
    p.setFont(QApplication::font());
    for (int row = 0; row < sizes.size(); ++row) {
        const auto [d, shadow] = sizes[row];
        const int y = 4 + row * cellH;
        p.setPen(pal.color(QPalette::WindowText));
        p.drawText(QRect(8, y, labelW - 8, cellH), Qt::AlignVCenter,
                   QStringLiteral("%1 pt%2").arg(d).arg(shadow ? ", shadow" : ""));
        for (int c = 0; c < counts.size(); ++c) {
            StatusLight::Face face;
            face.systemImage = QStringLiteral("icloud.and.arrow.up");
            face.state = StatusLightState::busy;
            face.style = StatusLightStyle::standard();
            // The style is a copy of the standard preset, so the shadow and badge position changed
            // here stay within this one face.
            face.style.shadow = shadow;
            face.style.badgePosition = StatusLightBadgePosition::below;
            face.badge = counts[c];
            const QRectF disc(labelW + c * cellW + (cellW - d) / 2, y + 14, d, d);
            // The arc runs from 36° to 144° clockwise of 3 o'clock: over 6 o'clock.
            StatusLight::paint(&p, disc, face, 1.1 * 1000 + 0.11);
        }
    }
    p.end();
    Shot::saveImage(img, "lights-busy-count" + suffix);
}

// The common ground for the popover cases: each takes its own copy and changes what it is about.
// The actions are callables that do nothing, so they count as present without doing any work.
// retryFailed is left unset here, and the failures case is the one that adds it.
USL::Inputs baseInputs()
{
    USL::Inputs in;
    in.name = QStringLiteral("QN7");
    in.systemImage = QStringLiteral("icloud.and.arrow.up");
    in.logCategory = QStringLiteral("shots");
    in.status.isScanning = true;
    in.calmWhenPaused = true;
    in.failuresApart = true;
    in.start = [] {};
    in.retryAccount = [] {};
    in.queueFolder = QUrl::fromLocalFile(QStringLiteral("/home/pat/Pictures/forUpload"));
    return in;
}

// Builds a light in a host window, opens its popover and saves that alone. When no popover opens,
// no image is written and the run goes on, so a missing file is the only sign of it.
void popover(const QString &name, const USL::Inputs &in, const QString &suffix)
{
    QWidget host;
    UploadStatusLightController controller(in);
    auto *view = new UploadStatusLightView(&controller, &host);
    auto *layout = new QVBoxLayout(&host);
    layout->addWidget(view);
    host.show();
    // The wait comes before opening, so that the popover is built with the probe's answer already
    // in.
    Shot::settle(300); // the folder probe answers from a worker
    view->openPopover();
    Shot::settle(100);
    if (QWidget *pop = view->popover()) {
        Shot::save(pop, "lights-popover-" + name + suffix);
        pop->close();
    }
}

// Each case sets only the fields that differ from baseInputs(), then hands the result to
// popover(), which finishes with it before the next case begins.
void popovers(const QString &suffix)
{
    USL::Inputs paused = baseInputs();
    paused.status.queueState = USL::QueueState::paused;
    paused.status.pendingCount = 12;
    popover("paused", paused, suffix);

    USL::Inputs held = baseInputs();
    held.status.pendingCount = 4;
    held.status.accountProblem = QStringLiteral("the server refused the account / location (HTTP 401)");
    popover("held", held, suffix);

    QTemporaryDir dir;
    // An empty regular file stands where the folder should be, so a probe of it finds something
    // that exists but cannot be listed. The temporary folder lives to the end of the function,
    // well past the popover that looks at it.
    const QString notAFolder = dir.filePath("forUpload");
    QFile f(notAFolder);
    if (f.open(QIODevice::WriteOnly))
        f.close();
    USL::Inputs unreadable = baseInputs();
    unreadable.queueFolder = QUrl::fromLocalFile(notAFolder);
    // The problem text is set by hand as well, because no station is running here to report it.
    unreadable.status.sourceFolderProblem = QStringLiteral("Can't list forUpload");
    unreadable.status.uploadingCount = 1;
    popover("unreadable", unreadable, suffix);

    USL::Inputs failing = baseInputs();
    failing.status.queueState = USL::QueueState::uploading;
    failing.status.pendingCount = 6;
    failing.status.uploadingCount = 2;
    failing.status.failedCount = 3;
    failing.retryFailed = [] {};
    failing.status.eventName = QStringLiteral("Spring Fair 2026");
    popover("failures", failing, suffix);

    USL::Inputs skipped = baseInputs();
    skipped.status.pendingCount = 2;
    // Five skipped files, each with its own URL and the same reason. They are listed apart from
    // pendingCount, which stays at 2.
    for (const char *n : {"IMG_0101.jpg", "IMG_0102.jpg", "IMG_0103.jpg", "IMG_0104.jpg", "IMG_0105.jpg"})
        skipped.status.skipped << USL::Skipped{QUrl::fromLocalFile(QStringLiteral("/home/pat/Pictures/forUpload/") + n),
                                               QStringLiteral("missing .plist sidecar")};
    skipped.extraAction =
        USL::Action{QStringLiteral("Open Uploads Window"), QStringLiteral("arrow.up.right.square"), [] {}};
    popover("skipped", skipped, suffix);
}

// One row per case, built from a verdict and its counts. The counts stand in the order sending,
// waiting, failed, as the sending(1, 4) case with {1, 4, 0} and the failing(2, ...) case with {0,
// 5, 2} show. The two are passed separately and nothing here compares them, so a changed case
// needs both edited together.
void statusLines(const QString &suffix)
{
    // Each verdict with the counts the station publishes beside it.
    const QList<std::pair<QN7UploadHealth, QN7UploadCounts>> cases{
        {QN7UploadHealth::paused(0), {}},
        {QN7UploadHealth::paused(1200), {0, 1200, 0}},
        {QN7UploadHealth::paused(1), {0, 0, 1}},
        {QN7UploadHealth::accountInvalid("the server refused the account / location"), {0, 1200, 2}},
        {QN7UploadHealth::failing(2, "HTTP 500"), {0, 5, 2}},
        {QN7UploadHealth::unreachable("timed out"), {0, 1200, 0}},
        {QN7UploadHealth::sending(1, 4), {1, 4, 0}},
        {QN7UploadHealth::waiting(1200), {0, 1200, 0}},
        {QN7UploadHealth::idle(), {}}};
    QWidget box;
    // A fixed width makes long status texts meet the same limit at every run. The name takes 110
    // of it, and the stretch of 1 gives the status the rest, less margins and spacing.
    box.setFixedWidth(440);
    auto *v = new QVBoxLayout(&box);
    v->setSpacing(8);
    // The row widget is the parent of both its parts and the box is the parent of the row, so all
    // of it is freed with the box.
    auto addRow = [&](const QString &name, const QN7ForUploadsStatus::Status &status) {
        auto *label = new QLabel(name, &box);
        label->setFixedWidth(110);
        auto *row = new QWidget(&box);
        auto *hl = new QHBoxLayout(row);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->addWidget(label);
        hl->addWidget(QN7ForUploadsStatus::statusRow(
                          status, [] {}, row),
                      1);
        v->addWidget(row);
    };
    // The name comes from the verdict's kind alone, so the three paused rows are labelled alike
    // and differ only in their status text.
    for (const auto &[h, counts] : cases)
        addRow(toString(h.kind()), QN7ForUploadsStatus::status(h, counts));
    // The upload folder cannot be listed: said before any verdict.
    addRow(QStringLiteral("unreadable"),
           QN7ForUploadsStatus::status(QN7UploadHealth::idle(), {0, 1200, 0},
                                       QStringLiteral("Can't read forUpload — Permission denied")));
    Shot::save(&box, "lights-statusline" + suffix);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Shot::init(argc, argv);
    // Set before anything is drawn, so that text formatted with the default locale is the same on
    // every machine, for example 1200 grouped as 1,200.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Shot::lightAndDark([](const QString &suffix) {
        lightSheet(suffix);
        busyCounts(suffix);
        popovers(suffix);
        statusLines(suffix);
    });
    return 0;
}
