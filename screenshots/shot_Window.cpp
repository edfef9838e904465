// The main window as a person meets it on a full station: both lists with 40 files scrolled to
// their end, both pages after a live switch to dark and back to light, the About box, and the
// forUpload list's status line in each health the station reaches, and the window with a failed
// file and over an unreadable forUpload.
#include "AppShell.h"
#include "Appearance.h"
#include "FixturePhoto.h"
#include "FrontSide.h"
#include "MainWindow.h"
#include "MonitorRig.h"
#include "ProbeTestServer.h"
#include "QN7AccountCheck.h"
#include "QN7DoneTab.h"
#include "QN7ForUploadsList.h"
#include "QN7UploadPrefs.h"
#include "QN7UploadQueueSection.h"
#include "QN7UploadStation.h"
#include "SettingsSide.h"
#include "SettingsStore.h"
#include "Shot.h"
#include "TestHttpServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace {
// One throwaway station with everything it needs, built afresh for each scene. Member order
// matters: store takes its path from dir, and station uses store, so station is declared last and
// destroyed first.
struct Fixture {
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("settings.json")};
    TestHttpServer server;
    MonitorRig rig{MonitorRig::loopbackConfiguration(ProbeTestServer::closedPort())};
    std::unique_ptr<QN7UploadStation> station;
    // The server answer, the settings and the photos are all in place before the station is built,
    // so it starts on full folders. With a count of zero no photo is written, and that folder is
    // not made here.
    Fixture(int waiting, int done, bool running = false)
    {
        server.setDefaultAnswer(TestHttpServer::Answer::xml(200, "<r><event>Summer Fair 2026</event></r>"));
        store.setValue("prefUploadSet_qn7_ForUploadFolder", dir.filePath("forUpload"));
        store.setValue("prefUploadSet_qn7_DoneFolder", dir.filePath("doneUpload"));
        store.setValue("prefUploadSet_qn7_BaseURL", server.url().toString());
        // Three digits keep name order equal to number order. The hue moves 47 degrees per file
        // and wraps: file 8 gives 376 % 360 = 16, with the gradient's other end at 106.
        for (int i = 1; i <= waiting; ++i)
            writeFixturePhoto(dir.filePath(QString("forUpload/MORIK_%1.jpg").arg(i, 3, 10, QChar('0'))),
                              QColor::fromHsv((i * 47) % 360, 120, 220), QColor::fromHsv((i * 47 + 90) % 360, 160, 120),
                              i);
        for (int i = 1; i <= done; ++i)
            writeFixturePhoto(dir.filePath(QString("doneUpload/ANNA_%1.jpg").arg(i, 3, 10, QChar('0'))),
                              QColor::fromHsv((i * 31) % 360, 120, 220), QColor::fromHsv((i * 31 + 90) % 360, 160, 120),
                              i);
        station = std::make_unique<QN7UploadStation>(QN7UploadPrefs::forSet("qn7", &store), "qn7", running,
                                                     [](QN7UploadLogLevel, const QString &) {});
    }
    // The caller owns the returned window. It has to be destroyed before the Fixture, because it
    // holds pointers to the station, the rig's status and the store; the scenes ensure this by
    // declaring it after the Fixture.
    MainWindow *window()
    {
        QN7UploadStation *s = station.get();
        return new MainWindow(
            s, &rig.status, [s](QWidget *parent) { return new FrontSide(s, parent); }, &store);
    }
};

// Relies on the upload page being the FrontSide that window() supplies; for another widget type
// the cast would give null.
QN7UploadQueueSection *queueOf(MainWindow *w)
{
    return qobject_cast<FrontSide *>(w->uploadPage())->queueSection();
}

void scrollToEnd(QListView *view)
{
    view->scrollToBottom();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    Shot::settle(300);
}

// Leaves the window on the settings page, which liveSwitch() counts on. The button is found by its
// visible text, so a reworded label would leave the look unchanged without an error.
void pickLook(MainWindow *w, const QString &title)
{
    // switchPages() toggles, so calling it while the settings already show would leave them.
    if (!w->showingSettings())
        w->switchPages();
    for (QAbstractButton *b : w->settingsSide()->findChildren<QAbstractButton *>())
        if (b->isCheckable() && b->text() == title)
            b->click();
    Shot::settle(200);
}

