// Scrolling the forUpload list with 10,000 rows (hard links of a few hundred real JPEGs) while
// eight uploads to a local server are in flight, thumbnails on: one step per frame to the end
// and back, then jumps; each frame rendered offscreen. Reports the median, 99th percentile and
// worst frame and the frames over 16 ms, and the resident memory after the scroll with
// thumbnails off and on. A plain timed program: `bench_UploadLists [rows]`.
#include "QN7ForUploadsList.h"
#include "BenchSmoke.h"
#include "ScrollFrames.h"
#include "QN7ForUploadsModel.h"
#include "QN7ItemProgress.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "ReduceMotion.h"
#include "SettingsStore.h"
#include "TestHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace scrollbench;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchSmoke::take(argc, argv);
    QApplication app(argc, argv);
    ReduceMotion::setEnabled(true);
    const int rows = argc > 1 ? std::max(10, atoi(argv[1])) : BenchSmoke::size(10000, 60);

    QTemporaryDir dir;
    const QString up = dir.filePath("forUpload");
    QDir().mkpath(dir.filePath("doneUpload"));
    // A few hundred real JPEGs, linked to fill the folder.
    linkedJpegs(dir.filePath("originals"), up, rows);

    TestHttpServer server;
    // Eight uploads stay in flight: the server answers after ten minutes.
    server.setRecordBodies(false);
    server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<r><status>OK</status></r>").after(600000));
    SettingsStore store(dir.filePath("settings.json"));
    const QString p = "prefUploadSet_qn7_";
    store.setValue(p + "ForUploadFolder", up);
    store.setValue(p + "DoneFolder", dir.filePath("doneUpload"));
    store.setValue(p + "BaseURL", server.url().toString());
    store.setValue(p + "MaxConcurrentPhotos", 8);
    store.setValue(p + "IsRunning", true);
    QN7UploadStation station(QN7UploadPrefs::forSet("qn7", &store), "qn7", false,
                             [](QN7UploadLogLevel, const QString &) {});
    station.refresh();

    QN7ForUploadsList list(&station);
    list.setListHeight(600);
    list.resize(720, 680);
    list.show();
    QElapsedTimer wait;
    wait.start();
    while (list.model()->items().size() < rows && wait.elapsed() < 120000)
        spin(50);
    // Files count as stable after a few seconds; then eight uploads start.
    auto sendingNow = [&] {
        int n = 0;
        for (const QN7UploadItem &it : list.model()->items())
            n += it.state.kind() == QN7ItemState::Kind::uploading ? 1 : 0;
        return n;
    };
    while (sendingNow() < 8 && wait.elapsed() < 180000)
        spin(100);
    // The bodies are small and their bytes all sent: the sending rows' progress is driven on, as
    // reports of large files would, every 250 ms.
    QTimer reports;
    qint64 sent = 0;
    QObject::connect(&reports, &QTimer::timeout, [&] {
        sent += 100000;
        for (const QN7UploadItem &it : list.model()->items())
            if (it.state.kind() == QN7ItemState::Kind::uploading)
                station.queue()->progressObject(it.id)->setProgress(QN7Progress{sent % 4'000'000, 4'000'000});
    });
    reports.start(250);
    std::printf("forUpload list: %d rows, %d sending, list 720 x 600\n", int(list.model()->items().size()),
                sendingNow());

    scrollThumbnailsOffAndOn(list.view(), 38, 3, "step per frame", [&](bool on) { list.setShowThumbnails(on); });
    return 0;
}
