// The main window as the shell builds it, and the tray's menu and tooltip, over a real station:
// every place that counts the files of forUpload counts them alike (a failed file as failed), a
// folder that cannot be read reads so everywhere, and what one frame shows agrees while files
// come and go.

#include "FrontSide.h"
#include "MainWindow.h"
#include "MenuCountSnapshot.h"
#include "MonitorRig.h"
#include "PillTabs.h"
#include "ProbeTestServer.h"
#include "QN7ForUploadsList.h"
#include "QN7ForUploadsModel.h"
#include "QN7ForUploadsStatus.h"
#include "QN7UploadQueue.h"
#include "QN7UploadQueueSection.h"
#include "QN7UploadStation.h"
#include "QN7UploadStatusLight.h"
#include "ReduceMotion.h"
#include "StatusLine.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "TestPrerequisite.h"
#include "TestStation.h"
#include "TrayIcon.h"
#include "TrayMenu.h"
#include "UploadStatusIcon.h"
#include "UploadStatusLight.h"
#include "UploadStatusLightController.h"
#include "UploaderModel.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Answer = TestHttpServer::Answer;

const QByteArray photo("\xff\xd8\xff\xe0 photo");

// A small real photo, so that the rows' thumbnails are made without complaint.
QByteArray realPhoto()
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// The window and the tray's pieces, all over one station sending to a local test server.
struct Page : TestStation {
    MonitorRig rig{MonitorRig::loopbackConfiguration(ProbeTestServer::closedPort())};
    std::unique_ptr<MainWindow> window;
    // The tray as the shell makes it: its counts taken from the station's publications.
    MenuCountSnapshot snapshot{[this] { return UploaderModel::folderCounts(station->counts()); }};
    std::unique_ptr<TrayMenu> menu;
    std::unique_ptr<TrayIcon> tray;

    explicit Page(const QVariantMap &settings) : TestStation(settings)
    {
        QObject::connect(station.get(), &QN7UploadStation::countsChanged, &snapshot, &MenuCountSnapshot::refreshSoon);
        QN7UploadStation *s = station.get();
        window = std::make_unique<MainWindow>(
            s, &rig.status, [s](QWidget *parent) { return new FrontSide(s, parent); }, &store);
        window->resize(680, 600);
        window->show();
        menu = std::make_unique<TrayMenu>(s, &snapshot, [] {});
        tray = std::make_unique<TrayIcon>(s, nullptr, nullptr, &snapshot, [] {});
    }
    FrontSide *front() const { return qobject_cast<FrontSide *>(window->uploadPage()); }
    QN7UploadQueueSection *section() const { return front()->queueSection(); }
    QString statusLine() const { return front()->statusLine()->text(); }
    QString footer() const
    {
        const auto *line = section()->forUploadsList()->footer()->findChild<QN7ForUploadsStatus *>();
        return line ? line->shown().text : QString();
    }
    QString tab() const { return section()->tabs()->tabs().at(0).title; }
    QString doneTab() const { return section()->tabs()->tabs().at(1).title; }
    // The list's "Waiting · N" header as the list draws it; empty while the list has none.
    QString waitingHeader() const
    {
        const QN7ForUploadsModel *model = section()->forUploadsList()->model();
        const int waitingHeaderKind = int(QN7ForUploadsModel::Entry::Kind::waitingHeader);
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r);
            if (index.data(QN7ForUploadsModel::EntryKindRole).toInt() == waitingHeaderKind)
                return index.data(QN7ForUploadsModel::HeaderTextRole).toString();
        }
        return {};
    }
    // The footer's count of photos, movies and files; empty while it is hidden.
    QString summary() const
    {
        const QLabel *label = section()->forUploadsList()->summaryLabel();
        return label->isVisibleTo(window.get()) ? label->text() : QString();
    }
    const UploadStatusLight::Inputs &light() const
    {
        return window->uploadStatusIcon()->light()->controller()->inputs();
    }
    // The text shown in place of the list when it has no rows; empty while rows show.
    QString emptyList() const
    {
        for (const QLabel *label : section()->forUploadsList()->findChildren<QLabel *>())
            if (label->isVisible() && label->text().endsWith(u'.') && label->text().contains("forUpload"))
                return label->text();
        return {};
    }
    QString place(const QString &name) const
    {
        if (name == "status line")
            return statusLine();
        if (name == "footer")
            return footer();
        if (name == "tab")
            return tab();
        if (name == "light")
            return UploadStatusLight::countsLine(light());
        if (name == "tray menu")
            return menu->countAction()->text();
        if (name == "tray tooltip")
            return tray->toolTip();
        return QStringLiteral("no such place: ") + name;
    }
};

