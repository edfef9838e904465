/*
 * Drives a LogViewerView through its named child widgets, mostly over a real RotatingFileLogSink
 * in a temporary folder. A typical test calls installSink for a fresh folder and sink, shows a
 * view, lets waitSettled see the first read through, then clicks or types and checks labels, lines
 * and files. Reading, refiltering and deleting finish later on the event loop, so tests note a
 * counter such as appliedReads before acting and wait for it to move. The folder and the sink are
 * shared by the tests, so installSink has to come before the view. The text view and palette tests
 * need no sink.
 */
#include "LogViewerView.h"

#include "Appearance.h"
#include "LevelChip.h"
#include "Log.h"
#include "LogFileRename.h"
#include "LogTextView.h"
#include "RotatingFileLogSink.h"
#include "TestFileManager.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace {

// The current file is this name with .log added. The deletion test shows that a numbered file such
// as base-1.log belongs to the sink too, while base-old.log does not.
const QString base = QStringLiteral("VellHttpUploader");

QByteArray line(int i, char tag = 'I')
{
    return "2025-03-04 09:05:07.042 [" + QByteArray(1, tag) + "] [app] line " + QByteArray::number(i) + '\n';
}

// Set on the thread that renames and read by the test; renameReleased goes the other way. They are
// atomic for that reason, and global because a plain function pointer cannot capture state.
std::atomic<bool> renameEntered{false};
std::atomic<bool> renameReleased{false};

// Has the signature of ::rename so that it can be stored in the rename hook. It reports that it
// was entered, blocks its thread until released, then does the real rename and returns that
// result.
int stallingRename(const char *from, const char *to)
{
    renameEntered = true;
    while (!renameReleased.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ::rename(from, to);
}

} // namespace

class tst_LogViewerView : public QObject {
    Q_OBJECT

    QString m_folder;
    // The log holds this sink as well, so letting go of it takes both setSinks({}) and reset().
    std::shared_ptr<RotatingFileLogSink> m_sink;

