// The main window over a fixture station: the upload page with waiting photos, the settings page
// (every section open, and one folded), the account check row in each state and the
// close-or-quit question, the upload form on its own, and the popovers of the toolbar's two lights, light and dark.
#include "CloseOrQuit.h"
#include "MainWindow.h"
#include "NetworkStatusLight.h"
#include "QN7UploadForm.h"
#include "QN7UploadStatusLight.h"
#include "UploadStatusIcon.h"
#include "UploadStatusLightView.h"
#include "MonitorRig.h"
#include "ProbeTestServer.h"
#include "QN7AccountCheck.h"
#include "QN7AccountCheckRow.h"
#include "QN7UploadStation.h"
#include "SettingsSection.h"
#include "SettingsSide.h"
#include "SettingsStore.h"
#include "Shot.h"
#include "TestHttpServer.h"
#include "FrontSide.h"
#include "FixturePhoto.h"

#include <QApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {
// The seed sets the hue: 47 degrees per step, wrapped at 360, with the second colour 90 degrees
// further on. Seed 1 gives hues 47 and 137; seed 14 gives 658 % 360 = 298 and 748 % 360 = 28. The
// fixture passes 1 to 6 and 11 to 14, so the waiting and the done photos never share a seed.
void writePhoto(const QString &path, int seed)
{
    writeFixturePhoto(path, QColor::fromHsv((seed * 47) % 360, 120, 220),
                      QColor::fromHsv((seed * 47 + 90) % 360, 160, 120), seed);
}

