// How the window reads to a screen reader and how the keyboard goes through it: the main window
// over a real station with the upload page the shell builds, walked through Qt's accessibility
// interfaces as the desktop's screen-reader bridge walks them (no desktop needed).

#include "AppPresence.h"
#include "AccessibleViews.h"
#include "ByteCount.h"
#include "QN7DoneTexts.h"
#include "FrontSide.h"
#include "MainWindow.h"
#include "MonitorRig.h"
#include "NetworkStatusLight.h"
#include "PageFlip.h"
#include "PillTabs.h"
#include "QN7AccountCheckRow.h"
#include "ProbeTestServer.h"
#include "QN7DoneTab.h"
#include "QN7DoneTabTesting.h"
#include "QN7ForUploadsList.h"
#include "QN7ForUploadsModel.h"
#include "QN7ItemProgress.h"
#include "QN7UploadQueue.h"
#include "QN7UploadFolderRow.h"
#include "QN7UploadFoldersSection.h"
#include "QN7UploadItemRow.h"
#include "QN7UploadQueueSection.h"
#include "QN7UploadStation.h"
#include "ReduceMotion.h"
#include "SettingsSection.h"
#include "SettingsSide.h"
#include "ShellTestHooks.h"
#include "TestFiles.h"
#include "TestHttpServer.h"
#include "TestStation.h"
#include "QN7UploadStatusLight.h"
#include "UploadStatusIcon.h"
#include "UploadStatusLightView.h"

#include <QAccessible>
#include <QApplication>
#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTimeZone>

namespace {

// The main window over a test station, with the real upload page inside. The window points into
// the station, the rig and the store, so it is deleted in the destructor's body, before the
// members and the base go.
struct Fixture : TestStation {
    // Set up before the constructor's body runs, which hands &rig.status to the window. The rig is
    // pointed at a closed port, so its probes find no server.
    MonitorRig rig{MonitorRig::loopbackConfiguration(ProbeTestServer::closedPort())};
    MainWindow *window = nullptr;

    explicit Fixture(const QVariantMap &settings = {}) : TestStation(settings)
    {
        QN7UploadStation *s = station.get();
        window = new MainWindow(
            s, &rig.status, [s](QWidget *parent) { return new FrontSide(s, parent); }, &store);
        // The fixture owns the window. If a close deleted it, the destructor would delete it a
        // second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    ~Fixture() { delete window; }
    // The cast is not checked at run time. It holds as long as the factory passed to MainWindow
    // above makes a FrontSide.
    FrontSide *front() const { return static_cast<FrontSide *>(window->uploadPage()); }
    QN7UploadQueueSection *queue() const { return front()->queueSection(); }
    bool show(bool settings)
    {
        // The page is chosen before the window is shown. The result says whether the window became
        // active in time; the tests that set focus and send keys depend on that, since a widget in
        // an inactive window does not get the keyboard focus.
        if (settings)
            window->openSettings();
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }
    // One photo waiting, the window shown on its upload page or its settings, settled.
    bool showWithOnePhoto(bool settings)
    {
        // Written before refresh() so that the scan can find it. The list fills later, so the
        // return value also waits for its one row; each wait gives false when its time runs out,
        // and the caller's QVERIFY then stops the test.
        TestFiles::write(dir.filePath("up/a_001.jpg"), "x");
        station->refresh();
        return show(settings) && QTest::qWaitFor([&] { return !window->pages()->isFlipping(); }) &&
               QTest::qWaitFor([&] { return queue()->forUploadsList()->model()->rowCount() == 1; });
    }
};

// One element as a screen reader reads it.
struct Element {
    // Borrowed from Qt and not owned here: it may be used only while the widget behind it lives.
    // The other fields are copies made during the walk and don't follow later changes, so a test
    // walks again after each step it wants to see.
    QAccessibleInterface *iface;
    QString name;
    QString value;
    QString description;
    QAccessible::Role role;
    QAccessible::State state;
    QObject *object; // the element's own object, or for a drawn element its nearest one
};

// Goes depth first and puts a parent before its children. The owner is handed down so that an
// element without a QObject of its own, such as a drawn row, still gets the object of its nearest
// ancestor, which isInside needs.
void walk(QAccessibleInterface *iface, QObject *owner, QList<Element> &out, int depth)
{
    // An invalid element is dropped together with all below it. The two limits end the walk if an
    // interface lists itself among its descendants: depth 60 is still read, depth 61 is not.
    if (!iface || !iface->isValid() || depth > 60 || out.size() > 20000)
        return;
    QObject *object = iface->object() ? iface->object() : owner;
    out << Element{iface,
                   iface->text(QAccessible::Name),
                   iface->text(QAccessible::Value),
                   iface->text(QAccessible::Description),
                   iface->role(),
                   iface->state(),
                   object};
    const int n = iface->childCount();
    for (int i = 0; i < n; ++i)
        walk(iface->child(i), object, out, depth + 1);
}

// Everything a screen reader can reach from the window.
QList<Element> reachable(QWidget *window)
{
    // Elements marked invisible are in the list too; callers that care test state.invisible
    // themselves.
    QList<Element> out;
    walk(QAccessible::queryAccessibleInterface(window), window, out, 0);
    return out;
}

// Follows QObject parents, so it also crosses from a dialog to the window that owns it. The root
// counts as inside itself, and a null object gives false.
bool isInside(QObject *object, const QWidget *root)
{
    for (QObject *o = object; o; o = o->parent())
        if (o == root)
            return true;
    return false;
}

// Gives the first match in walk order. The pointer goes into the caller's list, so that list must
// be a named one that outlives the result and is not assigned to in between.
const Element *findNamed(const QList<Element> &elements, const QString &name)
{
    for (const Element &e : elements)
        if (e.name == name && !e.state.invisible)
            return &e;
    return nullptr;
}

// For failure messages: the role in hexadecimal, as Qt's headers write it, then name, value and
// class. The four texts go into one arg() call, so a "%1" inside a file name is not replaced in
// its turn.
QString describe(const Element &e)
{
    return QStringLiteral("%1 \"%2\" (value \"%3\", %4)")
        .arg(QString::number(int(e.role), 16), e.name, e.value,
             e.object ? QString::fromLatin1(e.object->metaObject()->className()) : QStringLiteral("-"));
}

// Falls back to the class name when the widget has no interface or an empty name, so a failure
// message still says where the focus was.
QString focusName(QWidget *w)
{
    if (!w)
        return QStringLiteral("<none>");
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    const QString name = iface ? iface->text(QAccessible::Name) : QString();
    return name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name;
}

// The widgets Tab visits from start, once round.
QList<QWidget *> tabChain(QWidget *start)
{
    // An empty chain means that start did not take the focus. Otherwise it begins with start and
    // ends when Tab comes back there or the focus is lost.
    QList<QWidget *> chain;
    start->setFocus(Qt::TabFocusReason);
    if (QApplication::focusWidget() != start)
        return chain;
    chain << start;
    // The cap ends the walk if Tab gets into a ring that leaves start out.
    for (int i = 0; i < 200; ++i) {
        // The key goes to the widget that has the focus now, since each one may handle Tab in its
        // own way.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now || now == start)
            break;
        chain << now;
    }
    return chain;
}

// What is kept of an accessibility event. The event itself lives only for the length of the
// callback, so its parts are copied. changed holds the flags that changed and not their new
// values: a tab that loses the selection has changed.selected set, just like the one that gains
// it.
struct Recorded {
    QAccessible::Event type;
    QObject *object;
    int child;
    QString value;
    QAccessible::State changed;
};
// A global, because the observer is a plain function with nowhere to keep a list. It points to a
// list local to the running test, so it must be null again before that list goes; null means that
// events are ignored.
QList<Recorded> *recording = nullptr;
void record(QAccessibleEvent *event)
{
    if (!recording)
        return;
    // child is the index of the part the event is about, and -1 when it is about the object
    // itself.
    Recorded r{event->type(), event->object(), event->child(), {}, {}};
    // The event's type decides its class, so the cast is made only after the type is known.
    if (event->type() == QAccessible::ValueChanged)
        r.value = static_cast<QAccessibleValueChangeEvent *>(event)->value().toString();
    if (event->type() == QAccessible::StateChanged)
        r.changed = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
    recording->append(r);
}

} // namespace

// Each slot is a test, and a slot ending in _data fills the table its namesake runs through, once
// per row. Tests that need the window make a Fixture of their own, so no folder, setting or window
// carries over; what initTestCase sets holds for them all.
class tst_Accessibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ReduceMotion::setEnabled(true);
        // Numbers, and texts built with them, come out the same whatever the machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        AccessibleViews::install();
        // As on a desktop with a tray: without one the taskbar switch is locked on and leaves
        // the Tab chain.
        ShellTestHooks::setTrayAvailable(true);
    }
    void cleanupTestCase() { ShellTestHooks::setTrayAvailable(std::nullopt); }

    void controlsReadAsTheyAre_data();
    void controlsReadAsTheyAre();
    void everyFocusableControlIsNamed_data();
    void everyFocusableControlIsNamed();
    void tabsAreAPageTabList();
    void hiddenPagesAreNotReachable();
    void rowsSayTheirState_data();
    void rowsSayTheirState();
    void rowsOnTheRealPage();
    void doneRowsAreCheckableWhileSelecting();
    void tabFollowsTheReadingOrder_data();
    void tabFollowsTheReadingOrder();
    void keyboardWorksTheControls();
    void selectionAndFoldSendTheirChanges();
    void descriptionsArePlainText_data();
    void descriptionsArePlainText();
    void popoversAreReachable_data();
    void popoversAreReachable();
    void rowLosesFocusWithTheList_data();
    void rowLosesFocusWithTheList();
    void doneRowsAreDescribed();
};

