// Scrolling the forUpload list with 10,000 rows (hard links of a few hundred real JPEGs) while
// eight uploads to a local server are in flight, thumbnails on: one step per frame to the end
// and back, then jumps; each frame rendered offscreen. Reports the median, 99th percentile and
// worst frame and the frames over 16 ms, and the resident memory after the scroll with
// thumbnails off and on. A plain timed program: `bench_UploadLists [rows]`.
#include "QN7ForUploadsList.h"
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
#include <QFile>
#include <QImageWriter>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {
using namespace scrollbench;

void scroll(QN7ForUploadsList &list, Frames &steps, Frames &jumps)
{
    scrollList(list.view(), 38, steps, jumps);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ReduceMotion::setEnabled(true);
    const int rows = argc > 1 ? std::max(10, atoi(argv[1])) : 10000;

    QTemporaryDir dir;
    const QString up = dir.filePath("forUpload"), originals = dir.filePath("originals");
    QDir().mkpath(up);
    QDir().mkpath(originals);
    QDir().mkpath(dir.filePath("doneUpload"));
    // A few hundred real JPEGs, linked to fill the folder.
    const int distinct = 300;
    for (int i = 0; i < distinct; ++i) {
        QImage image(640, 480, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 640, 480);
        g.setColorAt(0, QColor::fromHsv(i * 7 % 360, 160, 220));
        g.setColorAt(1, QColor::fromHsv((i * 7 + 120) % 360, 200, 120));
        p.fillRect(image.rect(), g);
        p.end();
        QImageWriter w(originals + QString("/o%1.jpg").arg(i), "jpeg");
        w.setQuality(80);
        w.write(image);
    }
    for (int i = 0; i < rows; ++i) {
        const QString source = originals + QString("/o%1.jpg").arg(i % distinct);
        const QString target = up + QString("/CUST%1_%2.jpg").arg(i % 97).arg(i, 6, 10, QChar('0'));
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
            QFile::copy(source, target);
    }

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
    QN7UploadStation station(QN7UploadPrefs::forSet("qn7", &store), "qn7", false, [](QN7UploadLogLevel, const QString &) {});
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

    const double before = residentMiB();
    list.setShowThumbnails(false);
    Frames offSteps, offJumps;
    scroll(list, offSteps, offJumps);
    spin(500);
    const double afterOff = residentMiB();
    offSteps.report("thumbnails off, step per frame");
    offJumps.report("thumbnails off, jumps");

    list.setShowThumbnails(true);
    Frames onSteps, onJumps;
    scroll(list, onSteps, onJumps);
    spin(2000);
    const double afterOn = residentMiB();
    onSteps.report("thumbnails on, step per frame");
    onJumps.report("thumbnails on, jumps");
    std::printf("resident: before %.1f MiB, after scroll thumbnails off %.1f MiB, on %.1f MiB (difference %.1f MiB)\n",
                before, afterOff, afterOn, afterOn - afterOff);
    return 0;
}