void lists(const QString &suffix)
{
    Fixture f(40, 40);
    std::unique_ptr<MainWindow> w(f.window());
    w->resize(MainWindow::idealWidth, 700);
    w->show();
    Shot::settle(1500);
    QListView *waiting = queueOf(w.get())->forUploadsList()->view();
    scrollToEnd(waiting);
    Shot::saveImage(w->grab().toImage(), "window-forupload-40-end" + suffix);
    // The tab is chosen through the stored setting, not by a click; the wait gives the open window
    // time to follow before the done list is scrolled.
    f.store.setValue(f.station->prefs().key(QN7UploadPrefs::Key::listTab), "doneUploads");
    Shot::settle(1500);
    scrollToEnd(queueOf(w.get())->doneTab()->listView());
    Shot::saveImage(w->grab().toImage(), "window-done-40-end" + suffix);
    w->setProperty("vellCloseConfirmed", true);
}

// A single window stays open through both switches, so the pictures show widgets that were
// restyled live, not built under the new look.
void liveSwitch()
{
    Fixture f(6, 4);
    // Setting and applied palette start out the same, so that picking Dark first is a real change.
    f.store.setValue("prefAppearance", "light");
    Appearance::apply(Appearance::Mode::Light);
    std::unique_ptr<MainWindow> w(f.window());
    w->resize(MainWindow::idealWidth, 700);
    w->show();
    Shot::settle(1500);
    for (const QString &look : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
        pickLook(w.get(), look);
        const QString name = look.toLower();
        Shot::saveImage(w->grab().toImage(), "window-live-" + name + "-settings");
        // Back to the upload page for the second picture; the next round's pickLook() therefore
        // has to switch pages again.
        w->switchPages();
        Shot::settle(300);
        Shot::saveImage(w->grab().toImage(), "window-live-" + name + "-upload");
    }
    w->setProperty("vellCloseConfirmed", true);
}

// The whole window while a file has failed (paused after it) and while forUpload cannot be read:
// the status line, the tab, the list and its footer say the same.
void troubles(const QString &suffix)
{
    {
        Fixture f(2, 0);
        // GET requests still get the event, while all other methods get a 500, so the station
        // looks reachable but sending fails.
        f.server.setAnswerFunction([](const TestHttpServer::Request &r) {
            return r.method == "GET" ? TestHttpServer::Answer::xml(200, "<r><event>Summer Fair 2026</event></r>")
                                     : TestHttpServer::Answer::plain(500);
        });
        std::unique_ptr<MainWindow> w(f.window());
        w->resize(MainWindow::idealWidth, 560);
        w->show();
        f.station->setRunning(true);
        // Waits for both files to fail, at most 200 rounds of 50 ms, about 10 seconds. After that
        // the scene goes on and takes its picture anyway.
        for (int i = 0; i < 200 && f.station->counts().failed < 2; ++i)
            Shot::settle(50);
        f.station->setRunning(false);
        Shot::settle(800);
        Shot::saveImage(w->grab().toImage(), "window-forupload-failed" + suffix);
        w->setProperty("vellCloseConfirmed", true);
    }
    {
        Fixture f(0, 3);
        f.station->setRunning(true);
        // A file where the folder should be: it cannot be listed.
        QDir(f.dir.filePath("forUpload")).removeRecursively();
        QFile file(f.dir.filePath("forUpload"));
        if (file.open(QIODevice::WriteOnly))
            file.write("not a folder");
        file.close();
        // Has to follow the swap of folder for file, so that the station meets the unreadable path
        // before the window opens.
        f.station->refresh();
        std::unique_ptr<MainWindow> w(f.window());
        w->resize(MainWindow::idealWidth, 560);
        w->show();
        Shot::settle(2500);
        Shot::saveImage(w->grab().toImage(), "window-forupload-unreadable" + suffix);
        w->setProperty("vellCloseConfirmed", true);
    }
}

void about(const QString &suffix)
{
    // Shown with show(), not exec(), which would block until someone answered the box.
    std::unique_ptr<QMessageBox> box = AppShell::aboutBox(nullptr);
    box->show();
    Shot::settle(100);
    Shot::saveImage(box->grab().toImage(), "window-about" + suffix);
}