// page, name, role, value ("*" any), state: "selected", "unselected", "checked", "unchecked",
// "expanded", "collapsed", "focusable", or "" for no check.
void tst_Accessibility::controlsReadAsTheyAre_data()
{
    // Column types and names must match the QFETCH calls in the test exactly. Texts beginning with
    // "$" stand for what is known only once the fixture runs, such as its temporary folders; the
    // test's resolve() turns them into real text, and "$tablist" is looked up by role instead.
    QTest::addColumn<bool>("settings");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("state");
    const auto row = [](const char *tag, bool settings, const QString &name, QAccessible::Role role,
                        const QString &value, const QString &state) {
        // The role is stored as an int to fit its column.
        QTest::newRow(tag) << settings << name << int(role) << value << state;
    };
    row("network light", false, "$network", QAccessible::Button, "*", "focusable");
    row("account re-check", false, "Check account again", QAccessible::Button, "*", "focusable");
    row("run button", false, "$run", QAccessible::Button, "*", "focusable");
    row("tab list", false, "$tablist", QAccessible::PageTabList, "*", "focusable");
    row("forUploads tab", false, "$fortab", QAccessible::PageTab, "*", "selected");
    row("forUploads list", false, "forUploads", QAccessible::List, "*", "focusable");
    row("rescan", false, "Rescan", QAccessible::Button, "*", "focusable");
    row("upload folder", false, "Show forUpload in File Manager", QAccessible::Button, "*", "focusable");
    row("page button", false, "Settings", QAccessible::Button, "*", "focusable");

    // For "expanded" the test asks for more than the word says: the button must also be
    // expandable, not collapsed, and focusable.
    row("fold Uploads", true, "Uploads", QAccessible::Button, "*", "expanded");
    row("fold Folders", true, "Upload Folders", QAccessible::Button, "*", "expanded");
    row("fold Queue", true, "Queue", QAccessible::Button, "*", "expanded");
    row("fold Advanced", true, "Uploads — Advanced", QAccessible::Button, "*", "expanded");
    row("fold Appearance", true, "Appearance & Taskbar", QAccessible::Button, "*", "expanded");
    // "$photos" and "$movies" become the defaults from the station's prefs, as the fixture stores
    // no numbers of its own.
    row("photos at once", true, "Photos at once", QAccessible::ComboBox, "$photos", "focusable");
    row("movies at once", true, "Movies at once", QAccessible::ComboBox, "$movies", "focusable");
    row("name waiting", true, "Name already waiting", QAccessible::ComboBox, "Duplicate", "focusable");
    row("name in done", true, "Name already in doneUpload", QAccessible::ComboBox, "Keep both", "focusable");
    row("progress style", true, "Progress", QAccessible::ComboBox, "*", "focusable");
    row("appearance system", true, "System", QAccessible::RadioButton, "*", "checked");
    row("appearance light", true, "Light", QAccessible::RadioButton, "*", "unchecked");
    row("appearance dark", true, "Dark", QAccessible::RadioButton, "*", "unchecked");
    // The button's name says what it does and its value which folder it is about. The same path is
    // also the name of a static text below, and the role keeps the two apart.
    row("change forUpload", true, "Change forUpload folder…", QAccessible::Button, "$up", "focusable");
    row("change doneUpload", true, "Change doneUpload folder…", QAccessible::Button, "$done", "focusable");
    row("forUpload path", true, "$up", QAccessible::StaticText, "*", "");
    row("doneUpload path", true, "$done", QAccessible::StaticText, "*", "");
    row("account field", true, "Account", QAccessible::EditableText, "*", "focusable");
    row("check row symbol", true, "$checkword", QAccessible::StaticText, "*", "");
    row("back button", true, "Back to Uploads", QAccessible::Button, "*", "focusable");
}