// The files a text counts: "Sending n", "n waiting" and "n failed" summed ("All sent" is none);
// -1 when it names none of them.
int filesIn(const QString &text)
{
    static const QRegularExpression count(QStringLiteral("Sending ([0-9,.\\s]+)|([0-9][0-9,.\\s]*) (waiting|failed)"));
    int sum = -1;
    for (auto it = count.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString digits =
            (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).remove(QRegularExpression("\\D"));
        sum = std::max(sum, 0) + digits.toInt();
    }
    return text.startsWith(QStringLiteral("All sent")) || text == QStringLiteral("Paused") ? 0 : sum;
}
// The number of a tab's title, "forUploads (12)"; -1 without one.
int tabFiles(const QString &title)
{
    static const QRegularExpression number(QStringLiteral("\\(([0-9,.\\s]+)\\)"));
    const QRegularExpressionMatch m = number.match(title);
    return m.hasMatch() ? m.captured(1).remove(QRegularExpression("\\D")).toInt() : -1;
}
// "12 done today" in a text; -1 without it.
int doneTodayIn(const QString &text)
{
    static const QRegularExpression done(QStringLiteral("([0-9][0-9,.\\s]*) done today"));
    const QRegularExpressionMatch m = done.match(text);
    return m.hasMatch() ? m.captured(1).remove(QRegularExpression("\\D")).toInt() : -1;
}
// The footer's "3 photos · 1 movie · 5 files" as {photos, movies, files}; empty when it is not
// that.
QList<int> kindsIn(const QString &text)
{
    static const QRegularExpression kinds(
        QStringLiteral("^([0-9][0-9,.\\s]*) photos? · ([0-9][0-9,.\\s]*) movies? · ([0-9][0-9,.\\s]*) files?$"));
    const QRegularExpressionMatch m = kinds.match(text);
    if (!m.hasMatch())
        return {};
    QList<int> n;
    for (int i = 1; i <= 3; ++i)
        n << m.captured(i).remove(QRegularExpression("\\D")).toInt();
    return n;
}
// "Sending 4" in a status line; 0 without it.
int sendingIn(const QString &text)
{
    static const QRegularExpression sending(QStringLiteral("^Sending ([0-9][0-9,.\\s]*)"));
    const QRegularExpressionMatch m = sending.match(text);
    return m.hasMatch() ? m.captured(1).remove(QRegularExpression("\\D")).toInt() : 0;
}
// "Waiting · 12"; -1 when it is not that.
int waitingHeaderCount(const QString &text)
{
    static const QRegularExpression waiting(QStringLiteral("^Waiting · ([0-9][0-9,.\\s]*)$"));
    const QRegularExpressionMatch m = waiting.match(text);
    return m.hasMatch() ? m.captured(1).remove(QRegularExpression("\\D")).toInt() : -1;
}
int failedIn(const QString &text)
{
    static const QRegularExpression failed(QStringLiteral("([0-9][0-9,.\\s]*) failed"));
    const QRegularExpressionMatch m = failed.match(text);
    return m.hasMatch() ? m.captured(1).remove(QRegularExpression("\\D")).toInt() : 0;
}
// Whether this process reads a folder of mode 000.
bool readsModeZero()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.filePath(QStringLiteral("closed")));
    if (!dir.isValid() || ::mkdir(folder.constData(), 0) != 0)
        return true;
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    ::chmod(folder.constData(), 0700);
    return fd >= 0;
}