// The forUpload list's footer under a station in each health, one under the other.
void statusLines(const QString &suffix)
{
    // setUp runs once the window is open and has settled; waiting is the number of photos in
    // forUpload, zero for idle so that a running station has nothing to send.
    struct Case {
        QString name;
        std::function<void(Fixture &)> setUp;
        int waiting;
    };
    const QList<Case> cases{
        {"paused", [](Fixture &) {}, 3},
        {"idle", [](Fixture &f) { f.station->setRunning(true); }, 0},
        {"sending",
         [](Fixture &f) {
             // The account check has its answer; the uploads then wait for theirs.
             for (int i = 0; i < 60 && f.station->account()->state().kind() == QN7AccountCheck::State::Kind::checking;
                  ++i)
                 Shot::settle(50);
             // Holding starts before the station runs, so no upload can be answered first.
             f.server.setHoldAnswers(true);
             f.station->setRunning(true);
         },
         3},
        {"held",
         [](Fixture &f) {
             f.station->setRunning(true);
             f.station->hold("Unknown account / location: MORIK / 0042");
         },
         3},
        {"unreachable",
         [](Fixture &f) {
             // The order counts: the new address is stored, then applied, and only then checked
             // again, so that the check goes to the closed port.
             f.store.setValue("prefUploadSet_qn7_BaseURL",
                              QString("http://127.0.0.1:%1").arg(ProbeTestServer::closedPort()));
             f.station->applySettings();
             f.station->account()->recheck();
             f.station->setRunning(true);
         },
         3},
    };
    QList<QImage> rows;
    QStringList names;
    for (const Case &c : cases) {
        Fixture f(c.waiting, 0);
        std::unique_ptr<MainWindow> w(f.window());
        w->resize(MainWindow::idealWidth, 560);
        w->show();
        Shot::settle(800);
        c.setUp(f);
        // With the 800 ms above, a case takes at least 5.8 seconds, so the five take 29 and both
        // looks about a minute.
        Shot::settle(5000);
        rows << queueOf(w.get())->forUploadsList()->footer()->grab().toImage();
        names << c.name;
        // Lets go of the answers the sending case held back, before its station and server are
        // destroyed.
        f.server.setHoldAnswers(false);
        f.server.releaseHeld();
        w->setProperty("vellCloseConfirmed", true);
    }
    // Grabbed images measure in device pixels, the layout below in logical ones. At a ratio of 2,
    // a footer 80 pixels high counts as 40 and adds 52 to the height.
    const qreal dpr = rows.first().devicePixelRatio();
    const int labelWidth = 110;
    int height = 12;
    int width = 0;
    for (const QImage &r : rows) {
        height += int(r.height() / dpr) + 12;
        width = std::max(width, int(r.width() / dpr));
    }
    QImage sheet(QSize(labelWidth + width + 24, height) * dpr, QImage::Format_ARGB32_Premultiplied);
    // Set before painting starts, so the painter takes logical coordinates on the enlarged sheet.
    sheet.setDevicePixelRatio(dpr);
    const QPalette pal = QApplication::palette();
    sheet.fill(pal.color(QPalette::Window));
    QPainter p(&sheet);
    p.setPen(pal.color(QPalette::WindowText));
    int y = 12;
    // Repeats the sums that gave the height: two rows of 40 make a sheet of 116, with the second
    // row from 64 to 104 and 12 left below.
    for (int i = 0; i < rows.size(); ++i) {
        const int h = int(rows[i].height() / dpr);
        p.drawText(QRect(12, y, labelWidth - 12, h), Qt::AlignVCenter | Qt::AlignLeft, names[i]);
        p.drawImage(QPoint(labelWidth, y), rows[i]);
        y += h + 12;
    }
    p.end();
    Shot::saveImage(sheet, "window-statusline" + suffix);
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Shot::init(argc, argv);
    // Fixed before any window exists, so that numbers and dates do not follow the host's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Shot::lightAndDark([](const QString &suffix) {
        lists(suffix);
        about(suffix);
        statusLines(suffix);
        troubles(suffix);
    });
    // Kept out of lightAndDark() because it changes the look itself.
    liveSwitch();
    return 0;
}