void tst_Accessibility::controlsReadAsTheyAre()
{
    QFETCH(bool, settings);
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, value);
    QFETCH(QString, state);
    Fixture f;
    QVERIFY(f.showWithOnePhoto(settings));
    // The fixture has waited for the list's row; the tab's title is waited for here by itself,
    // since one row below looks for that title.
    QTRY_COMPARE(f.queue()->tabs()->tabs().at(0).title, QN7UploadQueueSection::forUploadsTitle(1));
    // Turns a "$" word into the text this fixture shows. Other texts come back as they are, so it
    // can be used on names and values alike.
    const auto resolve = [&](QString text) {
        if (text == "$network")
            return f.rig.status.statusText();
        // The button is named after what a press would do: "Pause uploading" while the station
        // wants to run, "Start uploading" while it does not.
        if (text == "$run")
            return f.station->wantsRunning() ? QStringLiteral("Pause uploading") : QStringLiteral("Start uploading");
        if (text == "$up")
            return f.dir.filePath("up");
        if (text == "$done")
            return f.dir.filePath("done");
        if (text == "$photos" || text == "$movies") {
            const QN7UploadPrefs &prefs = f.station->prefs();
            return QString::number(text == "$photos" ? prefs.defaultMaxConcurrentPhotos
                                                     : prefs.defaultMaxConcurrentMovies);
        }
        if (text == "$fortab")
            return QN7UploadQueueSection::forUploadsTitle(1);
        if (text == "$checkword")
            return QN7AccountCheckRow::stateWord(f.station->account()->state().kind());
        return text;
    };
    // e will point into this list, which is why it is kept for the whole test and not changed.
    const QList<Element> all = reachable(f.window);
    const Element *e = nullptr;
    if (name == "$tablist") {
        // The tab list is found by its role alone, so its name is not tested here.
        for (const Element &x : all)
            if (x.role == QAccessible::PageTabList)
                e = &x;
    } else {
        // Of the elements so named, the one of the expected role and state.
        for (const Element &x : all) {
            if (x.name != resolve(name) || x.state.invisible || int(x.role) != role)
                continue;
            // A section's fold button can share its name with another button; only the one that
            // can expand is meant.
            if ((state == "expanded" || state == "collapsed") && !x.state.expandable)
                continue;
            e = &x;
            break;
        }
    }
    // The message lists all that could be reached by name, so a renamed control can be told from
    // one that is gone.
    if (!e) {
        QStringList names;
        for (const Element &x : all)
            if (!x.name.isEmpty() && !x.state.invisible)
                names << describe(x);
        QFAIL(qPrintable(QStringLiteral("nothing named \"%1\"; reachable: %2").arg(resolve(name), names.join("; "))));
    }
    QCOMPARE(int(e->role), role);
    // "*" means that the value is left unchecked.
    if (value != "*")
        QCOMPARE(e->value, resolve(value));
    if (state == "selected")
        QVERIFY(e->state.selected);
    if (state == "unselected")
        QVERIFY(!e->state.selected);
    if (state == "checked")
        QVERIFY(e->state.checked);
    if (state == "unchecked")
        QVERIFY(!e->state.checked);
    if (state == "expanded")
        QVERIFY(e->state.expandable && e->state.expanded && !e->state.collapsed);
    if (state == "collapsed")
        QVERIFY(e->state.expandable && e->state.collapsed);
    // The keyboard must be able to reach a fold button too, so "expanded" is checked along with
    // "focusable".
    if (state == "focusable" || state == "expanded")
        QVERIFY(e->state.focusable);
    QVERIFY(!e->state.invisible);
}

void tst_Accessibility::everyFocusableControlIsNamed_data()
{
    QTest::addColumn<bool>("settings");
    QTest::addColumn<bool>("doneTab");
    QTest::newRow("upload page, forUploads") << false << false;
    QTest::newRow("upload page, doneUploads") << false << true;
    QTest::newRow("settings page") << true << false;
}

void tst_Accessibility::everyFocusableControlIsNamed()
{
    QFETCH(bool, settings);
    QFETCH(bool, doneTab);
    Fixture f;
    // Both files are there before the one refresh, so either tab has a row to show.
    TestFiles::write(f.dir.filePath("up/a_001.jpg"), "x");
    TestFiles::write(f.dir.filePath("done/b_001.jpg"), "y");
    f.station->refresh();
    QVERIFY(f.show(settings));
    if (doneTab) {
        f.queue()->tabs()->choose(1);
        // Both sides of the comparison must have the same type, hence the cast to QWidget *.
        QTRY_COMPARE(f.queue()->shownList(), static_cast<QWidget *>(f.queue()->doneTab()));
    }
    QTRY_COMPARE(f.queue()->forUploadsList()->model()->rowCount(), 1);
    QStringList unnamed;
    int focusable = 0;
    for (const Element &e : reachable(f.window)) {
        // Disabled controls are left out because Tab skips them.
        if (!e.state.focusable || e.state.invisible || e.state.disabled)
            continue;
        ++focusable;
        // (Qt reads a list's name as its value too.)
        const bool namedByValue = !e.value.isEmpty() && e.name == e.value && e.role != QAccessible::List;
        // A combo box whose name and value are both "Duplicate" says what is chosen but not what
        // for, and counts as unnamed. Named "Name already waiting" with the value "Duplicate", it
        // passes.
        if (e.name.trimmed().isEmpty() || namedByValue)
            unnamed << describe(e);
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("; ")));
    // Without a lower bound an empty walk would pass, as it finds nothing unnamed.
    QVERIFY(focusable >= 8);
    // Two controls of one name cannot be told apart by ear.
    QHash<QString, int> named;
    // List rows are left out: they are named after files, which are data and not controls.
    for (const Element &e : reachable(f.window))
        if (e.state.focusable && !e.state.invisible && !e.state.disabled && e.role != QAccessible::ListItem)
            ++named[e.name];
    QStringList twice;
    // Two buttons called "Rescan" would give a count of 2 and fail here.
    for (auto it = named.cbegin(); it != named.cend(); ++it)
        if (it.value() > 1)
            twice << it.key();
    QVERIFY2(twice.isEmpty(), qPrintable("named more than once: " + twice.join("; ")));
}

