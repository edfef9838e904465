// The pill tabs in every size and style, and the forUpload list over a fixture station that
// uploads to a local server: sending rows held at the server, a file the server refuses with 500
// (its retry countdown), a movie without its thumbnail, in each progress style and without
// thumbnails, light and dark, and an empty forUpload.
#include "PillTabs.h"
#include "QN7ForUploadsList.h"
#include "QN7ItemProgress.h"
#include "QN7UploadPrefs.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "QN7UploadStation_p.h"
#include "SettingsStore.h"
#include "FixturePhoto.h"
#include "Shot.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

#include <QApplication>

#include <cstdio>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTemporaryDir>

namespace {
// One row for each size and one column for each style. The first row and first column of the grid
// hold the labels, hence the + 1 on the positions of the tabs.
void pillSheet(const QString &suffix)
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto *grid = new QGridLayout(&sheet);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(12);
    const QStringList sizes{"small", "medium", "regular"}, styles{"accent", "neutral", "raised"};
    for (int c = 0; c < styles.size(); ++c)
        grid->addWidget(new QLabel(styles.at(c)), 0, c + 1);
    for (int r = 0; r < sizes.size(); ++r) {
        grid->addWidget(new QLabel(sizes.at(r)), r + 1, 0);
        for (int c = 0; c < styles.size(); ++c) {
            // The last field of the Log tab is true only in the bottom row, so the sheet shows
            // that tab both ways.
            const QList<PillTab> tabs{{QString("f"), "forUploads", {}, false},
                                      {QString("d"), "doneUploads · 1,234", {}, {}},
                                      {QString("l"), "Log", QStringLiteral("doc.text"), r == 2}};
            // The loop indices are cast straight to the enums, so the two lists of names have to
            // follow the order of the enum values, or the labels would be wrong.
            auto *pills = new PillTabs(tabs, PillTabsSize(r), PillTabsStyle(c));
            pills->setSelection(QString("d"));
            grid->addWidget(pills, r + 1, c + 1, Qt::AlignLeft);
        }
    }
    Shot::save(&sheet, "upload-pilltabs" + suffix);
}

