// The done list and the drop zone over a fixture station: photos and movie pairs in doneUpload
// with done records for two accounts, sent today and on earlier days; the done tab with its account menu
// open, selection mode while a removal runs, both confirmations, and the drop zone idle,
// importing and with a message; light and dark.
#include "PillTabs.h"
#include "QN7DoneIndex.h"
#include "QN7DoneSelection.h"
#include "QN7DoneTab.h"
#include "QN7DropZone.h"
#include "QN7PillMenu.h"
#include "QN7UploadAddFilesSection.h"
#include "QN7UploadPrefs.h"
#include "QN7UploadQueue.h"
#include "QN7UploadQueueSection.h"
#include "QN7UploadStation.h"
#include "QN7UploadStation_p.h"
#include "SettingsStore.h"
#include "FixturePhoto.h"
#include "Shot.h"
#include "TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Everything one round of pictures needs, in a temporary directory of its own. The settings, the
// done files and their records are all in place before the station is made, so its first reading
// finds the complete state.
struct Fixture {
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("settings.json")};
    std::shared_ptr<QN7DoneIndex> index;
    std::unique_ptr<QN7UploadStation> station;
    QString up = dir.filePath("forUpload");
    QString done = dir.filePath("doneUpload");
    // Starts with no permits, so every removal stops until removalRunning lets it through.
    QSemaphore removalGate;

    Fixture()
    {
        QDir().mkpath(up);
        QDir().mkpath(done);
        const QString prefix = "prefUploadSet_qn7_";
        store.setValue(prefix + "ForUploadFolder", up);
        store.setValue(prefix + "DoneFolder", done);
        store.setValue(prefix + "Account", "harbour");
        store.setValue(prefix + "LocationID", "PIER2");
        // The chosen tab is kept under a ui key, apart from the pref keys above, and is set so
        // that the section opens on the done list.
        store.setValue("uiUploadSet_qn7_ListTab", "doneUploads");
        index = std::make_shared<QN7DoneIndex>(QUrl::fromLocalFile(dir.filePath("DoneIndex-qn7.json")));
        const QDateTime now = QDateTime::currentDateTime();
        const QList<QColor> colours{QColor(40, 110, 180), QColor(220, 120, 60), QColor(60, 160, 110),
                                    QColor(170, 70, 140), QColor(230, 190, 60), QColor(90, 90, 200)};
        const QStringList names{"A1023_0001.jpg", "A1023_0002.jpg", "B2210_0001.jpg", "B2210_clip.mp4",
                                "C3301_0001.jpg", "C3301_0002.jpg", "D4410_ride.mp4", "E5520_0001.jpg"};
        for (int i = 0; i < names.size(); ++i) {
            const QString path = done + "/" + names.at(i);
            // The first five were sent 10 to 50 minutes ago. The others go back by days: index 5
            // is six days old and index 7 eight.
            const QDateTime when = i < 5 ? now.addSecs(-600 * (i + 1)) : now.addDays(-1 - i);
            if (names.at(i).endsWith(".mp4")) {
                // A movie and its picture share a name, with .jpg added to the movie's. The sizes
                // differ a little by index: 3,403,000 bytes for the first movie and 3,406,000 for
                // the second.
                TestFiles::write(path, QByteArray(3'400'000 + i * 1000, 'm'));
                writeFixturePhoto(path + ".jpg", colours.at(i % 6), Qt::black, i);
            } else {
                writeFixturePhoto(path, colours.at(i % 6), colours.at((i + 2) % 6), i);
            }
            // Indices 2 and 5 go to the second account, the other six to the first, so the account
            // menu has two accounts to offer.
            const bool harbour = i % 3 != 2;
            index->setRecord({"qn7", harbour ? "harbour" : "fairground", harbour ? "PIER2" : "GATE1", when.toUTC()},
                             names.at(i));
        }
        // Older photos of earlier days, enough for Upload Again to ask.
        for (int i = 0; i < 18; ++i) {
            // These files get no record, unlike the eight above. Together they make 26, which is
            // over the twenty at which Upload Again starts to ask.
            const QString name = QString("F66%1_0001.jpg").arg(i, 2, 10, QLatin1Char('0'));
            writeFixturePhoto(done + "/" + name, colours.at(i % 6), colours.at((i + 3) % 6), i + 9);
        }
        station = std::make_unique<QN7UploadStation>(QN7UploadPrefs::forSet("qn7", &store), "qn7", index, false,
                                                     QN7UploadStation::LogFunction{});
        // Replaces the removal step with one that waits at the gate and then does the real move.
        // It blocks the thread it runs on, so that cannot be the main thread, which is the one
        // that opens the gate.
        QN7UploadStationPrivate::get(station.get())->setRemoveDoneFile([this](const QString &path, QString *error) {
            removalGate.acquire();
            return QN7UploadStation::trashDoneFile(path, error);
        });
        // The wait keeps events running until the done list is loaded, for ten seconds at most, so
        // the sections made later start with their entries.
        station->refreshDone(true);
        (void)QTest::qWaitFor([&] { return station->done()->isLoaded(); }, 10000);
    }
};