void tst_Accessibility::tabsAreAPageTabList()
{
    Fixture f;
    QVERIFY(f.show(false));
    PillTabs *tabs = f.queue()->tabs();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(tabs);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::PageTabList);
    QVERIFY(list->state().focusable);
    // Each tab is a child element of the one PillTabs widget and has its own role, name and state.
    QCOMPARE(list->childCount(), 2);
    QAccessibleInterface *first = list->child(0);
    QAccessibleInterface *second = list->child(1);
    QCOMPARE(first->role(), QAccessible::PageTab);
    QCOMPARE(first->text(QAccessible::Name), QStringLiteral("forUploads (0)"));
    QVERIFY(second->text(QAccessible::Name).startsWith("doneUploads"));
    QVERIFY(first->state().selected);
    QVERIFY(!second->state().selected);
    // The ways down, up and by position must agree: child(1) has index 1, its parent is the list,
    // and the point at its centre leads back to it. rect() and childAt() both use screen
    // coordinates, so nothing is converted.
    QCOMPARE(list->indexOfChild(second), 1);
    QCOMPARE(second->parent(), list);
    QVERIFY(list->childAt(second->rect().center().x(), second->rect().center().y()) == second);

    // Pressing the second tab, as a screen reader does, chooses it.
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(f.queue()->shownList(), static_cast<QWidget *>(f.queue()->doneTab()));
    // The interfaces are asked again and answer with the state of the moment, unlike an Element,
    // which keeps what it once read.
    QVERIFY(second->state().selected);
    QVERIFY(!first->state().selected);

    // A busy pill has one "Busy" child; the room kept for a spinner that does not turn is none.
    PillTabs own({PillTab{1, "One", {}, true}, PillTab{2, "Two", {}, false}, PillTab{3, "Three", {}, std::nullopt}},
                 PillTabsSize::small, PillTabsStyle::accent);
    // These pills are never shown; their elements can be read all the same. The third has no busy
    // state at all (std::nullopt), where the second has one that is false, and neither may have a
    // child.
    QAccessibleInterface *ownList = QAccessible::queryAccessibleInterface(&own);
    QCOMPARE(ownList->child(0)->childCount(), 1);
    QCOMPARE(ownList->child(0)->child(0)->text(QAccessible::Name), QStringLiteral("Busy"));
    QCOMPARE(ownList->child(1)->childCount(), 0);
    QCOMPARE(ownList->child(2)->childCount(), 0);
}

void tst_Accessibility::hiddenPagesAreNotReachable()
{
    Fixture f;
    TestFiles::write(f.dir.filePath("done/b_001.jpg"), "y");
    f.station->refresh();
    QVERIFY(f.show(false));
    // The done list must have rows before the walk. Otherwise finding none of them would only show
    // that the list was still empty.
    QTRY_VERIFY(f.queue()->doneTab()->listView()->model()->rowCount() > 0);

    // The upload page on show, its forUploads tab chosen: neither the settings page nor the done
    // list is there.
    QList<Element> all = reachable(f.window);
    // Shows that the walk got as far as the upload page; with an empty walk the two checks in the
    // loop would not run at all.
    bool sawFront = false;
    for (const Element &e : all) {
        QVERIFY2(!isInside(e.object, f.window->settingsSide()), qPrintable(describe(e)));
        QVERIFY2(!isInside(e.object, f.queue()->doneTab()), qPrintable(describe(e)));
        sawFront = sawFront || isInside(e.object, f.front());
    }
    QVERIFY(sawFront);

    // The done tab chosen: its rows are there, and they are showing.
    f.queue()->tabs()->choose(1);
    QTRY_COMPARE(f.queue()->shownList(), static_cast<QWidget *>(f.queue()->doneTab()));
    // Walked anew, since the old elements describe the tab that was on show before. Pointers into
    // the old list are void from here on.
    all = reachable(f.window);
    const Element *row = findNamed(all, "b_001.jpg");
    QVERIFY(row);
    QVERIFY(!row->state.invisible);
    // The account menu beside the tabs says what it chooses; the choice is its value.
    const Element *menu = findNamed(all, "Account shown");
    QVERIFY(menu);
    QCOMPARE(menu->role, QAccessible::ButtonMenu);
    // Nothing has been chosen in this fixture, so the menu stands at its first state.
    QCOMPARE(menu->value, QStringLiteral("All accounts"));
    QVERIFY(menu->state.hasPopup);

    // The settings page on show: nothing of the upload page.
    f.window->openSettings();
    // The pages are read after the flip has ended, when just one of them is on show.
    QTRY_VERIFY(!f.window->pages()->isFlipping());
    all = reachable(f.window);
    bool sawSettings = false;
    for (const Element &e : all) {
        QVERIFY2(!isInside(e.object, f.front()), qPrintable(describe(e)));
        sawSettings = sawSettings || isInside(e.object, f.window->settingsSide());
    }
    QVERIFY(sawSettings);
}

void tst_Accessibility::rowsSayTheirState_data()
{
    // Minus one means "not there" in three columns: flag -1 is no flag, sent -1 no progress and
    // secondsToNextTry -1 no next attempt. Zero seconds is a real value and means that the attempt
    // is due now.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("flag");
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("secondsToNextTry");
    QTest::addColumn<QString>("spoken");
    const int photo = int(QN7ItemKind::photo);
    QTest::newRow("waiting") << photo << "queued" << -1 << qint64(-1) << qint64(0) << -1 << "waiting";
    // 530 of 1000 bytes is 53 percent.
    QTest::newRow("sending") << photo << "uploading" << -1 << qint64(530) << qint64(1000) << -1
                             << "Sending, 53 percent";
    QTest::newRow("sending, nothing known yet")
        << photo << "uploading" << -1 << qint64(-1) << qint64(0) << -1 << "Sending";
    // The next attempt is set 28 seconds after the test's own now, which gives "next try in 28s".
    QTest::newRow("retrying") << photo << "failed" << -1 << qint64(-1) << qint64(0) << 28
                              << "retrying: HTTP 500 — next try in 28s";
    QTest::newRow("retrying now") << photo << "failed" << -1 << qint64(-1) << qint64(0) << 0
                                  << "retrying: HTTP 500 — retrying now";
    // Enum values travel as ints and are cast back in the test.
    QTest::newRow("incomplete, no thumbnail")
        << int(QN7ItemKind::movie) << "waitingForThumbnail" << int(QN7HalfPairFlag::cantMakeThumbnail) << qint64(-1)
        << qint64(0) << -1 << "incomplete — can't make a thumbnail";
    QTest::newRow("incomplete, no movie")
        << int(QN7ItemKind::movieThumbnail) << "waitingForMovie" << int(QN7HalfPairFlag::incomplete) << qint64(-1)
        << qint64(0) << -1 << "incomplete — waiting for movie";
}