// Runs the current row in a child test process that has given up the two capabilities that
// bypass modes (setpriv); its output is this test's, its failure fails the row.
void runWithoutModeBypass()
{
    const QString marker = QStringLiteral("VELL_TEST_WITHOUT_MODE_BYPASS");
    if (qEnvironmentVariableIsSet(qPrintable(marker)))
        VELL_CANNOT_RUN("this process reads a folder of mode 000 even without the capabilities that bypass modes");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        VELL_CANNOT_RUN("this process reads a folder of mode 000, and setpriv, which would give that up, is missing");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(marker, QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    const QString row =
        QString::fromLatin1(QTest::currentTestFunction()) + u':' + QString::fromUtf8(QTest::currentDataTag());
    child.start(setpriv,
                {QStringLiteral("--inh-caps=-all"), QStringLiteral("--bounding-set=-dac_override,-dac_read_search"),
                 QStringLiteral("--"), QCoreApplication::applicationFilePath(), row});
    QVERIFY2(child.waitForStarted(10000), qPrintable(setpriv + ": " + child.errorString()));
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(10000);
        QFAIL(qPrintable(row + ", run without the right to bypass modes, did not end within 120 s"));
    }
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(row + ", run without the right to bypass modes, failed: its output is above"));
}
} // namespace

class TestPageCounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ReduceMotion::setEnabled(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void failedFileCountedAlike_data();
    void failedFileCountedAlike();
    void unreadableFolderReadsUnreadable_data();
    void unreadableFolderReadsUnreadable();
    void oneFrameShowsOneCount();
};

void TestPageCounts::failedFileCountedAlike_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("expected");
    const QString light = QStringLiteral("0 waiting · 0 uploading · 1 failed");
    const QString tray = QStringLiteral("0 waiting · 1 failed in forUpload");
    const QString held = QStringLiteral("Held — account / location not recognised");
    const QList<std::pair<QString, QMap<QString, QString>>> table{
        {"failing",
         {{"status line", "Can't reach server — retrying · 0 waiting · 1 failed · 0 done today"},
          {"footer", "Can't reach server — retrying · 1 failed"},
          {"tab", "forUploads (1)"},
          {"light", light},
          {"tray menu", tray},
          {"tray tooltip", "VellHttpUploader · " + tray}}},
        {"paused",
         {{"status line", "Paused — files wait in forUpload · 0 waiting · 1 failed · 0 done today"},
          {"footer", "Paused — 0 waiting · 1 failed. Tick Uploading to send."},
          {"tab", "forUploads (1)"},
          {"light", light},
          {"tray menu", tray},
          {"tray tooltip", "VellHttpUploader, paused · " + tray}}},
        {"held",
         {{"status line", held + " · 0 waiting · 1 failed · 0 done today"},
          {"footer", held + " · 0 waiting · 1 failed"},
          {"tab", "forUploads (1)"},
          {"light", light},
          {"tray menu", tray},
          {"tray tooltip", "VellHttpUploader · " + tray}}},
    };
    for (const auto &[state, places] : table)
        for (auto it = places.begin(); it != places.end(); ++it)
            QTest::newRow(qPrintable(state + ", " + it.key())) << state << it.key() << it.value();
}

void TestPageCounts::failedFileCountedAlike()
{
    QFETCH(QString, state);
    QFETCH(QString, place);
    QFETCH(QString, expected);
    TestHttpServer server;
    QVERIFY(server.isListening());
    // Every upload fails, and is retried only long after the test is over.
    server.setDefaultAnswer(Answer::plain(500));
    Page page({{"BaseURL", server.url().toString()}, {"IsRunning", true}});
    TestFiles::write(page.dir.filePath("up/a_001.jpg"), photo);
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
    page.station->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(page.station->counts().failed, 1, 20000);
    if (state == "paused")
        page.station->setRunning(false);
    else if (state == "held")
        page.station->hold(QStringLiteral("account / location not recognised (refused)"));
    QTRY_COMPARE_WITH_TIMEOUT(page.place(place), expected, 10000);
}

void TestPageCounts::unreadableFolderReadsUnreadable_data()
{
    QTest::addColumn<bool>("modeZero");
    QTest::addColumn<bool>("running");
    QTest::newRow("a file in its place, running") << false << true;
    QTest::newRow("a file in its place, paused") << false << false;
    QTest::newRow("mode 000, running") << true << true;
}