// The caller owns the section and has to delete it before the fixture, whose station it shows.
QN7UploadQueueSection *pageSection(Fixture &f)
{
    QN7UploadQueueSection::Options o;
    o.showsAccount = true;
    o.accountSelection = QString();
    auto *section = new QN7UploadQueueSection(f.station.get(), o);
    section->resize(620, 420);
    return section;
}

// The section with the account menu open below its pill, drawn into one picture.
void accountMenuOpen(Fixture &f, const QString &suffix)
{
    std::unique_ptr<QN7UploadQueueSection> section(pageSection(f));
    section->show();
    Shot::settle(600);
    QImage image = section->grab().toImage();
    QMenu *menu = section->accountMenu()->menu();
    // The menu is never opened, so it is polished and sized by hand before it is grabbed.
    menu->ensurePolished();
    menu->adjustSize();
    const QImage popup = menu->grab().toImage();
    const QPoint at = section->accountMenu()->mapTo(section.get(), QPoint(0, section->accountMenu()->height() + 2));
    // Image sizes are in device pixels but the position is in widget units, so only the position
    // is multiplied. At ratio 2 a 620 by 420 section is 1240 by 840; a menu 300 high at y 50 needs
    // 400, so the canvas stays as it is. A longer menu makes it taller.
    QImage canvas(image.size().expandedTo(QSize(image.width(), at.y() * image.devicePixelRatio() + popup.height())),
                  image.format());
    // Set before the painter starts, so that the drawing positions below are in widget units.
    canvas.setDevicePixelRatio(image.devicePixelRatio());
    canvas.fill(section->palette().color(QPalette::Window));
    QPainter p(&canvas);
    p.drawImage(0, 0, image);
    // Moves the menu left when it would pass the right edge: in a section 620 wide, a menu of 200
    // starts at 416 at most, which leaves a margin of 4.
    const int x =
        qMin(at.x(), int(image.width() / image.devicePixelRatio()) - int(popup.width() / popup.devicePixelRatio()) - 4);
    p.drawImage(QPoint(x, at.y()), popup);
    p.end();
    Shot::saveImage(canvas, "page-done-account-menu" + suffix);
}

// Takes every other entry for the first two pictures and all of them for the last. Both questions
// are closed without an answer, because removalRunning still needs files in the list.
void selectionAndConfirmations(Fixture &f, const QString &suffix)
{
    std::unique_ptr<QN7UploadQueueSection> section(pageSection(f));
    section->show();
    Shot::settle(400);
    QN7DoneTab *tab = section->doneTab();
    section->selection()->setSelecting(true);
    QSet<QString> ids;
    const auto entries = tab->visibleEntries();
    for (int i = 0; i < entries.size(); i += 2)
        ids.insert(entries.at(i).id);
    section->selection()->setIds(ids);
    Shot::settle(300);
    Shot::save(section.get(), "page-done-selecting" + suffix);

    // The call returns while the question is still open, so it can be grabbed from here; no click
    // is needed.
    tab->askMoveToTrash(tab->selectedEntries());
    Shot::settle(100);
    Shot::save(tab->confirmation(), "page-confirm-trash" + suffix);
    tab->confirmation()->close();

    // Everything chosen: more than twenty entries, so Upload Again asks first.
    ids.clear();
    for (const DoneUploadEntry &e : entries)
        ids.insert(e.id);
    section->selection()->setIds(ids);
    tab->uploadAgainChosen();
    Shot::settle(100);
    // With a short list no question is asked and there is no box to picture.
    if (tab->confirmation()) {
        Shot::save(tab->confirmation(), "page-confirm-again" + suffix);
        tab->confirmation()->close();
    }
}