    // A sink over a fresh log folder whose current file starts with the given bytes.
    void installSink(const QByteArray &content, qint64 maxFileSize = 5'000'000)
    {
        // Both references to the previous sink are given up before its folder is removed, so that
        // it does not go on writing there.
        Log::shared().setSinks({});
        m_sink.reset();
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
        // The content is written before the sink is made, so the sink starts on a file that
        // already holds these lines.
        QFile f(QDir(m_folder).filePath(base + QStringLiteral(".log")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        m_sink = std::make_shared<RotatingFileLogSink>(m_folder, base, maxFileSize, 5);
        Log::shared().setSinks({m_sink});
    }

    // Finds a descendant at any depth by type and object name, and gives null if there is none.
    // The names are therefore part of what the view must keep.
    template <typename T> static T *child(QWidget *view, const char *name)
    {
        return view->findChild<T *>(QString::fromLatin1(name));
    }

    static void waitSettled(LogViewerView &view)
    {
        // Not loading is not enough on its own, as that may also be true before the first read has
        // begun; a read must have been applied as well.
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading() && view.appliedReads() > 0, 20000);
        QTest::qWait(50);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The expected labels hold grouped numbers such as 5,000, which would be written
        // differently under another default locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The process id in the path keeps test runs at the same time out of each other's folders.
        m_folder = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                       .filePath(QStringLiteral("logviewer-test-%1/Logs").arg(QCoreApplication::applicationPid()));
    }
    void cleanupTestCase()
    {
        Log::shared().setSinks({});
        m_sink.reset();
        QDir(m_folder).removeRecursively();
    }

    void tailNoticeAndCounts()
    {
        QByteArray content;
        // 6,000 lines make about 263 kB, well under the 5,000,000 bytes at which installSink lets
        // the file rotate, so they all stay in one file.
        for (int i = 0; i < 6000; ++i)
            content += line(i);
        installSink(content);
        LogViewerView view;
        view.resize(700, 500);
        view.show();
        waitSettled(view);
        QTRY_COMPARE(view.filteredLines().size(), qsizetype(5000));
        QVERIFY(child<QWidget>(&view, "tailLabel")->isVisible());
        QCOMPARE(child<QLabel>(&view, "tailLabel")->text(), QStringLiteral("Showing the newest 5,000 of 6,000 lines."));
        QCOMPARE(child<QLabel>(&view, "countLabel")->text(), QStringLiteral("5,000 of 6,000 lines · newest"));

        // Taken before the click, so that the wait below cannot be met by the read that has
        // already been applied.
        const int reads = view.appliedReads();
        QTest::mouseClick(child<QPushButton>(&view, "loadWholeButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(view.appliedReads() > reads && !view.isLoading(), 20000);
        QTRY_COMPARE(child<QLabel>(&view, "countLabel")->text(), QStringLiteral("6,000 of 6,000"));
        QVERIFY(!child<QWidget>(&view, "tailLabel")->isVisible());
    }

    void allChipsOffEmptyTheTextButNotIntoTheEmptyState()
    {
        installSink(line(1, 'E') + line(2, 'I') + line(3, 'D') + "plain words\n");
        LogViewerView view;
        view.show();
        waitSettled(view);
        QTRY_COMPARE(view.filteredLines().size(), qsizetype(4));
        // Each chip starts switched on, so one click turns it off. The plain line has no chip of
        // its own and goes with info, which is why all four lines disappear.
        for (const char *chip : {"errorsChip", "infoChip", "debugChip"})
            QTest::mouseClick(child<LevelChip>(&view, chip), Qt::LeftButton);
        QTRY_VERIFY(view.filteredLines().isEmpty());
        QVERIFY(child<QLabel>(&view, "countLabel")->text().startsWith(u'0'));
        QCOMPARE(child<QStackedWidget>(&view, "")->currentWidget(),
                 static_cast<QWidget *>(child<LogTextView>(&view, "logText")));
        // With no line left there is nothing to copy.
        QVERIFY(!child<QToolButton>(&view, "copyButton")->isEnabled());

        QTest::mouseClick(child<LevelChip>(&view, "infoChip"), Qt::LeftButton);
        QTRY_COMPARE(view.filteredLines().size(), qsizetype(2)); // info and plain
    }

    void copyPutsTheFilteredLinesJoined()
    {
        installSink(line(1) + line(2) + line(3));
        LogViewerView view;
        view.show();
        waitSettled(view);
        QTRY_COMPARE(view.filteredLines().size(), qsizetype(3));
        QTest::mouseClick(child<QToolButton>(&view, "copyButton"), Qt::LeftButton);
        const QString copied = QGuiApplication::clipboard()->text();
        // Three lines are joined by two line feeds with none at the end, hence the chopped(1) on
        // the expected text.
        QCOMPARE(copied.count(u'\n'), 2);
        QCOMPARE(copied, QString::fromUtf8(line(1) + line(2) + line(3)).chopped(1));
    }

    void quickKeystrokesRefilterOnce()
    {
        installSink(line(1) + line(22) + line(333));
        LogViewerView view;
        view.show();
        waitSettled(view);
        QTest::qWait(400); // the pause started at showing has run out
        const int before = view.refilterCount();
        // Five keystrokes change the text five times but must cause one refilter. All three lines
        // contain "line ", so none is lost, whatever the case.
        QTest::keyClicks(child<QLineEdit>(&view, "searchField"), QStringLiteral("LINE "));
        // Waits for the one refilter, however busy the machine, then for any second one.
        QTRY_COMPARE(view.refilterCount(), before + 1);
        QTest::qWait(600);
        QCOMPARE(view.refilterCount(), before + 1);
        QTRY_COMPARE(view.filteredLines().size(), qsizetype(3));

        QTest::keyClicks(child<QLineEdit>(&view, "searchField"), QStringLiteral("33"));
        QTRY_COMPARE(view.filteredLines().size(), qsizetype(1));
        // Read once the previous refilter has shown its result, so that the clear button's
        // refilter is the only one counted.
        const int beforeClear = view.refilterCount();
        QTest::mouseClick(child<QToolButton>(&view, "clearSearchButton"), Qt::LeftButton);
        QTRY_COMPARE(view.filteredLines().size(), qsizetype(3));
        QCOMPARE(view.refilterCount(), beforeClear + 1);
    }

    void ofTwoQuickReloadsOnlyTheSecondApplies()
    {
        installSink(line(1));
        LogViewerView view;
        view.show();
        waitSettled(view);
        const int applied = view.appliedReads(), dropped = view.droppedReads();
        // Both presses land before either read returns (a click would spin the event loop).
        child<QToolButton>(&view, "reloadButton")->click();
        child<QToolButton>(&view, "reloadButton")->click();
        QVERIFY(view.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 20000);
        // Gives a late first read time to arrive, so that one applied by mistake would show up in
        // the counts.
        QTest::qWait(100);
        QCOMPARE(view.appliedReads(), applied + 1);
        // Two reads were started: the newer one is applied and the older one is counted as
        // dropped, so each counter moves by exactly one.
        QCOMPARE(view.droppedReads(), dropped + 1);
    }

    void shareShowsTheLogFilesInTheFileManager()
    {
        installSink(line(1));
        // Made before the button is pressed, so that it is there to receive the call.
        TestFileManager fm;
        QVERIFY(fm.isRegistered());
        LogViewerView view;
        view.show();
        waitSettled(view);
        QTest::mouseClick(child<QToolButton>(&view, "shareButton"), Qt::LeftButton);
        QVERIFY(fm.waitForCalls(1, 10000));
        QCOMPARE(fm.calls().at(0).method, QStringLiteral("ShowItems"));
        // The paths must match the sink's own list, order included.
        QCOMPARE(fm.calls().at(0).paths, m_sink->logFiles());
    }

    void deletingKeepsOtherFiles()
    {
        installSink(line(1) + line(2));
        for (const QString &name :
             {QStringLiteral("Other.log"), base + QStringLiteral("-old.log"), base + QStringLiteral("-1.log")}) {
            QFile f(QDir(m_folder).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(line(9));
        }
        LogViewerView view;
        view.show();
        waitSettled(view);
        QTest::mouseClick(child<QToolButton>(&view, "deleteButton"), Qt::LeftButton);
        QMessageBox *box = nullptr;
        // The inner parentheses hold an assignment: the macro repeats it until the box exists, and
        // box keeps the pointer. The click has already returned by then, so the confirmation does
        // not block the caller.
        QTRY_VERIFY((box = view.findChild<QMessageBox *>(QStringLiteral("deleteConfirmation"))));
        QCOMPARE(box->text(), QStringLiteral("Delete this app's log files?"));
        const int reads = view.appliedReads();
        QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("deleteLogsButton")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(view.appliedReads() > reads && !view.isDeleting(), 20000);
        // The sink may still have the entry about the clearing in hand; flush comes first so that
        // the file is read after it is written.
        m_sink->flush();
        const QStringList left = QDir(m_folder).entryList(QDir::Files, QDir::Name);
        // Of the three added files only base-1.log is gone. The list is sorted by name, and "-"
        // comes before ".", so base-old.log stands before base.log.
        QCOMPARE(left, (QStringList{"Other.log", base + "-old.log", base + ".log"}));
        QFile current(QDir(m_folder).filePath(base + QStringLiteral(".log")));
        QVERIFY(current.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = current.readAll().split('\n');
        // One line ended by a line feed splits into two pieces, the second empty, so at most one
        // line may be left. An empty file is accepted too.
        QVERIFY(lines.size() <= 2);
        if (!lines.first().isEmpty())
            QVERIFY(lines.first().endsWith("[I] [log] log cleared by user"));
    }

    // clearAll waits for the sink's worker, here stuck in a rename: the window keeps running.
    void eventLoopRunsWhileClearAllWaits()
    {
        // The limit is 200 bytes and the file starts with 41, so the 300-character entry written
        // below forces a rotation and with it a rename.
        installSink(line(1), 200);
        LogViewerView view;
        view.show();
        waitSettled(view);
        renameEntered = false;
        renameReleased = false;
        // The flags are reset and the hook is set before the write, because the rename may start
        // as soon as the entry is handed over.
        LogFileRename::hook().store(&stallingRename);
        m_sink->write(LogEntry{QDateTime::currentDateTimeUtc(), LogLevel::Info, "app", QString(300, u'x'), "", 0});
        // Deleting may start only when the worker is known to be stuck, or clearAll could finish
        // before the test looks.
        QTRY_VERIFY_WITH_TIMEOUT(renameEntered.load(), 10000);

        view.deleteLogFiles();
        QVERIFY(view.isDeleting());
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        // Ten turns of the loop, however long a busy machine takes for them, while the rename
        // still stalls.
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 10, 10000);
        // The rename has not been released, so the deletion must still be waiting although the
        // timer has ticked.
        QVERIFY(view.isDeleting());
        renameReleased = true;
        QTRY_VERIFY_WITH_TIMEOUT(!view.isDeleting(), 20000);
        // The hook is global, so the real rename is put back for the tests that follow, and only
        // after the deletion has ended.
        LogFileRename::hook().store(&::rename);
    }

    void textViewRunsAndRebuilds()
    {
        LogTextView text;
        const QList<LogLine> lines{{"e1", LogLine::Level::Error},
                                   {"e2", LogLine::Level::Error},
                                   {"e3", LogLine::Level::Error},
                                   {"i1", LogLine::Level::Info}};
        // Neighbouring lines of one level share a run, and each line counts its line feed: three
        // errors give 3 * (2 + 1) = 9, one info line gives 3.
        QCOMPARE(LogTextView::runs(lines),
                 (QList<LogTextView::Run>{{LogLine::Level::Error, 9}, {LogLine::Level::Info, 3}}));
        QVERIFY(LogTextView::runs({}).isEmpty());

        text.showLines(lines, 0);
        text.showLines(lines, 0);
        // The number passed with the lines decides, not the lines: it is still 0, so the different
        // line is ignored and the first text stays.
        text.showLines({{"other", LogLine::Level::Plain}}, 0);
        QCOMPARE(text.rebuildCount(), 1);
        QCOMPARE(text.toPlainText(), QStringLiteral("e1\ne2\ne3\ni1\n"));
        text.showLines(lines, 1);
        text.showLines({}, 2);
        // One build for each of the numbers 0, 1 and 2. The last one had no lines and still
        // counts, as it had to clear the text.
        QCOMPARE(text.rebuildCount(), 3);
        QCOMPARE(text.toPlainText(), QString());
        QCOMPARE(text.document()->availableUndoSteps(), 0);
        QVERIFY(!text.document()->isUndoAvailable());
    }

    void emojiLineColouredToItsEnd()
    {
        LogTextView text;
        text.setColors(QColor(Qt::red), QColor(Qt::blue), QColor(Qt::gray));
        // Each emoji takes two UTF-16 units, so the text has 2 + 4 = 6 units but 4 characters. Run
        // lengths counted in characters would leave the end of the line uncoloured.
        const QString emoji = QStringLiteral("x \U0001F600\U0001F600");
        text.showLines({{emoji, LogLine::Level::Error}, {"after", LogLine::Level::Info}}, 0);
        const QTextBlock first = text.document()->firstBlock();
        QCOMPARE(first.text(), emoji);
        for (auto it = first.begin(); !it.atEnd(); ++it)
            QCOMPARE(it.fragment().charFormat().foreground().color(), QColor(Qt::red));
        qsizetype covered = 0;
        for (auto it = first.begin(); !it.atEnd(); ++it)
            covered += it.fragment().length();
        // The colour loop above would also pass on a block without fragments; this sum shows that
        // the fragments reach over all 6 units.
        QCOMPARE(covered, emoji.size());
        const QTextBlock second = first.next();
        QCOMPARE(second.text(), QStringLiteral("after"));
        QCOMPARE(second.begin().fragment().charFormat().foreground().color(), QColor(Qt::blue));
    }

    void plainLinesTakeTheDarkPalettesText()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("plain.log")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\n");
        f.close();
        // Application and window are both light and only the view's style is dark, so a dark text
        // colour can come from nowhere but the style.
        QApplication::setPalette(Appearance::lightPalette());
        QWidget window;
        window.setPalette(Appearance::lightPalette());
        auto *view = new LogViewerView(f.fileName(), &window);
        LogViewerStyle style;
        style.colorScheme = LogViewerStyle::ColorScheme::Dark;
        view->setLogViewerStyle(style);
        window.resize(600, 400);
        view->resize(600, 400);
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(view->filteredLines().size(), qsizetype(1), 20000);
        auto *text = view->findChild<LogTextView *>(QStringLiteral("logText"));
        const QColor darkText = Appearance::darkPalette().color(QPalette::Text);
        QCOMPARE(text->palette().color(QPalette::Text), darkText);
        // A plain line carries no colour of its own, which is what lets it follow the palette.
        QVERIFY(
            !text->document()->firstBlock().begin().fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
        // What is painted, whatever the font: thin strokes may never fill a pixel, so the exact
        // colour need not appear, but every font covers some pixel more than half, and there the
        // ink lies on the way from the background to the colour it is drawn in (not beside it, as
        // another colour's would). The background is the commonest pixel.
        const QImage shot = text->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QHash<QRgb, int> counts;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                ++counts[shot.pixel(x, y)];
        // Pixels of this format are read with full alpha, so 0 is not among the keys, its count is
        // 0 and the first entry replaces it.
        QRgb background = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(background))
                background = it.key();
        const QColor bg(background);
        const double dr = darkText.red() - bg.red(), dg = darkText.green() - bg.green(),
                     db = darkText.blue() - bg.blue();
        // The squared distance between background and text colour. It is a divisor below, so it
        // must not be zero.
        const double span = dr * dr + dg * dg + db * db;
        QVERIFY2(span > 0, "the text colour differs from the background");
        double furthest = 0, aside = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c(shot.pixel(x, y));
                const double r = c.red() - bg.red(), g = c.green() - bg.green(), b = c.blue() - bg.blue();
                // How far the pixel lies on the way to the text colour: 0 is the background and 1
                // the text colour. With a background of 0 and text of 200 in each channel, a pixel
                // of 100 gives 0.5.
                const double along = (r * dr + g * dg + b * db) / span;
                if (along <= furthest)
                    continue;
                furthest = along;
                const double er = r - along * dr, eg = g - along * dg, eb = b - along * db;
                // The distance from that line as a share of its length, kept for the furthest
                // pixel alone. On black with white text, a pure red pixel is 0.33 along and about
                // 0.47 aside, so it would fail both limits.
                aside = std::sqrt((er * er + eg * eg + eb * eb) / span);
            }
        QVERIFY2(furthest > 0.5 && furthest < 1.1 && aside < 0.2,
                 qPrintable(QStringLiteral("%1 of the way, %2 aside").arg(furthest).arg(aside)));
    }

    void dialogDoneIsDefaultAndCloses()
    {
        installSink(line(1));
        QDialog *dialog = LogViewerView::makeDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Logs"));
        dialog->show();
        auto *done = dialog->findChild<QPushButton *>(QStringLiteral("doneButton"));
        QVERIFY(done->isDefault());
        // The key goes to the dialog and not to the button, so it closes the dialog only if Done
        // really acts as the default.
        QTest::keyClick(dialog, Qt::Key_Return);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // The result is read after closing and the dialog is deleted here, so it must not delete
        // itself when it closes.
        delete dialog;
    }
};

QTEST_MAIN(tst_LogViewerView)
#include "tst_LogViewerView.moc"
