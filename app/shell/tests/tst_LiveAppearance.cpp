// A live switch of the look, through the settings page's picker, over the main window as the
// shell builds it: every text on both pages stays readable against what lies behind it, every
// control is drawn as in a window started in the new look, and the symbols that say a state
// stand out from what lies behind them.

#include "Appearance.h"
#include "FrontSide.h"
#include "MainWindow.h"
#include "MonitorRig.h"
#include "NetworkStatusLight.h"
#include "QN7ForUploadsList.h"
#include "QN7ForUploadsModel.h"
#include "QN7ForUploadsStatus.h"
#include "QN7UploadQueueSection.h"
#include "QN7UploadAccountSection.h"
#include "QN7UploadFolderRow.h"
#include "QN7UploadItemRow.h"
#include "QN7UploadStatusLight.h"
#include "RunPauseButton.h"
#include "StatusLight.h"
#include "UploadStatusIcon.h"
#include "UploadStatusLightView.h"
#include "ProbeTestServer.h"
#include "QN7UploadPrefs.h"
#include "ReduceMotion.h"
#include "SettingsSide.h"
#include "SettingsStore.h"
#include "SystemColors.h"
#include "TestStation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace {
struct Fixture : TestStation {
    MonitorRig rig{MonitorRig::loopbackConfiguration(ProbeTestServer::closedPort())};
    MainWindow *window()
    {
        QN7UploadStation *s = station.get();
        return new MainWindow(
            s, &rig.status, [s](QWidget *parent) { return new FrontSide(s, parent); }, &store);
    }
};

// What is painted behind a widget: the nearest widget that fills its own background, else the
// window.
QColor backgroundBehind(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(p); area && area->viewport()->autoFillBackground())
            return area->viewport()->palette().color(area->viewport()->backgroundRole());
        if (p->autoFillBackground() || p->isWindow())
            return p->palette().color(p->backgroundRole());
    }
    return w->palette().color(QPalette::Window);
}

bool isGrey(const QColor &c)
{
    return c.hsvSaturation() < 40;
}

QString describe(const QWidget *w, const QString &text)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), text.left(50));
}

// Every shown, enabled text of the page whose contrast falls short: 4.5:1 for text in the
// look's text colour or a signal colour, 3:1 for grey secondary text.
QStringList shortfalls(QWidget *page)
{
    QStringList out;
    const auto check = [&](const QWidget *w, const QString &text, QColor ink, const QColor &bg, double need) {
        ink = SystemColors::over(ink, bg);
        const double ratio = SystemColors::contrast(ink, bg);
        if (ratio + 1e-6 < need)
            out << QStringLiteral("%1: %2 on %3 is %4:1, needs %5:1")
                       .arg(describe(w, text), ink.name(), bg.name())
                       .arg(ratio, 0, 'f', 2)
                       .arg(need);
    };
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(page->window()) || !label->isEnabled() || label->text().isEmpty())
            continue;
        const QColor bg = backgroundBehind(label);
        const QColor ink = label->palette().color(label->foregroundRole());
        // The look's text colour, as the label inherits it.
        const QColor primary = label->parentWidget()->palette().color(QPalette::WindowText);
        const bool secondary = ink != primary && isGrey(ink);
        check(label, label->text(), ink, bg, secondary ? 3.0 : 4.5);
        // Colours written into rich text.
        static const QRegularExpression colour(QStringLiteral("color:\\s*(#[0-9a-fA-F]{6})"));
        for (auto it = colour.globalMatch(label->text()); it.hasNext();) {
            const QColor c(it.next().captured(1));
            check(label, label->text(), c, bg, isGrey(c) ? 3.0 : 4.5);
        }
    }
    for (QLineEdit *field : page->findChildren<QLineEdit *>()) {
        if (!field->isVisibleTo(page->window()) || !field->isEnabled() || field->text().isEmpty())
            continue;
        check(field, field->text(), field->palette().color(QPalette::Text), field->palette().color(QPalette::Base),
              4.5);
    }
    return out;
}

// What the screen shows of a widget: the window's rendered pixels under the widget's rectangle
// (local: a part of it), with the backgrounds of everything behind it.
QImage onScreen(QWidget *w, QRect local = QRect())
{
    if (local.isNull())
        local = w->rect();
    QWidget *top = w->window();
    const QImage image =
        top->grab(QRect(w->mapTo(top, local.topLeft()), local.size())).toImage().convertToFormat(QImage::Format_RGB32);
    return image;
}

// The colour most pixels have: the background.
QColor commonest(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

// The pixels that stand out from the background by at least ratio, and the one that stands out
// most.
struct Ink {
    int pixels = 0;
    QColor strongest;
    double contrast = 1;
};
Ink inkOn(const QImage &image, const QColor &background, double ratio)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            const double contrast = SystemColors::contrast(c, background);
            if (contrast >= ratio)
                ++ink.pixels;
            if (contrast > ink.contrast) {
                ink.contrast = contrast;
                ink.strongest = c;
            }
        }
    return ink;
}