// Stops a removal of three files after the first, takes the picture and then lets it finish. It
// really removes files, so it comes after the pictures that need the full list.
void removalRunning(Fixture &f, const QString &suffix)
{
    std::unique_ptr<QN7UploadQueueSection> section(pageSection(f));
    section->show();
    Shot::settle(300);
    QN7DoneTab *tab = section->doneTab();
    section->selection()->setSelecting(true);
    // The loop below takes the first three entries without checking, so the list must hold at
    // least that many.
    const auto entries = tab->visibleEntries();
    QList<QUrl> urls;
    for (int i = 0; i < 3; ++i)
        urls << tab->doneFileURL(entries.at(i));
    f.station->moveToTrash(urls);
    // One permit lets the first file go while the next waits at the gate, so the progress stands
    // still at one of three for the picture.
    f.removalGate.release(1);
    (void)QTest::qWaitFor([&] { return f.station->removeProgress() && f.station->removeProgress()->first >= 1; }, 5000);
    Shot::settle(200);
    Shot::save(section.get(), "page-done-removing" + suffix);
    // With the permit above this makes three, one for each file. A missing permit would leave the
    // removal waiting, and the section is kept until the progress has cleared.
    f.removalGate.release(2);
    (void)QTest::qWaitFor([&] { return !f.station->removeProgress(); }, 10000);
}

void dropZones(Fixture &f, const QString &suffix)
{
    auto idle = std::make_unique<QN7UploadAddFilesSection>(f.station.get());
    idle->setMinimumWidth(460);
    Shot::save(idle.get(), "page-dropzone-idle" + suffix);
    // The highlight is set directly, with no drag, and taken back so that it does not show in the
    // importing picture.
    idle->dropZone()->setDropTargeted(true);
    Shot::save(idle.get(), "page-dropzone-targeted" + suffix);
    idle->dropZone()->setDropTargeted(false);

    // Importing: looked at while the first of many large files is in.
    const QString big = f.dir.filePath("drop" + suffix);
    QDir().mkpath(big);
    QList<QUrl> urls;
    for (int i = 0; i < 40; ++i) {
        urls << QUrl::fromLocalFile(big + QString("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        // Each file is 3 MiB, 120 MiB in all, so the import lasts long enough to be caught at
        // work.
        TestFiles::write(urls.last().toLocalFile(), QByteArray(3 << 20, 'x'));
    }
    bool shot = false;
    QObject::connect(f.station->queue(), &QN7UploadQueue::importProgressChanged, idle.get(), [&] {
        const auto &progress = f.station->queue()->importProgress();
        // The progress can be empty, so it is tested before it is read. Nothing is pictured before
        // three files are in, nor a second time.
        if (shot || !progress || progress->completed < 3)
            return;
        // Set before the import is cancelled, since cancelling may report progress again and come
        // back into this function.
        shot = true;
        // Grabbed as it stands: settling first would let the import, which copies ahead of
        // the main thread, finish before the picture is taken.
        Shot::saveImage(idle->grab().toImage(), "page-dropzone-importing" + suffix);
        f.station->cancelImport();
    });
    // Waits until the picture is taken and the import has ended, because the message is pictured
    // next.
    QN7DropZone::accept(urls, f.station.get());
    (void)QTest::qWaitFor([&] { return shot && !f.station->queue()->importProgress(); }, 30000);
    Shot::settle(200);
    Shot::save(idle.get(), "page-dropzone-message" + suffix);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Shot::init(argc, argv);
    // Set before any widget is made, so dates and numbers formatted with the default locale read
    // the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Shot::lightAndDark([](const QString &suffix) {
        // A new fixture for each appearance: the steps below remove done files and import others,
        // so the second round could not start from the same lists.
        Fixture f;
        accountMenuOpen(f, suffix);
        selectionAndConfirmations(f, suffix);
        removalRunning(f, suffix);
        dropZones(f, suffix);
    });
    return 0;
}