void tst_Accessibility::rowsSayTheirState()
{
    QFETCH(int, kind);
    QFETCH(QString, state);
    QFETCH(int, flag);
    QFETCH(qint64, sent);
    QFETCH(qint64, total);
    QFETCH(int, secondsToNextTry);
    QFETCH(QString, spoken);
    // A fixed time, passed to spokenStatus as well, so the countdown does not depend on how fast
    // the test runs.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    QN7UploadItem item;
    item.id = "/up/a_001.jpg";
    item.fileName = "a_001.jpg";
    item.kind = QN7ItemKind(kind);
    // Turns the table's word into a state. A word missing here would give a default state without
    // any complaint, so a new word in the data needs an entry too.
    const QHash<QString, QN7ItemState> states{{"queued", QN7ItemState::queued()},
                                              {"uploading", QN7ItemState::uploading()},
                                              {"failed", QN7ItemState::failed("HTTP 500")},
                                              {"waitingForThumbnail", QN7ItemState::waitingForThumbnail()},
                                              {"waitingForMovie", QN7ItemState::waitingForMovie()}};
    item.state = states.value(state);
    // With 0 the next attempt is now itself; a negative number leaves it unset.
    if (secondsToNextTry >= 0)
        item.nextAttempt = now.addSecs(secondsToNextTry);
    std::optional<QN7Progress> progress;
    if (sent >= 0)
        progress = QN7Progress{sent, total};
    const std::optional<QN7HalfPairFlag> f = flag < 0 ? std::nullopt : std::optional(QN7HalfPairFlag(flag));
    QCOMPARE(QN7UploadItemRow::spokenStatus(item, f, progress, now), spoken);
}

void tst_Accessibility::rowsOnTheRealPage()
{
    // Declared before the fixture and so destroyed after it: the station never outlives the server
    // it sends to.
    TestHttpServer server;
    // The upload hangs a while: it is "Sending".
    server.setDefaultAnswer(TestHttpServer::Answer::plain(500).after(3000));
    // Replaces the closed port the test station is given by default, so the upload really reaches
    // the server above.
    Fixture f({{"BaseURL", server.url().toString()}});
    QList<Recorded> events;
    recording = &events;
    // Qt hands change events to an update handler only while a screen reader is attached; the
    // program's own events are watched where they are sent.
    AccessibleViews::setObserver(record);
    // Declared after the list and the fixture, so it runs before either is destroyed, also when a
    // failed check leaves the test early. Events sent while the window comes down then find no
    // observer and no dangling list.
    const auto cleanup = qScopeGuard([] {
        AccessibleViews::setObserver({});
        recording = nullptr;
    });

    TestFiles::write(f.dir.filePath("up/a_001.jpg"), QByteArray(200000, 'x'));
    f.station->refresh();
    QVERIFY(f.show(false));
    QN7ForUploadsList *list = f.queue()->forUploadsList();
    QTRY_COMPARE(list->model()->rowCount(), 1);
    // Walks again at each call, which lets QTRY_COMPARE poll it. The text for a missing row
    // differs from an empty description, so the two failures can be told apart.
    const auto described = [&](const QString &name) {
        for (const Element &e : reachable(f.window))
            if (e.name == name && e.role == QAccessible::ListItem)
                return e.description;
        return QStringLiteral("<not there>");
    };
    // Stopped first, so that the row stays at "waiting" long enough to be read.
    f.station->setRunning(false);
    QTRY_COMPARE(described("a_001.jpg"), QStringLiteral("waiting"));

    f.station->setRunning(true);
    // How far the upload has got depends on timing, so any percentage will do at this point; the
    // exact number is tested below. The wait is longer than QTRY's usual five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression("^Sending, \\d+ percent$").match(described("a_001.jpg")).hasMatch(),
                             10000);
    // The row's progress moves (on localhost the whole body is gone before the row is drawn, so
    // the next step is published here, as the upload publishes it): it goes out as the row's value.
    list->view()->viewport()->repaint();
    // Only what the next line causes is to be counted.
    events.clear();
    // 106000 of 200000 bytes is 53 percent.
    f.station->queue()->progressObject(f.dir.filePath("up/a_001.jpg"))->setProgress(QN7Progress{106000, 200000});
    bool valueSent = false;
    // There is no waiting here: the event must have been sent by the time setProgress returns. It
    // comes from the list view, with child naming the row, because a drawn row has no object to
    // send it from.
    for (const Recorded &r : std::as_const(events))
        valueSent = valueSent || (r.type == QAccessible::ValueChanged && r.object == list->view() && r.child >= 0 &&
                                  r.value == "53 percent");
    QVERIFY(valueSent);
    QCOMPARE(described("a_001.jpg"), QStringLiteral("Sending, 53 percent"));
}

void tst_Accessibility::doneRowsAreCheckableWhileSelecting()
{
    Fixture f;
    TestFiles::write(f.dir.filePath("done/b_001.jpg"), "y");
    TestFiles::write(f.dir.filePath("done/b_002.jpg"), "z");
    f.station->refresh();
    QVERIFY(f.show(false));
    f.queue()->tabs()->choose(1);
    QN7DoneTab *done = f.queue()->doneTab();
    QTRY_COMPARE(done->listView()->model()->rowCount(), 2);
    // The row's element as read now (an empty one when it is not there).
    const auto rowNamed = [&](const QString &name) {
        // Returned as a copy, since the list it is found in is gone after the call.
        for (const Element &e : reachable(f.window))
            if (e.name == name && e.role == QAccessible::ListItem)
                return e;
        return Element{};
    };
    // Checked before the states: an empty Element has all its flags off, so "not checkable" would
    // also hold for a row that is not there.
    QCOMPARE(rowNamed("b_001.jpg").role, QAccessible::ListItem);
    QVERIFY(!rowNamed("b_001.jpg").state.checkable);

    QTest::mouseClick(QN7DoneTabTesting::selectButton(*done), Qt::LeftButton);
    // The same button turns selecting on and, further down, off. Only in between can the rows be
    // ticked, and they start unticked.
    QTRY_VERIFY(rowNamed("b_001.jpg").state.checkable);
    QVERIFY(!rowNamed("b_001.jpg").state.checked);
    // Space on the keyboard's row ticks it, as a click does.
    done->listView()->setFocus();
    done->listView()->setCurrentIndex(done->listView()->model()->index(0, 0));
    // The name is read from the model, so the test does not depend on how the two files are
    // sorted.
    const QString first = done->listView()->currentIndex().data().toString();
    QTest::keyClick(done->listView(), Qt::Key_Space);
    QTRY_VERIFY(rowNamed(first).state.checked);

    QTest::mouseClick(QN7DoneTabTesting::selectButton(*done), Qt::LeftButton);
    // Leaving the selection takes the tick boxes away again, also from the row that was ticked.
    QTRY_VERIFY(!rowNamed(first).state.checkable);
}