QString report(const QString &what, const Ink &ink, const QColor &background)
{
    return QStringLiteral("%1: strongest %2 on %3 at %4:1, %5 pixels")
        .arg(what, ink.strongest.name(), background.name())
        .arg(ink.contrast, 0, 'f', 2)
        .arg(ink.pixels);
}

// Whether a widget, or any widget inside it, has been painted since the watch began.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *widget) : m_widget(widget) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && m_widget &&
            (watched == m_widget || m_widget->isAncestorOf(static_cast<QWidget *>(watched))))
            m_painted = true;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    bool m_painted = false;
};

// Asks for a paint of the page and waits for it: the events a change posted before (layouts,
// palettes, polish, the switch of page) have then been handled, and the window shows the result.
bool painted(QWidget *page)
{
    PaintWatch watch(page);
    page->update();
    return QTest::qWaitFor([&] { return watch.painted(); }, 5000);
}

// What the shown page waits for from work off the main thread: a folder row asks whether its
// path is a folder each time it shows, and draws the path red until the answer says it is; a row
// of the forUpload list asks its file's size when first painted, and shows none until then; the
// upload page's status line counts the files done today once the station has read the done
// folder. A window just opened has the first two later than one open for a while, and one shown
// just after the station started may come before the third.
QStringList answersAwaited(const QN7UploadStation *station, MainWindow *w)
{
    QStringList out;
    for (const QN7UploadFolderRow *row : w->findChildren<QN7UploadFolderRow *>())
        if (row->isVisibleTo(w) && row->pathTestPending())
            out << QStringLiteral("whether %1 is a folder").arg(row->path());
    if (w->uploadPage()->isVisibleTo(w) && !station->counts().doneLoaded)
        out << QStringLiteral("the done folder's reading");
    QN7ForUploadsList *list = static_cast<FrontSide *>(w->uploadPage())->queueSection()->forUploadsList();
    const auto *rows = qobject_cast<QN7UploadItemRow *>(list->view()->itemDelegate());
    if (!list->isVisibleTo(w) || !rows)
        return out;
    const QN7ForUploadsModel *model = list->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QN7ForUploadsModel::Entry &entry = model->entries().at(r);
        if (entry.kind == QN7ForUploadsModel::Entry::Kind::row &&
            rows->texts(model->index(r)).code == QN7UploadItemRow::codeLine(entry.row.item.code, std::nullopt))
            out << QStringLiteral("the size of %1").arg(entry.row.item.fileName);
    }
    return out;
}

// Shows the page, waits for the answers it awaits and then for its paint: empty when it is so,
// else what it still waits for.
QString settledPage(const QN7UploadStation *station, MainWindow *w, bool settings)
{
    if (w->showingSettings() != settings)
        w->switchPages();
    if (!QTest::qWaitFor([&] { return w->showingSettings() == settings; }, 5000))
        return QStringLiteral("the page did not turn");
    if (!QTest::qWaitFor([&] { return answersAwaited(station, w).isEmpty(); }, 10000))
        return QStringLiteral("still waiting for ") + answersAwaited(station, w).join(QStringLiteral(", "));
    if (!painted(settings ? static_cast<QWidget *>(w->settingsSide()) : w->uploadPage()))
        return QStringLiteral("the page was not painted");
    return {};
}

// The symbol buttons of both pages (icons without a title: the section chevrons, "Show … in File
// Manager", the page button, …), each with the contrast of its strongest rendered pixel against
// the button's background.
QMap<QString, double> symbolContrasts(const QN7UploadStation *station, MainWindow *w)
{
    QMap<QString, double> out;
    for (const bool settings : {true, false}) {
        if (!settledPage(station, w, settings).isEmpty())
            return {}; // no symbols: the comparison fails
        QWidget *page = settings ? w->settingsSide()->widget() : w->uploadPage();
        QList<QToolButton *> buttons = page->findChildren<QToolButton *>();
        buttons << w->pageButton();
        int index = 0;
        for (QToolButton *b : std::as_const(buttons)) {
            if (!b->isVisibleTo(w) || b->icon().isNull() || b->toolButtonStyle() == Qt::ToolButtonTextOnly)
                continue;
            if (settings)
                w->settingsSide()->ensureWidgetVisible(b);
            QCoreApplication::processEvents();
            const QImage image = onScreen(b);
            const QColor background = commonest(image);
            const QString name = QStringLiteral("%1 %2 \"%3\" #%4")
                                     .arg(settings ? "settings" : "upload", b->metaObject()->className(),
                                          b->accessibleName().isEmpty() ? b->toolTip() : b->accessibleName())
                                     .arg(index++);
            out.insert(name, inkOn(image, background, 1.0).contrast);
        }
    }
    return out;
}

