/*
 * Drives the console through its real widgets, found by object name, and checks the model, the
 * labels, the clipboard and the file manager requests that result. Each test builds its own sink
 * and view, so entries do not carry over. The facade's minimum level is shared by the whole
 * process, and a new view takes its level from it, so it is set before and put back after each
 * test. Renaming a widget's object name in the view breaks the lookups here.
 */
#include "LogConsoleView.h"

#include "Log.h"
#include "LogConsoleModel.h"
#include "MemoryLogSink.h"
#include "TestFileManager.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The time is fixed, so two calls with the same arguments give the same formatted line; the
// clipboard and file size checks rely on that.
LogEntry entry(const QString &category, const QString &message, LogLevel level = LogLevel::Info)
{
    return LogEntry{QDateTime(QDate(2025, 3, 4), QTime(9, 5, 7, 42)), level, category, message, QString(), 0};
}

QStringList comboItems(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out.append(box->itemText(i));
    return out;
}

// Gives null when no child has that name and type, which noRevealWithoutAFile() uses as its check.
template <typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

class tst_LogConsoleView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and each data row. At Debug a new view hides nothing by level, so a
    // test sees all its entries unless it filters.
    void init() { Log::shared().setMinimumLevel(LogLevel::Debug); }
    // Undoes what a test did to the shared facade, such as the level picked in
    // levelPickerMovesTheFacadeOnlyOnAPick().
    void cleanup() { Log::shared().setMinimumLevel(LogLevel::Info); }

    void categoriesFollowTheEntries()
    {
        // Room for three entries, so the fourth one below pushes out the oldest.
        MemoryLogSink sink(3);
        LogConsoleView view(&sink);
        auto *picker = child<QComboBox>(&view, "categoryPicker");
        QCOMPARE(comboItems(picker), QStringList{"All"});
        sink.append(entry("net", "a"));
        sink.append(entry("All", "b"));
        sink.append(entry("app", "c"));
        // A category literally named "All" is listed twice; either choice shows every entry.
        QCOMPARE(comboItems(picker), (QStringList{"All", "All", "app", "net"}));
        for (int i : {0, 1}) {
            picker->setCurrentIndex(i);
            // Setting the index in code does not emit activated, the only signal the view listens
            // to here, so the test emits it as a pick would.
            Q_EMIT picker->activated(i);
            QCOMPARE(view.model()->rowCount(), 3);
        }
        // Index 3 is "net" in the list All, All, app, net.
        picker->setCurrentIndex(3);
        Q_EMIT picker->activated(3);
        QCOMPARE(view.category(), QStringLiteral("net"));
        QCOMPARE(view.model()->rowCount(), 1);
        // "net" is trimmed away: it stays chosen and shows nothing.
        sink.append(entry("app", "d"));
        QCOMPARE(view.model()->rowCount(), 0);
        QCOMPARE(picker->currentText(), QStringLiteral("net"));
        // The sink now holds "All", "app" and "app". The model therefore names All, All and app,
        // and the view adds the chosen "net" at the end.
        QCOMPARE(comboItems(picker), (QStringList{"All", "All", "app", "net"}));
        QCOMPARE(child<QLabel>(&view, "countLine")->text(), QStringLiteral("0 of 3 lines"));
    }

    void rowsFollowTheSinkRowByRow()
    {
        MemoryLogSink sink(3);
        LogConsoleView view(&sink);
        // The spies start after the view is built, so the resets of its construction are not
        // counted.
        QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(view.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(view.model(), &QAbstractItemModel::rowsRemoved);
        for (const char *m : {"a", "b", "c", "d"})
            sink.append(entry("app", QString::fromLatin1(m)));
        // No reset shows that the rows were updated one by one: four inserts, and one removal when
        // "d" pushed out "a".
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserted.size(), 4);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(view.model()->entry(0).message, QStringLiteral("b"));
        QCOMPARE(view.countText(), QStringLiteral("3 of 3 lines"));
    }

    void searchIgnoresCase()
    {
        MemoryLogSink sink(10);
        LogConsoleView view(&sink);
        sink.append(entry("network", "up"));
        sink.append(entry("app", "hello there"));
        sink.append(entry("app", "other"));
        auto *field = child<QLineEdit>(&view, "filterField");
        QCOMPARE(field->placeholderText(), QStringLiteral("Filter"));
        // Each key filters anew. "H" and "HE" still match both "hello there" and "other"; from
        // "HEL" on only the first is left.
        QTest::keyClicks(field, QStringLiteral("HELLO"));
        QCOMPARE(view.model()->rowCount(), 1);
        QCOMPARE(view.model()->entry(0).message, QStringLiteral("hello there"));
        field->clear();
        // No message contains this text, so the match must come from the category.
        QTest::keyClicks(field, QStringLiteral("NETW"));
        QCOMPARE(view.model()->rowCount(), 1);
        QCOMPARE(view.model()->entry(0).category, QStringLiteral("network"));
    }

    void levelPickerMovesTheFacadeOnlyOnAPick()
    {
        MemoryLogSink sink(10);
        sink.append(entry("app", "e", LogLevel::Error));
        sink.append(entry("app", "i", LogLevel::Info));
        sink.append(entry("app", "d", LogLevel::Debug));
        // The view is built at Debug, so all three entries start out shown.
        LogConsoleView view(&sink);
        view.show();
        auto *picker = child<QComboBox>(&view, "levelPicker");
        QCOMPARE(comboItems(picker), (QStringList{"Errors only", "Normal (info + errors)", "Verbose (all)"}));
        QCOMPARE(view.minLevel(), LogLevel::Debug);
        QCOMPARE(view.model()->rowCount(), 3);
        // The index moves without activated, so neither the facade nor the model's filter follows.
        picker->setCurrentIndex(1); // not a person's pick
        QCOMPARE(Log::shared().minimumLevel(), LogLevel::Debug);

        picker->setCurrentIndex(1);
        picker->setFocus();
        // From index 1, the key moves the picker to index 0 and emits activated, which sets the
        // facade and filters the rows.
        QTest::keyClick(picker, Qt::Key_Up); // a person picks "Errors only"
        QCOMPARE(picker->currentIndex(), 0);
        QCOMPARE(Log::shared().minimumLevel(), LogLevel::Error);
        QCOMPARE(view.model()->rowCount(), 1);
        QCOMPARE(view.model()->entry(0).level, LogLevel::Error);
    }

    void copyAllIsExact()
    {
        MemoryLogSink sink(10);
        LogConsoleView view(&sink);
        // Known text goes in first, so the check below proves that copying an empty console
        // replaces the clipboard with empty text.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(child<QPushButton>(&view, "copyAll"), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());

        sink.append(entry("app", "one"));
        sink.append(entry("net", "two", LogLevel::Error));
        QTest::mouseClick(child<QPushButton>(&view, "copyAll"), Qt::LeftButton);
        // One line feed between the two lines and none after the last; an extra one would fail the
        // comparison.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 entry("app", "one").formattedLine() + u'\n' + entry("net", "two", LogLevel::Error).formattedLine());
    }

    void clearLeavesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("B.log"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written in the log's own line format, so that load() can read it back as one entry.
        f.write(entry("app", "kept").formattedLine().toUtf8() + '\n');
        f.close();
        MemoryLogSink sink(10);
        sink.load(path, 10);
        LogConsoleView view(&sink, path);
        QCOMPARE(view.model()->rowCount(), 1);
        QTest::mouseClick(child<QPushButton>(&view, "clear"), Qt::LeftButton);
        QCOMPARE(view.model()->rowCount(), 0);
        QVERIFY(sink.entries().isEmpty());
        // The file still has the bytes of its one line plus 1 for the line feed, although the sink
        // is empty.
        QCOMPARE(QFileInfo(path).size(), qint64(entry("app", "kept").formattedLine().toUtf8().size() + 1));
        QCOMPARE(child<QLabel>(&view, "countLine")->text(), QStringLiteral("0 of 0 lines"));
    }

    void revealShowsTheFileOrItsFolder_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("file exists") << true;
        QTest::newRow("file gone") << false;
    }
    // Runs once per row of the data function: the view gets the same path both times, and only the
    // file's existence differs.
    void revealShowsTheFileOrItsFolder()
    {
        QFETCH(bool, exists);
        TestFileManager fm;
        // The test's file manager has to be in place before the click, or the request would not
        // reach it.
        QVERIFY(fm.isRegistered());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("B.log"));
        if (exists) {
            QFile f(path);
            // Opening for writing is enough to create the file; its content does not matter.
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        MemoryLogSink sink(10);
        LogConsoleView view(&sink, path);
        QTest::mouseClick(child<QPushButton>(&view, "reveal"), Qt::LeftButton);
        // The request may arrive some time after the click, so the test waits for it before
        // reading the calls.
        QVERIFY(fm.waitForCalls(1, 10000));
        QCOMPARE(fm.calls().at(0).method, QStringLiteral("ShowItems"));
        // Both cases arrive as ShowItems; only the path differs. The folder is cleaned to match
        // the form absolutePath() gives.
        QCOMPARE(fm.calls().at(0).paths, QStringList{exists ? path : QDir::cleanPath(dir.path())});
    }

    void noRevealWithoutAFile()
    {
        MemoryLogSink sink(10);
        LogConsoleView view(&sink);
        // The view does not create these widgets at all when the path is empty, rather than hiding
        // them.
        QVERIFY(!child<QPushButton>(&view, "reveal"));
        QVERIFY(!child<QLabel>(&view, "filePath"));
    }

    // A console opened over entries already in the sink counts them at once, not only after the
    // first change of its filter.
    void countShowsOnOpening()
    {
        MemoryLogSink sink(10);
        sink.append(entry("net", "a"));
        sink.append(entry("app", "b", LogLevel::Debug));
        // Info equals the model's starting level, so the view's first applyFilter() changes
        // nothing and signals nothing. The count line then depends on the constructor reading it
        // directly. The Debug entry is counted but not shown: 1 of 2.
        Log::shared().setMinimumLevel(LogLevel::Info);
        LogConsoleView view(&sink);
        QCOMPARE(child<QLabel>(&view, "countLine")->text(), QStringLiteral("1 of 2 lines"));
    }

    void controlsAreNamedForScreenReaders_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("name");
        QTest::newRow("level picker") << "levelPicker"
                                      << "Level";
        QTest::newRow("category picker") << "categoryPicker"
                                         << "Category";
        QTest::newRow("filter field") << "filterField"
                                      << "Filter";
        QTest::newRow("entries") << "rows"
                                 << "Log entries";
    }

    // Asks for the name the way a screen reader gets it, through the accessible interface, so the
    // pickers' own factory is tested along with the names set on the widgets.
    void controlsAreNamedForScreenReaders()
    {
        QFETCH(QString, object);
        QFETCH(QString, name);
        MemoryLogSink sink(10);
        sink.append(entry("net", "a"));
        LogConsoleView view(&sink);
        auto *w = view.findChild<QWidget *>(object);
        QVERIFY(w);
        // Typed text hides the placeholder; the name stays.
        if (auto *field = qobject_cast<QLineEdit *>(w))
            field->setText(QStringLiteral("a"));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
    }
};

// Creates the QApplication that the widgets and the clipboard need before running the tests.
QTEST_MAIN(tst_LogConsoleView)
#include "tst_LogConsoleView.moc"
