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
#include "BenchSmoke.h"
#include "ScrollFrames.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

using namespace scrollbench;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchSmoke::take(argc, argv);
    QApplication app(argc, argv);
    ReduceMotion::setEnabled(true);
    const int entries = argc > 1 ? std::max(10, atoi(argv[1])) : BenchSmoke::size(100000, 60);

    QTemporaryDir dir;
    const QString done = dir.filePath("doneUpload");
    QDir().mkpath(dir.filePath("forUpload"));
    linkedJpegs(dir.filePath("originals"), done, entries);

    SettingsStore store(dir.filePath("settings.json"));
    const QString p = "prefUploadSet_qn7_";
    store.setValue(p + "ForUploadFolder", dir.filePath("forUpload"));
    store.setValue(p + "DoneFolder", done);
    store.setValue(p + "BaseURL", "http://127.0.0.1:9");
    store.setValue(p + "ShowThumbnails", false);
    QN7UploadStation station(QN7UploadPrefs::forSet("qn7", &store), "qn7", false,
                             [](QN7UploadLogLevel, const QString &) {});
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

    const int page = std::max(1, view->viewport()->height() / rowHeight);
    scrollThumbnailsOffAndOn(view, rowHeight, page, "page per frame", [&](bool on) {
        store.setValue(p + "ShowThumbnails", on);
        if (on)
            spin(200);
    });
    return 0;
}