void tst_Accessibility::tabFollowsTheReadingOrder_data()
{
    // The names must come in this order, but other stops may lie between them, so a new control
    // does not break the test unless it moves one of these.
    QTest::addColumn<bool>("settings");
    QTest::addColumn<QStringList>("inOrder");
    QTest::newRow("upload page") << false
                                 << QStringList{
                                        "$upload",  "$network",   "Settings", "Check account again",           "$run",
                                        "$tablist", "forUploads", "Rescan",   "Show forUpload in File Manager"};
    QTest::newRow("settings page") << true
                                   << QStringList{"$upload",
                                                  "$network",
                                                  "Back to Uploads",
                                                  "Uploads",
                                                  "Account",
                                                  "Location",
                                                  "Photos at once",
                                                  "Upload Folders",
                                                  "Change forUpload folder…",
                                                  "Change doneUpload folder…",
                                                  "Queue",
                                                  "Progress",
                                                  "Uploads — Advanced",
                                                  "Server",
                                                  "Appearance & Taskbar",
                                                  "System",
                                                  "Show in Taskbar"};
}

void tst_Accessibility::tabFollowsTheReadingOrder()
{
    QFETCH(bool, settings);
    QFETCH(QStringList, inOrder);
    Fixture f;
    QVERIFY(f.showWithOnePhoto(settings));
    // The walk starts at the upload light's button, which the data names first as "$upload".
    QWidget *first = f.window->uploadStatusIcon()->light()->view()->button();
    const QList<QWidget *> chain = tabChain(first);
    QStringList names;
    // names and chain run side by side: names.at(i) is what chain.at(i) is called.
    for (QWidget *w : chain) {
        names << focusName(w);
        // Tab never goes into the page that is not on show.
        QVERIFY2(!isInside(w, settings ? static_cast<QWidget *>(f.front()) : f.window->settingsSide()),
                 qPrintable(focusName(w)));
    }
    // The first position where the next name may be found. With the stops A, X, B and the wanted
    // names A, B, the first is found at 0 and moves this to 1, the second is found at 2 and moves
    // it to 3. Wanting B before A would fail, as A is not looked for behind that point.
    qsizetype at = 0;
    for (QString want : inOrder) {
        if (want == "$network")
            want = f.rig.status.statusText();
        if (want == "$upload")
            want = focusName(first);
        if (want == "$run")
            want = f.station->wantsRunning() ? QStringLiteral("Pause uploading") : QStringLiteral("Start uploading");
        qsizetype found = -1;
        for (qsizetype i = at; i < names.size(); ++i) {
            // The tab list is known by its class, as its focus name is not what this test is
            // about.
            const bool tabs = want == "$tablist" && qobject_cast<PillTabs *>(chain.at(i));
            if (tabs || names.at(i) == want) {
                found = i;
                break;
            }
        }
        QVERIFY2(
            found >= 0,
            qPrintable(QStringLiteral("\"%1\" not after position %2 in: %3").arg(want).arg(at).arg(names.join(" → "))));
        at = found + 1;
    }
    // Every fold button of the settings page is on the way.
    if (settings) {
        // This covers sections that the list of names leaves out; their place in the order is not
        // checked.
        for (SettingsSection *s : f.window->settingsSide()->findChildren<SettingsSection *>())
            QVERIFY2(chain.contains(s->foldButton()), qPrintable(s->foldButton()->accessibleName()));
    }
}

void tst_Accessibility::keyboardWorksTheControls()
{
    Fixture f;
    QVERIFY(f.show(false));
    QN7UploadQueueSection *queue = f.queue();

    // Tab to the tabs, arrow to doneUploads, Space: the list switches.
    PillTabs *tabs = queue->tabs();
    tabs->setFocus(Qt::TabFocusReason);
    // Focus can arrive a little later, so it is waited for before the first key.
    QTRY_VERIFY(tabs->hasFocus());
    QCOMPARE(tabs->focusIndex(), 0);
    QTest::keyClick(tabs, Qt::Key_Right);
    QCOMPARE(tabs->focusIndex(), 1);
    // The arrow moves only the focus. The list changes when Space or Return chooses the focused
    // tab.
    QCOMPARE(queue->shownList(), static_cast<QWidget *>(queue->forUploadsList()));
    QTest::keyClick(tabs, Qt::Key_Space);
    QTRY_COMPARE(queue->shownList(), static_cast<QWidget *>(queue->doneTab()));
    // The way back uses Return, so both keys are tried.
    QTest::keyClick(tabs, Qt::Key_Left);
    QTest::keyClick(tabs, Qt::Key_Return);
    QTRY_COMPARE(queue->shownList(), static_cast<QWidget *>(queue->forUploadsList()));

    // Return on the network light opens its popover, as a click does.
    NetworkStatusLight *light = f.window->networkLight();
    light->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(light->hasFocus());
    QTest::keyClick(light, Qt::Key_Return);
    // The pointer is null while there is no popover, so it is tested before it is followed.
    QTRY_VERIFY(light->popover() && light->popover()->isVisible());
    light->popover()->close();
    // Closed may mean hidden or deleted, and either will do. It must be gone before Space is
    // tried, or the old popover would pass for a new one.
    QTRY_VERIFY(!light->popover() || !light->popover()->isVisible());
    // Space too.
    light->setFocus(Qt::TabFocusReason);
    QTest::keyClick(light, Qt::Key_Space);
    QTRY_VERIFY(light->popover() && light->popover()->isVisible());
    light->popover()->close();

    // Space on a fold button folds its section and unfolds it again.
    f.window->openSettings();
    QTRY_VERIFY(!f.window->pages()->isFlipping());
    // The first section found stands for the others, as they are all SettingsSection.
    auto *section = f.window->settingsSide()->findChild<SettingsSection *>();
    QVERIFY(section);
    QVERIFY(section->isExpanded());
    section->foldButton()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(section->foldButton()->hasFocus());
    QTest::keyClick(section->foldButton(), Qt::Key_Space);
    // Checked without waiting, so isExpanded() has to change at once on the key press, whatever
    // the drawing does.
    QVERIFY(!section->isExpanded());
    QAccessibleInterface *fold = QAccessible::queryAccessibleInterface(section->foldButton());
    QVERIFY(fold->state().collapsed && !fold->state().expanded);
    QTest::keyClick(section->foldButton(), Qt::Key_Space);
    QVERIFY(section->isExpanded());
    // The interface fetched while the section was folded is asked again and must report the new
    // state.
    QVERIFY(fold->state().expanded);
}

