// Scrolling the done list with 100,000 entries (hard links of a few hundred real JPEGs in the
// done folder): one page per frame to the end and back (a wheel notch per frame would take
// 70,000 frames), then jumps, each frame rendered
// offscreen, with thumbnails off and then on. Reports the median, 99th percentile and worst
// frame and the frames over 16 ms, and the resident memory after each scroll.
// A plain timed program: `bench_DoneList [entries]`.
#include "DoneUploadsModel.h"
#include "QN7DoneSelection.h"
#include "QN7DoneTab.h"
#include "QN7UploadStation.h"
#include "ReduceMotion.h"
#include "ScrollFrames.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

using namespace scrollbench;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ReduceMotion::setEnabled(true);
    const int entries = argc > 1 ? std::max(10, atoi(argv[1])) : 100000;

    QTemporaryDir dir;
    const QString done = dir.filePath("doneUpload"), originals = dir.filePath("originals");
    QDir().mkpath(done);
    QDir().mkpath(originals);
    QDir().mkpath(dir.filePath("forUpload"));
    const int distinct = 300;
    for (int i = 0; i < distinct; ++i) {
        QImage image(640, 480, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 640, 480);
        g.setColorAt(0, QColor::fromHsv(i * 11 % 360, 150, 220));
        g.setColorAt(1, QColor::fromHsv((i * 11 + 140) % 360, 200, 110));
        p.fillRect(image.rect(), g);
        p.end();
        QImageWriter w(originals + QString("/o%1.jpg").arg(i), "jpeg");
        w.setQuality(80);
        w.write(image);
    }
    for (int i = 0; i < entries; ++i) {
        const QString source = originals + QString("/o%1.jpg").arg(i % distinct);
        const QString target = done + QString("/CUST%1_%2.jpg").arg(i % 97).arg(i, 6, 10, QChar('0'));
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
            QFile::copy(source, target);
    }

    SettingsStore store(dir.filePath("settings.json"));
    const QString p = "prefUploadSet_qn7_";
    store.setValue(p + "ForUploadFolder", dir.filePath("forUpload"));
    store.setValue(p + "DoneFolder", done);
    store.setValue(p + "BaseURL", "http://127.0.0.1:9");
    store.setValue(p + "ShowThumbnails", false);
    QN7UploadStation station(QN7UploadPrefs::forSet("qn7", &store), "qn7", false, [](QN7UploadLogLevel, const QString &) {});
    station.refreshDone(true);
    QElapsedTimer wait;
    wait.start();
    while ((!station.done()->isLoaded() || station.done()->totalCount() < entries) && wait.elapsed() < 180000)
        spin(50);

    QN7DoneSelection selection;
    QN7DoneTab tab(&station, &selection, QN7DoneTab::Options{});
    tab.setListHeight(600);
    tab.resize(720, 680);
    tab.show();
    spin(300);
    QListView *view = tab.listView();
    const int rowHeight = std::max(1, view->sizeHintForRow(0));
    std::printf("done list: %d entries, rows %d px, list 720 x 600\n", station.done()->totalCount(), rowHeight);

    const double before = residentMiB();
    Frames offSteps, offJumps;
    scrollList(view, rowHeight, offSteps, offJumps, std::max(1, view->viewport()->height() / rowHeight));
    spin(500);
    const double afterOff = residentMiB();
    offSteps.report("thumbnails off, page per frame");
    offJumps.report("thumbnails off, jumps");

    store.setValue(p + "ShowThumbnails", true);
    spin(200);
    Frames onSteps, onJumps;
    scrollList(view, rowHeight, onSteps, onJumps, std::max(1, view->viewport()->height() / rowHeight));
    spin(2000);
    const double afterOn = residentMiB();
    onSteps.report("thumbnails on, page per frame");
    onJumps.report("thumbnails on, jumps");
    std::printf("resident: before %.1f MiB, after scroll thumbnails off %.1f MiB, on %.1f MiB (difference %.1f MiB)\n",
                before, afterOff, afterOn, afterOn - afterOff);
    return 0;
}