// The window with an open popover drawn where it stands (a popover is a window of its own, so
// grabbing the main window alone leaves it out).
QImage withPopover(QWidget *window, QWidget *popover)
{
    QImage shot = window->grab().toImage();
    // With no popover the plain window shot is returned, so callers may pass a null pointer when a
    // popover did not open.
    if (!popover)
        return shot;
    // Both geometries are taken as screen positions, so the difference is the popover's place
    // relative to the window. It goes negative when the popover reaches past the window's left or
    // top edge.
    const QPoint at = popover->geometry().topLeft() - window->geometry().topLeft();
    // The grabbed image counts device pixels while geometry counts logical ones, hence the
    // division. For a window of 800×600 and a popover of 300×200 at (-20, 30), the union starts at
    // (-20, 0) and is 820×600. Subtracting that corner below puts the window at (20, 0) and the
    // popover at (0, 30), with nothing cut off.
    const QRect area = QRect(QPoint(0, 0), shot.size() / shot.devicePixelRatio()).united(QRect(at, popover->size()));
    QImage canvas(area.size() * shot.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that the drawing below works in logical coordinates on a
    // canvas sized in device pixels.
    canvas.setDevicePixelRatio(shot.devicePixelRatio());
    // The union can hold corners that neither the window nor the popover covers; without the fill
    // they would show uninitialised memory.
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.drawImage(-area.topLeft(), shot);
    p.drawPixmap(at - area.topLeft(), popover->grab());
    return canvas;
}

// Member order matters here: the store's path comes from dir, and the station is built from the
// store. Destruction runs backwards, so the station goes first and the temporary folder last. A
// scene that makes a window declares it after its Fixture, so that the window goes before the
// station it points to.
struct Fixture {
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("settings.json")};
    TestHttpServer server;
    MonitorRig rig{MonitorRig::loopbackConfiguration(ProbeTestServer::closedPort())};
    std::unique_ptr<QN7UploadStation> station;
    explicit Fixture(const TestHttpServer::Answer &check =
                         TestHttpServer::Answer::xml(200, "<r><event>Summer Fair 2026</event></r>"))
    {
        // The server's answer, the settings and the photos are all in place before the station is
        // made from the stored preferences. A setting changed later needs applySettings(), as the
        // unreachable case below shows.
        server.setDefaultAnswer(check);
        store.setValue("prefUploadSet_qn7_ForUploadFolder", dir.filePath("forUpload"));
        store.setValue("prefUploadSet_qn7_DoneFolder", dir.filePath("doneUpload"));
        store.setValue("prefUploadSet_qn7_BaseURL", server.url().toString());
        // The number is padded to three digits, so i = 1 gives MORIK_001.jpg. The drag scene names
        // that file and the trash scene names ANNA_004.jpg, so changing the pattern or the counts
        // here affects both.
        for (int i = 1; i <= 6; ++i)
            writePhoto(dir.filePath(QString("forUpload/MORIK_%1.jpg").arg(i, 3, 10, QChar('0'))), i);
        for (int i = 1; i <= 4; ++i)
            writePhoto(dir.filePath(QString("doneUpload/ANNA_%1.jpg").arg(i, 3, 10, QChar('0'))), i + 10);
        station = std::make_unique<QN7UploadStation>(QN7UploadPrefs::forSet("qn7", &store), "qn7", true,
                                                     [](QN7UploadLogLevel, const QString &) {});
    }
    // The caller owns the returned window; shownWindow() puts it straight into a unique_ptr. The
    // lambda keeps a bare station pointer, which holds because the station lives as long as the
    // fixture.
    MainWindow *window()
    {
        QN7UploadStation *s = station.get();
        return new MainWindow(
            s, &rig.status, [s](QWidget *parent) { return new FrontSide(s, parent); }, &store);
    }
    // The window at its ideal size on a wired network, shown once the account check has answered.
    std::unique_ptr<MainWindow> shownWindow()
    {
        rig.start();
        rig.setNetwork(PrimaryNetworkKind::wiredEthernet);
        std::unique_ptr<MainWindow> w(window());
        w->resize(MainWindow::idealWidth, MainWindow::idealHeight);
        w->show();
        settle();
        return w;
    }
    void settle()
    {
        // Polls up to 60 times at 50 ms, about 3 s, and stops as soon as the check leaves the
        // checking state. A check that is still running after that is not an error: the shot is
        // simply taken as things stand.
        for (int i = 0; i < 60 && station->account()->state().kind() == QN7AccountCheck::State::Kind::checking; ++i)
            Shot::settle(50);
        Shot::settle(600);
    }
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Shot::init(argc, argv);
    Shot::lightAndDark([](const QString &suffix) {
        // A new fixture for every pass, so the section folded at the end of one appearance does
        // not carry over into the next.
        Fixture f;
        std::unique_ptr<MainWindow> w = f.shownWindow();
        Shot::saveImage(w->grab().toImage(), "app-upload-page" + suffix);
        {
            UploadStatusLightView *light = w->uploadStatusIcon()->light()->view();
            light->openPopover();
            Shot::settle(300);
            Shot::saveImage(withPopover(w.get(), light->popover()), "app-upload-status-popover" + suffix);
            // The pointer is asked for again and tested, since withPopover() also accepts a
            // popover that never opened.
            if (light->popover())
                light->popover()->close();
            w->networkLight()->openDetails();
            Shot::settle(600);
            Shot::saveImage(withPopover(w.get(), w->networkLight()->popover()), "app-network-popover" + suffix);
            if (w->networkLight()->popover())
                w->networkLight()->popover()->close();
            Shot::settle(100);
        }
        {
            // A drag of files over the page.
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(f.dir.filePath("forUpload/MORIK_001.jpg"))});
            // The event is sent straight to the page, so no real drag is needed. It holds only a
            // pointer to the mime data, which therefore has to outlive the send.
            QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w->uploadPage(), &enter);
            Shot::settle(100);
            Shot::saveImage(w->grab().toImage(), "app-upload-page-drag" + suffix);
            // Ends the drag, so that its look does not stay on the page for the narrow shot that
            // follows.
            QDragLeaveEvent leave;
            QApplication::sendEvent(w->uploadPage(), &leave);
        }
        w->resize(MainWindow::minimumWidth, MainWindow::idealHeight);
        Shot::settle(200);
        Shot::saveImage(w->grab().toImage(), "app-upload-page-narrow" + suffix);
        w->resize(MainWindow::idealWidth, MainWindow::idealHeight);
        Shot::settle(100);
        w->openSettings();
        Shot::settle(100);
        Shot::saveImage(w->grab().toImage(), "app-settings-page" + suffix);
        // The section is found by its settings key, not its title. If no key matches, nothing is
        // folded and the shot is still saved.
        for (SettingsSection *s : w->settingsSide()->findChildren<SettingsSection *>())
            if (s->key() == "settingsSectionExpanded.Uploads")
                s->setExpanded(false);
        Shot::settle(100);
        Shot::saveImage(w->grab().toImage(), "app-settings-folded" + suffix);
        w->setProperty("vellCloseConfirmed", true);

        // The upload form on its own, without the settings page's section frames.
        QScrollArea host;
        host.setWidgetResizable(true);
        host.setFrameShape(QFrame::NoFrame);
        auto *form = new QN7UploadForm(f.station.get());
        // The scroll area takes ownership of the form here. Being declared after the fixture, it
        // is destroyed first, while the station behind the form still exists.
        host.setWidget(form);
        host.resize(600, 1000);
        host.show();
        Shot::settle(200);
        Shot::saveImage(host.grab().toImage(), "app-upload-form" + suffix);
    });
    Shot::lightAndDark([](const QString &suffix) {
        // What the station says of an action (here a Move to Trash), under the import row.
        Fixture f;
        std::unique_ptr<MainWindow> w = f.shownWindow();
        f.station->moveToTrash({QUrl::fromLocalFile(f.dir.filePath("doneUpload/ANNA_004.jpg"))});
        // The message does not have to be there when moveToTrash() returns, so this waits for it,
        // at most 200 × 50 ms = 10 s.
        for (int i = 0; i < 200 && !f.station->importMessage(); ++i)
            Shot::settle(50);
        Shot::settle(300);
        Shot::saveImage(w->grab().toImage(), "app-upload-page-message" + suffix);
        w->setProperty("vellCloseConfirmed", true);
    });
    Shot::lightAndDark([](const QString &suffix) {
        // The account check row in each state.
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&sheet);
        // Held by pointer so that the fixtures stay put when the vector grows: their stations are
        // built with the address of their own store.
        std::vector<std::unique_ptr<Fixture>> fixtures;
        fixtures.push_back(std::make_unique<Fixture>());
        fixtures.push_back(std::make_unique<Fixture>(TestHttpServer::Answer::xml(200, "<r></r>")));
        fixtures.push_back(std::make_unique<Fixture>(TestHttpServer::Answer::plain(403, "no")));
        for (auto &f : fixtures)
            column->addWidget(new QN7AccountCheckRow(f->station->account()));
        Fixture unreachable;
        unreachable.store.setValue("prefUploadSet_qn7_BaseURL",
                                   QString("http://127.0.0.1:%1").arg(ProbeTestServer::closedPort()));
        // The fixture was built with its own server's address, so the new one must first be
        // applied and then checked again. In the other order the check could still use the old
        // address.
        unreachable.station->applySettings();
        unreachable.station->account()->recheck();
        column->addWidget(new QN7AccountCheckRow(unreachable.station->account()));
        Fixture checking;
        // The held answer keeps this check in its checking state. That is why this fixture is
        // missing from the settle() calls below, where it would use up the whole 3 s.
        checking.server.setHoldAnswers(true);
        column->addWidget(new QN7AccountCheckRow(checking.station->account()));
        sheet.resize(420, 180);
        sheet.show();
        for (auto &f : fixtures)
            f->settle();
        unreachable.settle();
        Shot::settle(2500);
        Shot::saveImage(sheet.grab().toImage(), "app-account-check-row" + suffix);
        // Released only after the shot is saved, so that the waiting request gets its answer
        // before the fixture is torn down.
        checking.server.setHoldAnswers(false);
        checking.server.releaseHeld();
    });
    Shot::lightAndDark([](const QString &suffix) {
        QMessageBox box;
        box.setWindowTitle("VellHttpUploader");
        box.setIcon(QMessageBox::Question);
        box.setText(CloseOrQuit::message());
        box.setInformativeText(CloseOrQuit::informativeText(3, 1, true));
        QPushButton *close = box.addButton("Close Window", QMessageBox::AcceptRole);
        box.addButton("Quit", QMessageBox::DestructiveRole);
        box.addButton("Quit and Relaunch", QMessageBox::ActionRole);
        box.addButton("Cancel", QMessageBox::RejectRole);
        box.setDefaultButton(close);
        // Shown with show() and not exec(), which would block here until someone pressed a button.
        box.show();
        Shot::settle(100);
        Shot::saveImage(box.grab().toImage(), "app-close-or-quit" + suffix);
    });
    return 0;
}