void tst_Accessibility::selectionAndFoldSendTheirChanges()
{
    Fixture f;
    QList<Recorded> events;
    recording = &events;
    // Qt hands change events to an update handler only while a screen reader is attached; the
    // program's own events are watched where they are sent.
    AccessibleViews::setObserver(record);
    const auto cleanup = qScopeGuard([] {
        AccessibleViews::setObserver({});
        recording = nullptr;
    });
    QVERIFY(f.show(false));
    PillTabs *tabs = f.queue()->tabs();
    // Tested by itself, so that a missing listener shows here and not as missing events further
    // down.
    QVERIFY(AccessibleViews::isListening());

    // Drops what was sent while the window opened.
    events.clear();
    tabs->choose(1);
    QTRY_COMPARE(f.queue()->shownList(), static_cast<QWidget *>(f.queue()->doneTab()));
    QSet<int> changedTabs;
    // Switching from tab 0 to tab 1 changes "selected" on both, so both indexes are expected. A
    // set is used because the order does not matter and a repeated event does no harm.
    for (const Recorded &r : std::as_const(events))
        if (r.type == QAccessible::StateChanged && r.object == tabs && r.changed.selected)
            changedTabs.insert(r.child);
    QCOMPARE(changedTabs, (QSet<int>{0, 1}));

    // A fold button's expanded state.
    f.window->openSettings();
    QTRY_VERIFY(!f.window->pages()->isFlipping());
    auto *section = f.window->settingsSide()->findChild<SettingsSection *>();
    events.clear();
    // Folded by a call and not by a key: the change must be announced whichever way it comes
    // about.
    section->setExpanded(false);
    bool folded = false;
    for (const Recorded &r : std::as_const(events))
        folded =
            folded || (r.type == QAccessible::StateChanged && r.object == section->foldButton() && r.changed.expanded);
    QVERIFY(folded);

    // The folder's "Change…" button: its value follows the folder.
    QN7UploadFolderRow *row = f.window->settingsSide()->foldersSection()->forUploadRow();
    events.clear();
    // Only the row is told the new path. The folder is not made, and the station's settings are
    // not touched by the test.
    row->setPath(f.dir.filePath("elsewhere"));
    bool valueSent = false;
    for (const Recorded &r : std::as_const(events))
        valueSent = valueSent || (r.type == QAccessible::ValueChanged && r.object == row->changeButton() &&
                                  r.value == f.dir.filePath("elsewhere"));
    QVERIFY(valueSent);
    // A screen reader may hear the event or ask for the value later; both must give the new path.
    QCOMPARE(QAccessible::queryAccessibleInterface(row->changeButton())->text(QAccessible::Value),
             f.dir.filePath("elsewhere"));
}

void tst_Accessibility::descriptionsArePlainText_data()
{
    QTest::addColumn<bool>("settings");
    QTest::newRow("upload page") << false;
    QTest::newRow("settings page") << true;
}

// A description is read out as it stands: markup would be spelled out or dropped with its text.
void tst_Accessibility::descriptionsArePlainText()
{
    QFETCH(bool, settings);
    Fixture f;
    QVERIFY(f.showWithOnePhoto(settings));
    // Matches a tag such as "<b>" or "</p>" and five common entities such as "&amp;". A bare "a <
    // b" passes, because a letter, "/" or "!" has to follow the bracket directly.
    static const QRegularExpression markup(QStringLiteral("<[a-zA-Z/!][^>]*>|&(amp|lt|gt|quot|nbsp);"));
    const QList<Element> all = reachable(f.window);
    QStringList marked;
    int described = 0;
    for (const Element &e : all) {
        if (e.state.invisible || e.description.isEmpty())
            continue;
        ++described;
        if (markup.match(e.description).hasMatch())
            marked << describe(e) + ": " + e.description;
    }
    QVERIFY2(marked.isEmpty(), qPrintable(marked.join("\n")));
    // With no descriptions at all the check above would pass for nothing.
    QVERIFY(described > 0);
    // What the tooltips say, as plain text.
    const QString shown = settings ? f.dir.filePath("up") : f.rig.status.statusText();
    // The element is found by a text and must have that same text as its description. A null
    // result is caught first, since the next check follows the pointer.
    const Element *e = findNamed(all, shown);
    QVERIFY2(e, qPrintable(shown));
    QCOMPARE(e->description, shown);
}

void tst_Accessibility::popoversAreReachable_data()
{
    QTest::addColumn<bool>("network");
    QTest::newRow("upload light") << false;
    QTest::newRow("network light") << true;
}