void pickLook(MainWindow *w, const QString &title)
{
    if (!w->showingSettings())
        w->switchPages();
    QAbstractButton *button = nullptr;
    for (QAbstractButton *b : w->settingsSide()->findChildren<QAbstractButton *>())
        if (b->text() == title && b->isCheckable())
            button = b;
    QVERIFY2(button, qPrintable(title));
    w->settingsSide()->ensureWidgetVisible(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
}

// The footer's state line under the list of waiting files.
QN7ForUploadsStatus *footerStatus(MainWindow *w)
{
    return static_cast<FrontSide *>(w->uploadPage())
        ->queueSection()
        ->forUploadsList()
        ->findChild<QN7ForUploadsStatus *>();
}

// The upload light's popover, opened from its button as a click does.
QWidget *openLightPopover(MainWindow *w)
{
    UploadStatusLightView *view = w->uploadStatusIcon()->light()->view();
    view->button()->click();
    if (!QTest::qWaitFor([&] { return view->popover() != nullptr; }, 5000))
        return nullptr;
    QWidget *popover = view->popover();
    QCoreApplication::processEvents();
    return popover;
}

bool closeLightPopover(MainWindow *w)
{
    UploadStatusLightView *view = w->uploadStatusIcon()->light()->view();
    if (QWidget *popover = view->popover())
        popover->close();
    return QTest::qWaitFor([&] { return view->popover() == nullptr; }, 5000);
}

// The rendered pixels of one control (the light's popover opened for the control in it), or of
// a whole page, with its page settled; a null image and why when it could not be had.
struct Rendering {
    QImage image;
    QString fault;
    // What the page said meanwhile (below).
    QStringList said;
};

// What a page says, in texts and in states shown by colour only: two renderings that differ
// here show different things, rather than one thing drawn differently.
QStringList saidOn(QWidget *page)
{
    QStringList out;
    for (const QLabel *label : page->findChildren<QLabel *>())
        if (label->isVisibleTo(page) && !label->text().isEmpty())
            out << QStringLiteral("%1 \"%2\"")
                       .arg(QString::fromLatin1(label->metaObject()->className()), label->text());
    for (const QN7UploadFolderRow *row : page->findChildren<QN7UploadFolderRow *>())
        if (row->isVisibleTo(page))
            out << QStringLiteral("%1 %2 a folder").arg(row->path(), row->pathIsDirectory() ? "is" : "is not");
    for (const QN7ForUploadsList *list : page->findChildren<QN7ForUploadsList *>()) {
        const auto *rows = qobject_cast<QN7UploadItemRow *>(list->view()->itemDelegate());
        for (int r = 0; rows && list->isVisibleTo(page) && r < list->model()->rowCount(); ++r) {
            const QN7UploadItemRow::Texts texts = rows->texts(list->model()->index(r));
            out << QStringLiteral("row \"%1 | %2 | %3\"").arg(texts.name, texts.code, texts.status);
        }
    }
    return out;
}

// The lines one of two pages says that the other does not.
QString saidApart(const QStringList &live, const QStringList &fresh)
{
    QStringList out;
    for (const QString &line : live)
        if (!fresh.contains(line))
            out << QStringLiteral("live only: ") + line;
    for (const QString &line : fresh)
        if (!live.contains(line))
            out << QStringLiteral("new window only: ") + line;
    return out.join('\n');
}
Rendering renderedControl(const QN7UploadStation *station, MainWindow *w, const QString &control)
{
    const bool settings = control == QLatin1String("settings page");
    if (const QString fault = settledPage(station, w, settings); !fault.isEmpty())
        return {{}, control + QStringLiteral(": ") + fault, {}};
    const QStringList said = saidOn(settings ? w->settingsSide()->widget() : w->uploadPage());
    const auto found = [&](const QImage &image) {
        return Rendering{image, image.isNull() ? control + QStringLiteral(" is not there") : QString(), said};
    };
    // The whole page, whatever part of it is scrolled into view.
    if (settings)
        return found(w->settingsSide()->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32));
    if (control == QLatin1String("upload page"))
        return found(onScreen(w->uploadPage()));
    if (control == QLatin1String("pause button") || control == QLatin1String("play button"))
        return found(onScreen(static_cast<FrontSide *>(w->uploadPage())->runButton()));
    if (control == QLatin1String("footer symbol")) {
        QN7ForUploadsStatus *status = footerStatus(w);
        QLabel *icon = status ? status->findChild<QLabel *>(QStringLiteral("statusIcon")) : nullptr;
        return found(icon ? onScreen(icon) : QImage());
    }
    if (control == QLatin1String("Open Settings")) {
        QWidget *popover = openLightPopover(w);
        if (!popover)
            return found({});
        QImage image;
        for (QPushButton *b : popover->findChildren<QPushButton *>())
            if (b->text() == control)
                image = onScreen(b);
        return found(closeLightPopover(w) ? image : QImage());
    }
    return found({});
}