// A station with its own folders, settings and server. Members are built in the order written and
// destroyed in reverse: the directory has to come before the paths made from it, and the station
// goes before the store and the server it works with.
struct Fixture {
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("settings.json")};
    TestHttpServer server;
    std::unique_ptr<QN7UploadStation> station;
    QString up = dir.filePath("forUpload");

    explicit Fixture(const QString &setID, bool withFiles)
    {
        // The set's ID is part of every key, for example prefUploadSet_qn7_BaseURL. All settings
        // are written before the station is made from them.
        const QString prefix = "prefUploadSet_" + setID + "_";
        store.setValue(prefix + "ForUploadFolder", up);
        store.setValue(prefix + "DoneFolder", dir.filePath("doneUpload"));
        store.setValue(prefix + "BaseURL", server.url().toString());
        // As the server holds its answers, a limit of three leaves the other photos waiting, so
        // the list shows both kinds of row.
        store.setValue(prefix + "MaxConcurrentPhotos", 3);
        store.setValue(prefix + "IsRunning", withFiles);
        QDir().mkpath(up);
        QDir().mkpath(dir.filePath("doneUpload"));
        if (withFiles) {
            const QList<QColor> colours{QColor("#e07a5f"), QColor("#3d405b"), QColor("#81b29a"), QColor("#f2cc8f"),
                                        QColor("#118ab2"), QColor("#ef476f"), QColor("#06d6a0"), QColor("#8d99ae")};
            // Writes LENA_0001.jpg to LENA_0008.jpg. The second colour is taken three places
            // further on and wraps around: index 6 uses colour 1.
            for (int i = 0; i < 8; ++i)
                writeFixturePhoto(up + QString("/LENA_%1.jpg").arg(i + 1, 4, 10, QChar('0')), colours.at(i),
                                  colours.at((i + 3) % 8), i);
            writeFixturePhoto(up + "/2026-12-16/MARKO_0042.jpg", QColor("#264653"), QColor("#e9c46a"), 9);
            writeFixturePhoto(up + "/2026-12-16/MARKO_0043.jpg", QColor("#2a9d8f"), QColor("#f4a261"), 10);
            // This movie has its picture beside it under the same name plus .jpg; NINA_solo.mp4
            // gets none and stays half a pair. Both hold filler bytes, as they are only uploaded
            // and never played.
            TestFiles::write(up + "/TOMAS_clip.mp4", QByteArray(300000, 'm'));
            writeFixturePhoto(up + "/TOMAS_clip.mp4.jpg", QColor("#6d597a"), QColor("#eaac8b"), 11);
            TestFiles::write(up + "/NINA_solo.mp4", QByteArray(200000, 'm'));
            // Uploads are held at the server (answered after ten minutes), except the one it refuses.
            server.setAnswerFunction([](const TestHttpServer::Request &r) {
                // The file is recognised by its name in the request body, so this depends on the
                // upload sending the name along.
                if (r.body.contains("MARKO_0043"))
                    return TestHttpServer::Answer::plain(500);
                return TestHttpServer::Answer::xml(200, "<r><status>OK</status></r>").after(600000);
            });
        }
        station = std::make_unique<QN7UploadStation>(
            QN7UploadPrefs::forSet(setID, &store), setID, false,
            [](QN7UploadLogLevel, const QString &line) { std::fprintf(stderr, "station: %s\n", qPrintable(line)); });
        // Set before the first refresh, so the movie without its picture is already handled with
        // these times when the folder is first read.
        QN7UploadStationPrivate::get(station.get())->setHalfPairTiming(300, 2000);
        station->refresh();
    }
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Shot::init(argc, argv);
    Shot::lightAndDark(pillSheet);

    // Made once and used for both appearances and all lists, so it has to outlive every frame
    // below.
    Fixture busy("qn7", true);
    // Gives the uploads time to reach the server and the refusal time to come back, so the first
    // picture already has a row counting down.
    Shot::settle(4000);
    // Sending rows show a report part of the way (the server holds their answers).
    auto partWay = [&] {
        // Counts only the rows being sent, so each gets a different share of the 4,000,000 bytes:
        // 1,200,000, then 2,100,000, then 3,000,000, or 30, 52.5 and 75 percent. A fifth such row
        // would pass the total.
        int n = 0;
        for (const QN7UploadItem &it : busy.station->queue()->rows())
            if (it.state.kind() == QN7ItemState::Kind::uploading)
                busy.station->queue()->progressObject(it.id)->setProgress(
                    QN7Progress{1'200'000 + 900'000 * n++, 4'000'000});
    };

    struct Variant {
        QString name;
        bool thumbnails;
        QN7ProgressStyle style;
    };
    const QList<Variant> variants{{"ring", true, QN7ProgressStyle::ring},
                                  {"bar", true, QN7ProgressStyle::bar},
                                  {"reveal", true, QN7ProgressStyle::reveal},
                                  {"nothumbnails", false, QN7ProgressStyle::ring}};
    Shot::lightAndDark([&](const QString &suffix) {
        // Each variant gets a new list over the same station. The layout hands the list to the
        // frame, so it is gone before the next one is made.
        for (const Variant &v : variants) {
            QWidget frame;
            frame.setAutoFillBackground(true);
            auto *layout = new QVBoxLayout(&frame);
            auto *list = new QN7ForUploadsList(busy.station.get());
            list->setShowThumbnails(v.thumbnails);
            list->setProgressStyle(v.style);
            list->setListHeight(330);
            layout->addWidget(list);
            frame.setFixedSize(680, 400);
            frame.show();
            Shot::settle(1200);
            // Done last, right before the picture, since reports from the uploads themselves could
            // replace these values during the wait.
            partWay();
            Shot::save(&frame, "upload-forupload-" + v.name + suffix);
        }
        // Scrolled: the waiting group's header stays pinned on top.
        QWidget frame;
        frame.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&frame);
        auto *list = new QN7ForUploadsList(busy.station.get());
        list->setListHeight(200);
        layout->addWidget(list);
        frame.setFixedSize(680, 270);
        frame.show();
        Shot::settle(300);
        // The range is known only once the list has been laid out, hence the wait before. A
        // maximum of 400 gives 290; below 180 the sum passes the end and the scroll bar stops at
        // its maximum.
        list->view()->verticalScrollBar()->setValue(list->view()->verticalScrollBar()->maximum() / 2 + 90);
        Shot::settle(1200);
        Shot::save(&frame, "upload-forupload-pinned" + suffix);

        // Another set ID, directory and server, so nothing of the busy station shows here. Its
        // running setting is off and its folder has no files.
        Fixture empty("qn7empty", false);
        Shot::settle(500);
        QWidget emptyFrame;
        emptyFrame.setAutoFillBackground(true);
        auto *emptyLayout = new QVBoxLayout(&emptyFrame);
        emptyLayout->addWidget(new QN7ForUploadsList(empty.station.get()));
        emptyFrame.setFixedSize(680, 120);
        Shot::save(&emptyFrame, "upload-forupload-empty" + suffix);
    });
    return 0;
}