// A popover opened from a toolbar light is read from the window: a dialog under its light, with
// its texts and buttons; once closed it is gone.
void tst_Accessibility::popoversAreReachable()
{
    QFETCH(bool, network);
    Fixture f;
    QVERIFY(f.showWithOnePhoto(false));
    UploadStatusLightView *view = f.window->uploadStatusIcon()->light()->view();
    QAbstractButton *owner = network ? static_cast<QAbstractButton *>(f.window->networkLight()) : view->button();
    // Asked anew each time, since the popover does not exist until the light is clicked and may be
    // gone once it is closed.
    const auto popover = [&]() -> QWidget * {
        return network ? static_cast<QWidget *>(f.window->networkLight()->popover()) : view->popover();
    };
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(owner);
    QVERIFY(button->state().hasPopup);
    // The button goes from collapsed to expanded and back, so its first state is checked before
    // the click.
    QVERIFY(button->state().collapsed);
    owner->click();
    QTRY_VERIFY(popover() && popover()->isVisible());
    QWidget *shown = popover();

    // Taken while the popover is open; all the checks up to its closing use this one walk.
    const QList<Element> all = reachable(f.window);
    const Element *dialog = nullptr;
    // Found by its object, so the popover's name can be tested afterwards instead of being
    // assumed.
    for (const Element &e : all)
        if (e.iface->object() == shown)
            dialog = &e;
    QVERIFY2(dialog, "the popover is not reachable from the window");
    QCOMPARE(dialog->role, QAccessible::Dialog);
    QVERIFY(!dialog->name.isEmpty());
    // On screen the popover is a window of its own, but in the tree it hangs under the light that
    // opened it.
    QCOMPARE(dialog->iface->parent()->object(), owner);
    QVERIFY(button->state().expanded);

    // Its texts and its buttons, each by what it says.
    const auto reached = [&](QObject *object, const QString &name) {
        // A null name, as a button without text may have, asks only that the element has some
        // name. Any other must match exactly.
        for (const Element &e : all)
            if (e.iface->object() == object && (name.isNull() ? !e.name.isEmpty() : e.name == name))
                return true;
        return false;
    };
    int texts = 0;
    for (QLabel *label : shown->findChildren<QLabel *>()) {
        // Measured against the popover: labels it hides in its present state, and empty ones, need
        // not be read.
        if (!label->isVisibleTo(shown) || label->text().isEmpty())
            continue;
        ++texts;
        QVERIFY2(reached(label, label->text()), qPrintable(label->text()));
    }
    // Keeps the loop from passing without having tested anything.
    QVERIFY(texts >= 2);
    const QList<QAbstractButton *> buttons = shown->findChildren<QAbstractButton *>();
    QVERIFY(!buttons.isEmpty());
    for (QAbstractButton *b : buttons) {
        if (!b->isVisibleTo(shown))
            continue;
        QVERIFY2(reached(b, b->text()), qPrintable(b->text()));
        // Its way up leads to the window, as a screen reader follows it from the focus.
        QAccessibleInterface *up = QAccessible::queryAccessibleInterface(b);
        // Stops at the window, at a missing parent or after 40 steps, which ends the climb if
        // parents form a ring. The check after it tells which it was.
        for (int depth = 0; up && up->object() != f.window && depth < 40; ++depth)
            up = up->parent();
        QVERIFY2(up && up->object() == f.window, qPrintable(b->text()));
    }

    shown->close();
    QTRY_VERIFY(!popover() || !popover()->isVisible());
    // A closed popover may still exist as a hidden object, and then nothing of it may be
    // reachable. If it has been deleted, there is nothing to compare with.
    for (const Element &e : reachable(f.window))
        QVERIFY2(!popover() || !isInside(e.iface->object(), popover()), qPrintable(describe(e)));
    QVERIFY(QAccessible::queryAccessibleInterface(owner)->state().collapsed);
}

void tst_Accessibility::rowLosesFocusWithTheList_data()
{
    QTest::addColumn<bool>("done");
    QTest::newRow("forUploads") << false;
    QTest::newRow("doneUploads") << true;
}

// The keyboard's row reads as focused only while its list has the focus.
void tst_Accessibility::rowLosesFocusWithTheList()
{
    QFETCH(bool, done);
    Fixture f;
    TestFiles::write(f.dir.filePath("done/b_001.jpg"), "y");
    QVERIFY(f.showWithOnePhoto(false));
    const QString name = done ? QStringLiteral("b_001.jpg") : QStringLiteral("a_001.jpg");
    // Both lists are QListViews, so the rest of the test is the same for either.
    QListView *list = done ? f.queue()->doneTab()->listView() : f.queue()->forUploadsList()->view();
    if (done) {
        f.queue()->tabs()->choose(1);
        QTRY_COMPARE(f.queue()->shownList(), static_cast<QWidget *>(f.queue()->doneTab()));
        // The fixture waits only for the forUploads row, so the done row has to be waited for
        // here.
        QTRY_COMPARE(list->model()->rowCount(), 1);
    }
    const auto row = [&] {
        for (const Element &e : reachable(f.window))
            if (e.name == name && e.role == QAccessible::ListItem)
                return e;
        return Element{};
    };
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    // The row is looked up by its name, since its position depends on the sorting.
    for (int i = 0; i < list->model()->rowCount(); ++i)
        if (list->model()->index(i, 0).data().toString() == name)
            list->setCurrentIndex(list->model()->index(i, 0));
    // Comes first because the empty Element for a missing row is not focused either, which would
    // satisfy the later checks.
    QCOMPARE(row().role, QAccessible::ListItem);
    QVERIFY(row().state.focused);
    // Kept to show that the list remembers its row while the focus is elsewhere.
    const int current = list->currentIndex().row();

    // Tab goes on to the footer.
    QTest::keyClick(list, Qt::Key_Tab);
    QTRY_VERIFY(!list->hasFocus());
    // A failure names the widget that has the focus instead.
    QVERIFY2(!row().state.focused, qPrintable(focusName(QApplication::focusWidget())));
    // The tabs.
    f.queue()->tabs()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(f.queue()->tabs()->hasFocus());
    QVERIFY(!row().state.focused);

    // Back in the list, on the row it was on.
    list->setFocus(Qt::BacktabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(list->currentIndex().row(), current);
    // The row reads as focused again without being chosen anew.
    QVERIFY(row().state.focused);
}

// A done row reads its name, then what the row shows beside it: the code and account, the time
// and the size.
void tst_Accessibility::doneRowsAreDescribed()
{
    Fixture f;
    TestFiles::write(f.dir.filePath("done/b_001.jpg"), "yy");
    f.station->refresh();
    QVERIFY(f.show(false));
    f.queue()->tabs()->choose(1);
    QTRY_COMPARE(f.queue()->doneTab()->listView()->model()->rowCount(), 1);
    // Read after the row has appeared, so there is an entry at 0. Its own date and size go into
    // the expected text.
    const DoneUploadEntry entry = f.station->done()->entries().at(0);
    const QString expected = QStringLiteral("code b \u00b7 %1 \u00b7 %2")
                                 .arg(QN7DoneTexts::dateText(entry.date), ByteCount::text(entry.size));
    // Stays like this if the row is not found, which makes the failure message clear.
    QString description = QStringLiteral("<not there>");
    for (const Element &e : reachable(f.window))
        if (e.name == QStringLiteral("b_001.jpg") && e.role == QAccessible::ListItem)
            description = e.description;
    QCOMPARE(description, expected);
}

// Makes the QApplication the widgets need and runs the slots. The moc file is included below
// because the class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(tst_Accessibility)
#include "tst_Accessibility.moc"