// What is drawn at a point of a page's rendering: the innermost widget there, and its text.
QString shownAt(MainWindow *w, const QString &control, QPoint at)
{
    QWidget *page = nullptr;
    if (control == QLatin1String("settings page"))
        page = w->settingsSide()->widget();
    else if (control == QLatin1String("upload page"))
        page = w->uploadPage();
    QWidget *child = page ? page->childAt(at) : nullptr;
    if (!child)
        return control;
    QString text;
    if (auto *label = qobject_cast<QLabel *>(child))
        text = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(child))
        text = button->text();
    return describe(child, text);
}

// Where two renderings of one control differ most: the largest difference of a colour channel,
// and the pixel it was found at.
struct Difference {
    int most = 0;
    QPoint at;
    QColor live, fresh;
};
Difference differenceOf(const QImage &live, const QImage &fresh)
{
    Difference d;
    for (int y = 0; y < std::min(live.height(), fresh.height()); ++y)
        for (int x = 0; x < std::min(live.width(), fresh.width()); ++x) {
            const QColor a = live.pixelColor(x, y), b = fresh.pixelColor(x, y);
            const int diff =
                std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            if (diff > d.most)
                d = {diff, QPoint(x, y), a, b};
        }
    return d;
}
} // namespace

class TestLiveAppearance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ReduceMotion::setEnabled(true); }
    void textStaysReadable_data();
    void textStaysReadable();
    void stateColoursStandOut_data();
    void stateColoursStandOut();
    void symbolsFollowTheLook_data();
    void symbolsFollowTheLook();
    void lightsStandOutThroughThePulse_data();
    void lightsStandOutThroughThePulse();
    void controlsLookAsInAFreshWindow_data();
    void controlsLookAsInAFreshWindow();
    void footerSymbolsStandOut_data();
    void footerSymbolsStandOut();
};

void TestLiveAppearance::textStaysReadable_data()
{
    QTest::addColumn<QStringList>("looks");
    QTest::newRow("light to dark") << QStringList{"Light", "Dark"};
    QTest::newRow("dark to light") << QStringList{"Dark", "Light"};
    QTest::newRow("light, dark, system, dark") << QStringList{"Light", "Dark", "System", "Dark"};
}

void TestLiveAppearance::textStaysReadable()
{
    QFETCH(QStringList, looks);
    Fixture f;
    // A folder that is not there: its path shows in red.
    f.store.setValue("prefUploadSet_qn7_DoneFolder", f.dir.filePath("missing"));
    f.station->applySettings();
    std::unique_ptr<MainWindow> w(f.window());
    w->resize(680, 760);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    for (const QString &look : looks) {
        pickLook(w.get(), look);
        QCOMPARE(Appearance::current(), Appearance::modeFromString(look));
        const QString settingsShown = settledPage(f.station.get(), w.get(), true);
        QVERIFY2(settingsShown.isEmpty(), qPrintable(settingsShown));
        const QStringList settings = shortfalls(w->settingsSide()->widget());
        QVERIFY2(settings.isEmpty(), qPrintable(look + " settings page:\n" + settings.join('\n')));
        // The page button's symbol is drawn in the look's text colour.
        const QImage symbol = w->pageButton()->icon().pixmap(16).toImage();
        QColor darkest = Qt::white, lightest = Qt::black;
        for (int y = 0; y < symbol.height(); ++y)
            for (int x = 0; x < symbol.width(); ++x) {
                const QColor c = symbol.pixelColor(x, y);
                if (c.alpha() < 200)
                    continue;
                if (c.lightness() < darkest.lightness())
                    darkest = c;
                if (c.lightness() > lightest.lightness())
                    lightest = c;
            }
        const QColor window = w->palette().color(QPalette::Window);
        const QColor ink = Appearance::isDark(w->palette()) ? lightest : darkest;
        QVERIFY2(SystemColors::contrast(ink, window) >= 3.0,
                 qPrintable(look + ": page button symbol " + ink.name() + " on " + window.name()));
        const QString uploadShown = settledPage(f.station.get(), w.get(), false);
        QVERIFY2(uploadShown.isEmpty(), qPrintable(uploadShown));
        const QStringList upload = shortfalls(w->uploadPage());
        QVERIFY2(upload.isEmpty(), qPrintable(look + " upload page:\n" + upload.join('\n')));
    }
    Appearance::apply(Appearance::Mode::System);
}

void TestLiveAppearance::stateColoursStandOut_data()
{
    QTest::addColumn<QString>("look");
    QTest::newRow("light") << QStringLiteral("Light");
    QTest::newRow("dark") << QStringLiteral("Dark");
}