void TestPageCounts::unreadableFolderReadsUnreadable()
{
    QFETCH(bool, modeZero);
    QFETCH(bool, running);
    // Mode 000 keeps nobody out who may read everything (root, inside its own user namespace
    // too): the row then runs again in a test process of its own without that right.
    if (modeZero && readsModeZero()) {
        runWithoutModeBypass();
        return;
    }
    Page page({{"IsRunning", running}});
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
    const QString up = page.dir.filePath("up");
    QTRY_VERIFY_WITH_TIMEOUT(page.statusLine().endsWith(" · 0 done today"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(page.tab(), QStringLiteral("forUploads (0)"), 10000);
    QCOMPARE(page.emptyList(), QStringLiteral("Nothing in forUpload."));

    if (modeZero) {
        QVERIFY(::chmod(QFile::encodeName(up).constData(), 0) == 0);
    } else {
        QVERIFY(QDir(up).removeRecursively());
        TestFiles::write(up, "not a folder");
    }
    page.station->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(page.station->counts().folderUnreadable, 20000);
    // No "Idle", no "Paused — files wait", no count of files anywhere: they are unknown.
    const QString unknown = QStringLiteral("Can't read forUpload — waiting unknown");
    QTRY_COMPARE_WITH_TIMEOUT(page.statusLine(), unknown + " · 0 done today", 10000);
    QCOMPARE(page.footer(), unknown);
    QCOMPARE(page.emptyList(), QStringLiteral("Can't read forUpload."));
    QCOMPARE(page.tab(), QStringLiteral("forUploads"));
    QVERIFY(page.light().status.sourceFolderProblem.has_value());
    QTRY_COMPARE_WITH_TIMEOUT(page.menu->countAction()->text(), QStringLiteral("Can't read forUpload"), 5000);
    QVERIFY2(page.tray->toolTip().endsWith(QStringLiteral(" · Can't read forUpload")),
             qPrintable(page.tray->toolTip()));
    // The icon says it too, running or paused: not the idle "all sent" cloud.
    QCOMPARE(page.tray->currentImage().kind, TrayIcon::Kind::unreadable);
    for (const QString &text : {page.statusLine(), page.footer(), page.tab(), page.menu->countAction()->text()})
        QVERIFY2(!text.contains(QRegularExpression("[0-9]+ (waiting|failed)")), qPrintable(text));

    // Readable again: the counts come back.
    if (modeZero) {
        QVERIFY(::chmod(QFile::encodeName(up).constData(), 0755) == 0);
    } else {
        QVERIFY(QFile::remove(up));
        QVERIFY(QDir().mkpath(up));
    }
    TestFiles::write(up + "/a_001.jpg", photo);
    page.station->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(page.tab(), QStringLiteral("forUploads (1)"), 20000);
    QVERIFY2(!page.statusLine().startsWith("Can't read"), qPrintable(page.statusLine()));
    QVERIFY2(!page.footer().startsWith("Can't read forUpload"), qPrintable(page.footer()));
    // The list shows its row at its next frame.
    QTRY_COMPARE_WITH_TIMEOUT(page.emptyList(), QString(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(page.tray->currentImage().kind != TrayIcon::Kind::unreadable, 5000);
}

// Batches of photos arrive while others are sent: at every frame the window paints, the status
// line, the tab, the footer and the upload light show the same files, and the tray follows the
// same publications.
void TestPageCounts::oneFrameShowsOneCount()
{
    TestHttpServer server;
    QVERIFY(server.isListening());
    server.setAnswerFunction([](const TestHttpServer::Request &) {
        return Answer::xml(200, "<response><status>OK</status></response>").after(15);
    });
    Page page({{"BaseURL", server.url().toString()}, {"IsRunning", false}});
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));

    struct Frame {
        QString status, footer, tab, summary, doneTab, header;
        int lightBadge = 0, lightFailed = 0;
    };
    QList<Frame> frames;
    QStringList disagreements;
    // Photos written into forUpload so far: what waits and what went today never add up to more.
    int written = 0;
    const auto look = [&] {
        Frame f{page.statusLine(),
                page.footer(),
                page.tab(),
                page.summary(),
                page.doneTab(),
                page.waitingHeader(),
                UploadStatusLight::badge(page.light()),
                page.light().status.failedCount};
        const int tab = tabFiles(f.tab);
        const int status = filesIn(f.status);
        const int footer = filesIn(f.footer);
        const int light = f.lightBadge + f.lightFailed;
        // Photos only: every file is a photo, and the summary shows while there are any.
        const QList<int> kinds = kindsIn(f.summary);
        const bool summaryAgrees = tab == 0 ? f.summary.isEmpty() : kinds == QList<int>{tab, 0, tab};
        const int doneToday = doneTodayIn(f.status);
        // Every file was sent today: the done tab counts what the status line counts done today
        // (neither has a number before the done folder is read).
        const bool doneAgrees = tabFiles(f.doneTab) == doneToday;
        // The waiting header counts the files the status line has not named as being sent.
        const bool headerAgrees = f.header.isEmpty() || waitingHeaderCount(f.header) == tab - sendingIn(f.status);
        if (status != tab || footer != tab || light != tab || failedIn(f.status) != f.lightFailed || !summaryAgrees ||
            std::max(doneToday, 0) + tab > written || !doneAgrees || !headerAgrees)
            disagreements << QStringLiteral(
                                 "tab \"%1\", status \"%2\", footer \"%3\", summary \"%4\", done tab \"%5\", "
                                 "header \"%6\", light %7 + %8 failed, %9 written")
                                 .arg(f.tab, f.status, f.footer, f.summary, f.doneTab, f.header)
                                 .arg(f.lightBadge)
                                 .arg(f.lightFailed)
                                 .arg(written);
        frames << f;
    };
    // Just before the window paints a frame: what it paints then.
    struct FrameWatch : QObject {
        std::function<void()> onFrame;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::UpdateRequest)
                onFrame();
            return false;
        }
    } watch;
    watch.onFrame = look;
    page.window->installEventFilter(&watch);

    const QString up = page.dir.filePath("up");
    const QByteArray jpeg = realPhoto();
    for (int i = 0; i < 40; ++i, ++written)
        TestFiles::write(up + QStringLiteral("/w_%1.jpg").arg(i, 3, 10, QChar('0')), jpeg);
    page.station->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(page.tab(), QStringLiteral("forUploads (40)"), 20000);
    page.station->setRunning(true);
    // Right after Start no place still says "Paused".
    QVERIFY2(!page.footer().startsWith("Paused"), qPrintable(page.footer()));
    QVERIFY2(!page.statusLine().startsWith("Paused"), qPrintable(page.statusLine()));
    for (int batch = 0; batch < 5; ++batch) {
        for (int i = 0; i < 20; ++i, ++written)
            TestFiles::write(up + QStringLiteral("/b%1_%2.jpg").arg(batch).arg(i, 3, 10, QChar('0')), jpeg);
        page.station->refresh();
        QTest::qWait(120);
    }
    QTRY_COMPARE_WITH_TIMEOUT(page.tab(), QStringLiteral("forUploads (0)"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(page.menu->countAction()->text(), QStringLiteral("0 waiting in forUpload"), 5000);
    // Every photo went today, each counted once.
    QTRY_COMPARE_WITH_TIMEOUT(doneTodayIn(page.statusLine()), written, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(tabFiles(page.doneTab()), written, 10000);
    QVERIFY2(frames.size() >= 10, qPrintable(QString::number(frames.size())));
    // The header was there to compare while photos were sent.
    const auto withHeader =
        std::count_if(frames.cbegin(), frames.cend(), [](const Frame &f) { return waitingHeaderCount(f.header) > 0; });
    QVERIFY2(withHeader >= 3, qPrintable(QString::number(withHeader)));
    QVERIFY2(disagreements.isEmpty(),
             qPrintable(QString::number(disagreements.size()) + " of " + QString::number(frames.size()) +
                        " frames disagree, first: " + disagreements.value(0)));
}

QTEST_MAIN(TestPageCounts)
#include "tst_PageCounts.moc"