// Colours that carry a state, measured on the window's rendered pixels after a live switch of
// the look: symbols and controls stand out from what is behind them by 3:1, text by 4.5:1.
void TestLiveAppearance::stateColoursStandOut()
{
    QFETCH(QString, look);
    Fixture f;
    f.station->setRunning(true);
    f.station->hold(QStringLiteral("refused"));
    std::unique_ptr<MainWindow> w(f.window());
    w->resize(680, 760);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    pickLook(w.get(), look);
    const QString settingsShown = settledPage(f.station.get(), w.get(), true);
    QVERIFY2(settingsShown.isEmpty(), qPrintable(settingsShown));

    // The held warning is red, and reads as text.
    QLabel *held = w->settingsSide()->widget()->findChild<QN7UploadAccountSection *>()->heldWarning();
    QVERIFY(held->isVisibleTo(w.get()));
    w->settingsSide()->ensureWidgetVisible(held);
    QCoreApplication::processEvents();
    {
        const QImage image = onScreen(held);
        const QColor background = commonest(image);
        // Text is drawn smoothed: its ink shows whole only where a stroke covers a pixel, so the
        // strongest pixel stands for the ink.
        const Ink ink = inkOn(image, background, 4.5);
        QVERIFY2(ink.pixels >= 1, qPrintable(report(look + " held warning", ink, background)));
        const int hue = ink.strongest.hsvHue();
        QVERIFY2(ink.strongest.hsvSaturation() > 120 && (hue < 15 || hue > 345),
                 qPrintable(report(look + " held warning is not red", ink, background)));
    }

    // The chosen look is marked: its segment stands out from the section behind it and from the
    // segments beside it, and its title reads on it.
    {
        QAbstractButton *chosen = nullptr;
        QList<QAbstractButton *> others;
        for (QAbstractButton *b : w->settingsSide()->findChildren<QAbstractButton *>()) {
            if (!b->isCheckable() || !QStringList{"System", "Light", "Dark"}.contains(b->text()))
                continue;
            if (b->text() == look)
                chosen = b;
            else
                others << b;
        }
        QVERIFY(chosen && chosen->isChecked() && others.size() == 2);
        w->settingsSide()->ensureWidgetVisible(chosen);
        QCoreApplication::processEvents();
        const QColor section = commonest(onScreen(chosen->parentWidget()));
        const QImage face = onScreen(chosen, chosen->rect().adjusted(3, 3, -3, -3));
        const QColor fill = commonest(face);
        QVERIFY2(SystemColors::contrast(fill, section) >= 3.0,
                 qPrintable(look + ": chosen segment " + fill.name() + " on " + section.name()));
        for (QAbstractButton *other : others) {
            const QColor otherFill = commonest(onScreen(other, other->rect().adjusted(3, 3, -3, -3)));
            QVERIFY2(SystemColors::contrast(fill, otherFill) >= 3.0,
                     qPrintable(look + ": chosen segment " + fill.name() + " beside " + otherFill.name()));
        }
        const Ink title = inkOn(face, fill, 4.5);
        QVERIFY2(title.pixels >= 1, qPrintable(report(look + " chosen segment's title", title, fill)));
    }

    const QString uploadShown = settledPage(f.station.get(), w.get(), false);
    QVERIFY2(uploadShown.isEmpty(), qPrintable(uploadShown));

    // The run / pause switch in both of its states.
    RunPauseButton *run = static_cast<FrontSide *>(w->uploadPage())->runButton();
    for (const bool running : {true, false}) {
        f.station->setRunning(running);
        QCoreApplication::processEvents();
        const QImage image = onScreen(run);
        const QColor background = commonest(image);
        const Ink ink = inkOn(image, background, 3.0);
        QVERIFY2(ink.pixels >= 40, qPrintable(report(look + (running ? " pause" : " play"), ink, background)));
    }

    // The symbols inside the two toolbar lights, in each state, against the disc they sit on.
    // The network light stops following the monitor meanwhile, which may finish a check.
    QObject::disconnect(&f.rig.status, nullptr, w->networkLight(), nullptr);
    QList<StatusLight *> lights{w->uploadStatusIcon()->light()->view()->light(),
                                w->networkLight()->findChild<StatusLight *>()};
    for (StatusLight *light : lights) {
        QVERIFY(light);
        for (const auto state : {StatusLight::State::ready, StatusLight::State::attention, StatusLight::State::problem,
                                 StatusLight::State::busy}) {
            light->setState(state);
            QTRY_VERIFY(light->shownState() == state && !light->face().color);
            light->repaint();
            // Inside the border ring: the symbol and what lies behind it.
            const QRect inside = light->discRect().adjusted(3.5, 3.5, -3.5, -3.5).toAlignedRect();
            const QImage image = onScreen(light, inside);
            const QColor background = commonest(image);
            const Ink ink = inkOn(image, background, 3.0);
            QVERIFY2(ink.pixels >= 6,
                     qPrintable(report(QStringLiteral("%1 light symbol, state %2").arg(look).arg(int(state)), ink,
                                       background)));
        }
    }
    Appearance::apply(Appearance::Mode::System);
}

void TestLiveAppearance::symbolsFollowTheLook_data()
{
    QTest::addColumn<QStringList>("looks");
    QTest::newRow("light to dark") << QStringList{"Light", "Dark"};
    QTest::newRow("dark to light") << QStringList{"Dark", "Light"};
}

// After a live switch of the look every symbol button of both pages (the section chevrons and
// the folder symbols of the settings rows and of the done page's footer among them) stands out
// from what is behind it as it does in a window made in that look, as after a restart.
void TestLiveAppearance::symbolsFollowTheLook()
{
    QFETCH(QStringList, looks);
    Fixture f;
    // The done page shows, with its footer.
    f.store.setValue(f.station->prefs().key(QN7UploadPrefs::Key::listTab), "doneUploads");
    std::unique_ptr<MainWindow> w(f.window());
    w->resize(680, 760);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    for (const QString &look : looks)
        pickLook(w.get(), look);
    const QMap<QString, double> live = symbolContrasts(f.station.get(), w.get());
    w.reset();

    std::unique_ptr<MainWindow> fresh(f.window());
    fresh->resize(680, 760);
    fresh->show();
    QVERIFY(QTest::qWaitForWindowExposed(fresh.get()));
    const QMap<QString, double> restarted = symbolContrasts(f.station.get(), fresh.get());

    QCOMPARE(live.keys(), restarted.keys());
    int chevrons = 0, folders = 0;
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        const QString what = looks.join(" to ") + ", " + it.key();
        QVERIFY2(it.value() >= restarted.value(it.key()) - 0.05,
                 qPrintable(QStringLiteral("%1: %2:1 live, %3:1 in a new window")
                                .arg(what)
                                .arg(it.value(), 0, 'f', 2)
                                .arg(restarted.value(it.key()), 0, 'f', 2)));
        QVERIFY2(it.value() >= 3.0, qPrintable(QStringLiteral("%1: %2:1").arg(what).arg(it.value(), 0, 'f', 2)));
        if (it.key().contains(" in File Manager"))
            ++folders;
        else if (it.key().startsWith("settings QToolButton"))
            ++chevrons;
    }
    // Both folder rows and the done page's footer; the settings sections' chevrons.
    QVERIFY2(folders >= 3, qPrintable(live.keys().join('\n')));
    QVERIFY2(chevrons >= 3, qPrintable(live.keys().join('\n')));
    Appearance::apply(Appearance::Mode::System);
}

void TestLiveAppearance::lightsStandOutThroughThePulse_data()
{
    QTest::addColumn<QString>("look");
    QTest::newRow("light") << QStringLiteral("Light");
    QTest::newRow("dark") << QStringLiteral("Dark");
}

// The two tool bar lights, in every state, after a live switch of the look and with motion on,
// on the window's rendered pixels: the symbol stands out from its disc by 4.5:1 and the border
// from the tool bar by 3:1, in every frame the pulse of a light in trouble draws.
void TestLiveAppearance::lightsStandOutThroughThePulse()
{
    QFETCH(QString, look);
    Fixture f;
    f.station->setRunning(true);
    std::unique_ptr<MainWindow> w(f.window());
    w->resize(680, 760);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    pickLook(w.get(), look);
    w->switchPages();
    QTRY_VERIFY(!w->showingSettings());
    ReduceMotion::setEnabled(false);
    QObject::disconnect(&f.rig.status, nullptr, w->networkLight(), nullptr);
    const QList<StatusLight *> lights{w->uploadStatusIcon()->light()->view()->light(),
                                      w->networkLight()->findChild<StatusLight *>()};
    for (StatusLight *light : lights) {
        QVERIFY(light);
        const QStringList symbols = light == lights.first()
                                        ? QStringList{"icloud.and.arrow.up", "exclamationmark.icloud", "pause.circle"}
                                        : QStringList{"wifi.slash", "wifi"};
        for (const QString &symbol : symbols) {
            light->setSystemImage(symbol);
            for (const auto state :
                 {StatusLight::State::ready, StatusLight::State::attention, StatusLight::State::problem}) {
                light->setState(state);
                QTRY_VERIFY(light->shownState() == state && !light->face().color);
                // A pulse lasts 1.25 s: frames 45 ms apart over more than one of them.
                const int frames = StatusLight::throbs(light->face()) ? 32 : 1;
                for (int frame = 0; frame < frames; ++frame) {
                    if (frame > 0)
                        QTest::qWait(45);
                    light->repaint();
                    const QImage image = onScreen(light);
                    const QColor bar = commonest(image);
                    const QPointF c = light->discRect().center();
                    const qreal r = light->discRect().width() / 2;
                    QHash<QRgb, int> inside;
                    double border = 1;
                    QList<QColor> symbolPixels;
                    for (int y = 0; y < image.height(); ++y)
                        for (int x = 0; x < image.width(); ++x) {
                            const qreal dist = std::hypot(x + 0.5 - c.x(), y + 0.5 - c.y());
                            const QColor px = image.pixelColor(x, y);
                            if (dist < 0.93 * r - 2.6) {
                                ++inside[px.rgb()];
                                symbolPixels << px;
                            } else if (dist < 1.06 * r + 1) {
                                border = std::max(border, SystemColors::contrast(px, bar));
                            }
                        }
                    QRgb discRgb = 0;
                    for (auto it = inside.cbegin(); it != inside.cend(); ++it)
                        if (it.value() > inside.value(discRgb))
                            discRgb = it.key();
                    const QColor disc = QColor::fromRgb(discRgb);
                    double symbolContrast = 1;
                    for (const QColor &px : std::as_const(symbolPixels))
                        symbolContrast = std::max(symbolContrast, SystemColors::contrast(px, disc));
                    const QString what = QStringLiteral("%1, %2 light, %3, state %4, frame %5")
                                             .arg(look, light == lights.first() ? "upload" : "network", symbol)
                                             .arg(int(state))
                                             .arg(frame);
                    QVERIFY2(symbolContrast >= 4.5, qPrintable(QStringLiteral("%1: symbol %2:1 on %3")
                                                                   .arg(what)
                                                                   .arg(symbolContrast, 0, 'f', 2)
                                                                   .arg(disc.name())));
                    QVERIFY2(
                        border >= 3.0,
                        qPrintable(
                            QStringLiteral("%1: border %2:1 on %3").arg(what).arg(border, 0, 'f', 2).arg(bar.name())));
                }
            }
        }
    }
    ReduceMotion::setEnabled(true);
    Appearance::apply(Appearance::Mode::System);
}

void TestLiveAppearance::controlsLookAsInAFreshWindow_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QStringList>("looks");
    for (const char *control :
         {"pause button", "play button", "Open Settings", "footer symbol", "upload page", "settings page"}) {
        QTest::addRow("%s, light to dark", control) << QString::fromLatin1(control) << QStringList{"Light", "Dark"};
        QTest::addRow("%s, dark to light", control) << QString::fromLatin1(control) << QStringList{"Dark", "Light"};
    }
}

// A control drawn in a window that went through a live switch of the look is drawn as in a
// window started in that look, pixel for pixel: colours worked out once, or from the dimmed
// colours of a page disabled while the settings show, would stay in the old look. The light's
// popover is opened once before the switch, so that it is opened again after it.
void TestLiveAppearance::controlsLookAsInAFreshWindow()
{
    QFETCH(QString, control);
    QFETCH(QStringList, looks);
    Fixture f;
    if (control == QLatin1String("footer symbol") || control == QLatin1String("upload page")) {
        // Paused with a photo waiting: the list shows its row, the footer its paused symbol.
        QFile photo(f.dir.filePath("up/IMG_1.jpg"));
        QVERIFY(photo.open(QIODevice::WriteOnly));
        photo.write(QByteArray(1000, 'p'));
        photo.close();
        f.station->setRunning(false);
        f.station->refresh();
        // Listed before either window shows, so that both show its row.
        QTRY_COMPARE_WITH_TIMEOUT(f.station->counts().photos, 1, 10000);
    } else {
        f.station->setRunning(control != QLatin1String("play button"));
    }
    std::unique_ptr<MainWindow> w(f.window());
    w->resize(680, 760);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const bool paused = control == QLatin1String("footer symbol") || control == QLatin1String("upload page");
    if (paused)
        QTRY_VERIFY_WITH_TIMEOUT(footerStatus(w.get())->shown().icon == QStringLiteral("pause.circle"), 10000);
    // The first look, with the popover opened once in it.
    pickLook(w.get(), looks.first());
    w->switchPages();
    QTRY_VERIFY(!w->showingSettings());
    QVERIFY(openLightPopover(w.get()));
    QVERIFY(closeLightPopover(w.get()));
    for (const QString &look : looks.mid(1))
        pickLook(w.get(), look);
    const Rendering live = renderedControl(f.station.get(), w.get(), control);
    QVERIFY2(live.fault.isEmpty(), qPrintable(live.fault));
    w.reset();

    std::unique_ptr<MainWindow> fresh(f.window());
    fresh->resize(680, 760);
    fresh->show();
    QVERIFY(QTest::qWaitForWindowExposed(fresh.get()));
    if (paused)
        QTRY_VERIFY_WITH_TIMEOUT(footerStatus(fresh.get())->shown().icon == QStringLiteral("pause.circle"), 10000);
    const Rendering started = renderedControl(f.station.get(), fresh.get(), control);
    QVERIFY2(started.fault.isEmpty(), qPrintable(started.fault));

    QCOMPARE(live.image.size(), started.image.size());
    const Difference d = differenceOf(live.image, started.image);
    const QColor background = commonest(started.image);
    QVERIFY2(d.most <= 2, qPrintable(QStringLiteral("%1 after %2: %3 live, %4 in a window started so (%5:1 and "
                                                    "%6:1 on %7), at %8,%9 (%10)\n%11")
                                         .arg(control, looks.join(" to "), d.live.name(), d.fresh.name())
                                         .arg(SystemColors::contrast(d.live, background), 0, 'f', 2)
                                         .arg(SystemColors::contrast(d.fresh, background), 0, 'f', 2)
                                         .arg(background.name())
                                         .arg(d.at.x())
                                         .arg(d.at.y())
                                         .arg(shownAt(fresh.get(), control, d.at))
                                         .arg(saidApart(live.said, started.said))));
    Appearance::apply(Appearance::Mode::System);
}

void TestLiveAppearance::footerSymbolsStandOut_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("look");
    for (const char *state : {"paused", "held", "failing", "unreadable"}) {
        QTest::addRow("%s, light", state) << QString::fromLatin1(state) << QStringLiteral("Light");
        QTest::addRow("%s, dark", state) << QString::fromLatin1(state) << QStringLiteral("Dark");
    }
}

// The symbol that says the state in the footer, beside its text, on the window's rendered
// pixels after a live switch of the look: the pixel it covers most stands out from the footer
// by 3:1, in each look and in each state that has a symbol.
void TestLiveAppearance::footerSymbolsStandOut()
{
    QFETCH(QString, state);
    QFETCH(QString, look);
    Fixture f;
    QFile photo(f.dir.filePath("up/IMG_1.jpg"));
    QVERIFY(photo.open(QIODevice::WriteOnly));
    photo.write(QByteArray(1000, 'p'));
    photo.close();
    // The symbol each state shows, and its colour's hue (orange, red, yellow).
    QString symbol;
    QN7ForUploadsStatus::Tint tint = QN7ForUploadsStatus::Tint::secondary;
    if (state == QLatin1String("paused")) {
        f.station->setRunning(false);
        symbol = QStringLiteral("pause.circle");
        tint = QN7ForUploadsStatus::Tint::orange;
    } else if (state == QLatin1String("held")) {
        f.station->hold(QStringLiteral("refused"));
        f.station->setRunning(true);
        symbol = QStringLiteral("exclamationmark.icloud");
        tint = QN7ForUploadsStatus::Tint::red;
    } else if (state == QLatin1String("failing")) {
        // The station sends to a closed port: the photo fails and waits for its next try.
        f.station->setRunning(true);
        symbol = QStringLiteral("exclamationmark.triangle");
        tint = QN7ForUploadsStatus::Tint::yellow;
    } else {
        // A file where the folder should be: it cannot be listed.
        f.station->setRunning(true);
        QVERIFY(QDir(f.dir.filePath("up")).removeRecursively());
        QFile file(f.dir.filePath("up"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
        file.close();
        symbol = QStringLiteral("exclamationmark.triangle");
        tint = QN7ForUploadsStatus::Tint::red;
    }
    f.station->refresh();
    std::unique_ptr<MainWindow> w(f.window());
    w->resize(680, 760);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    pickLook(w.get(), look);
    w->switchPages();
    QTRY_VERIFY(!w->showingSettings());
    QN7ForUploadsStatus *status = footerStatus(w.get());
    QVERIFY(status);
    QTRY_VERIFY_WITH_TIMEOUT(status->shown().icon == symbol && status->shown().tint == tint, 20000);
    const QString uploadShown = settledPage(f.station.get(), w.get(), false);
    QVERIFY2(uploadShown.isEmpty(), qPrintable(uploadShown));
    QLabel *icon = status->findChild<QLabel *>(QStringLiteral("statusIcon"));
    QVERIFY(icon && icon->isVisibleTo(w.get()));
    // What lies behind the symbol: the footer line around it.
    const QColor footer = commonest(onScreen(status));
    const QImage image = onScreen(icon);
    const Ink ink = inkOn(image, footer, 3.0);
    // More than a pixel or two: a thin outline of which a few pixels stand out does not read.
    QVERIFY2(ink.pixels >= 8, qPrintable(report(look + " footer symbol, " + state, ink, footer)));
    // Still the state's colour, not a grey: darkened or lightened only as far as needed.
    QVERIFY2(ink.strongest.hsvSaturation() > 60,
             qPrintable(report(look + " footer symbol is grey, " + state, ink, footer)));
    Appearance::apply(Appearance::Mode::System);
}

QTEST_MAIN(TestLiveAppearance)
#include "tst_LiveAppearance.moc"
