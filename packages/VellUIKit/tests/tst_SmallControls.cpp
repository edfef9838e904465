/*
 * Drives small widgets with mouse clicks and accessibility calls, then checks what they show,
 * signal or pass on. Qt Test runs the private slots as tests; a slot whose name ends in _data
 * fills a table for the slot named before the suffix, which then runs once per row and reads the
 * row with QFETCH. The tests build their widgets afresh on the stack, so no widget state passes
 * from one to the next. Tests that look at sizes or shortened text wait for the window to be
 * exposed first, because layout has to run before those values mean anything.
 */
#include "CollapsibleDescription.h"
#include "ElidedLabel.h"
#include "FocusResign.h"
#include "FolderPickerWithReveal.h"
#include "LegibleSurface.h"
#include "TappableDisclosureGroup.h"
#include "TestFileManager.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

class tst_SmallControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The test's window is 220 pixels wide: the first text fits on one line there, the second
    // cannot, so isLong says whether shortening and growth are expected.
    void collapsibleDescription_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isLong");
        QTest::newRow("short") << QStringLiteral("Fits.") << false;
        QTest::newRow("long") << QStringLiteral("A description long enough to need several lines when it is shown in "
                                                "full, far wider than the control it sits in, so it is shortened.")
                              << true;
    }
    // Folds out with a click and back with the accessible action, so both ways in must reach the
    // same state.
    void collapsibleDescription()
    {
        QFETCH(QString, text);
        QFETCH(bool, isLong);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *description = new CollapsibleDescription(text, false);
        layout->addWidget(description);
        layout->addStretch(1);
        window.resize(220, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *label = description->findChild<ElidedLabel *>();
        // Taken before the click, as the measure that the unfolded height is compared with.
        const int foldedHeight = description->height();
        QCOMPARE(label->text() != text, isLong); // shortened at the tail only when it does not fit
        if (isLong)
            QVERIFY(label->text().endsWith(QChar(0x2026)));

        QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(description);
        QCOMPARE(a11y->role(), QAccessible::Button);
        QCOMPARE(a11y->text(QAccessible::Description), QStringLiteral("Shows the full description"));

        // Five pixels in from the right edge: a click anywhere on the control has to count, not
        // just one at the start of the text.
        QTest::mouseClick(description, Qt::LeftButton, {}, QPoint(description->width() - 5, 5));
        QVERIFY(description->isExpanded());
        QCOMPARE(label->text(), text);
        QCOMPARE(a11y->text(QAccessible::Description), QStringLiteral("Collapses the description"));
        // The new height comes through the layout, perhaps after the click returns, hence the
        // retry. For the short text the expected value is false: unfolding must not make it
        // taller.
        QTRY_COMPARE(description->height() > foldedHeight, isLong);

        // The assistive default action toggles it back.
        a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(!description->isExpanded());
    }

    // Opens the dialog twice, first cancelling and then accepting, so that the single pathChanged
    // at the end can only come from the accepted choice.
    void folderPickerChoosesThroughTheDialog()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Event photos")));
        const QString chosen = dir.filePath(QStringLiteral("Event photos"));
        FolderPickerWithReveal picker(QStringLiteral("Hot folder"));
        // The test works on the QFileDialog object itself, which a native dialog of the platform
        // would not let it do reliably.
        picker.setUseNativeDialog(false);
        picker.resize(400, 60);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        // With no path the label shows a dash, while path() stays an empty string, and there is
        // nothing to reveal.
        QCOMPARE(picker.shownPath(), QStringLiteral("—"));
        QVERIFY(!picker.revealButton()->isEnabled());
        QSignalSpy changed(&picker, &FolderPickerWithReveal::pathChanged);

        // Cancelled: the path stays as it was.
        QTest::mouseClick(picker.chooseButton(), Qt::LeftButton);
        // dialog() is null until the click has opened one, so the null test has to come before
        // isVisible().
        QTRY_VERIFY(picker.dialog() && picker.dialog()->isVisible());
        QVERIFY(picker.dialog()->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(picker.dialog()->fileMode(), QFileDialog::Directory);
        picker.dialog()->reject();
        // The picker lets go of the dialog once it is closed. Waiting for that here keeps the
        // second round from picking up the cancelled dialog.
        QTRY_VERIFY(!picker.dialog());
        QCOMPARE(picker.path(), QString());
        QCOMPARE(changed.count(), 0);

        QTest::mouseClick(picker.chooseButton(), Qt::LeftButton);
        QTRY_VERIFY(picker.dialog() && picker.dialog()->isVisible());
        picker.dialog()->setDirectory(dir.path());
        picker.dialog()->selectFile(chosen);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base still runs the file dialog's own version.
        static_cast<QDialog *>(picker.dialog())->accept();
        QTRY_COMPARE(picker.path(), chosen);
        QCOMPARE(changed.count(), 1);
        QVERIFY(picker.revealButton()->isEnabled());
    }

    void folderPickerRevealsThePathAsGiven()
    {
        TestFileManager fileManager;
        // Has to hold before the click, or the request would not arrive at this object and the
        // wait below would run out.
        QVERIFY(fileManager.isRegistered());
        QTemporaryDir dir;
        FolderPickerWithReveal picker(QStringLiteral("Hot folder"), dir.path());
        QVERIFY(picker.revealButton()->isEnabled());
        QTest::mouseClick(picker.revealButton(), Qt::LeftButton);
        QVERIFY(fileManager.waitForCalls(1, 10000));
        QCOMPARE(fileManager.calls().at(0).method, QStringLiteral("ShowItems"));
        QCOMPARE(fileManager.calls().at(0).paths, QStringList{dir.path()});
    }

    // The path is 91 characters long, 19 before the run of x and 12 after it, so the cut has to
    // fall between a start and an end that both stay readable.
    void folderPickerShortensLongPathsInTheMiddle()
    {
        const QString path =
            QStringLiteral("/home/photographer/") + QString(60, QChar('x')) + QStringLiteral("/<b>Gala</b>");
        FolderPickerWithReveal picker(QStringLiteral("Folder"), path);
        picker.resize(520, 60);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        auto *label = picker.findChild<ElidedLabel *>(QStringLiteral("folderPath"));
        // The folder name contains markup on purpose: as plain text its tags are shown letter for
        // letter, which the endsWith check below relies on.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->text().startsWith(QStringLiteral("/home/")));
        QVERIFY(label->text().endsWith(QStringLiteral("<b>Gala</b>")));
        QVERIFY(label->text().contains(QChar(0x2026)));
    }

    void legibleSurface_data()
    {
        QTest::addColumn<bool>("capsule");
        QTest::newRow("card 12") << false;
        QTest::newRow("capsule") << true;
    }
    void legibleSurface()
    {
        QFETCH(bool, capsule);
        const LegibleSurfaceShape shape = capsule ? LegibleSurfaceShape::capsule() : LegibleSurfaceShape::card(12);
        auto *content = new QLabel(QStringLiteral("Over the artwork"));
        std::unique_ptr<LegibleSurface> surface(legibleOverArtwork(content, shape, 8));
        surface->resize(200, 40);
        surface->show();
        QVERIFY(QTest::qWaitForWindowExposed(surface.get()));
        // A padding of 8 on each side of 200 by 40 leaves 184 by 24 for the content.
        QCOMPARE(content->geometry(), QRect(8, 8, 184, 24));
        const QRectF bounds(surface->rect());
        // A capsule's radius is half the shorter side, 40 / 2 = 20, while a card keeps the radius
        // it was given. For the card, (1, 1) lies about 15.6 from the arc's centre at (12, 12), so
        // it falls outside.
        QCOMPARE(shape.radiusIn(bounds), capsule ? 20.0 : 12.0);
        QVERIFY(!shape.path(bounds).contains(QPointF(1, 1))); // the corner is rounded off
        QVERIFY(shape.path(bounds).contains(bounds.center()));
    }

    void focusResigning()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new QLineEdit(&window);
        auto *button = new QPushButton(QStringLiteral("Apply"), &window);
        // Without this the button could take the focus by itself when clicked, and the check after
        // the click would say nothing about resignFocusOnTap.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(edit);
        layout->addWidget(button);
        layout->addStretch(1);
        resignFocusOnTap(&window);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
        // focusWidget() of the window answers even while the window is inactive; hasFocus() needs
        // an active one.
        QCOMPARE(window.focusWidget(), edit);
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(window.focusWidget(), edit); // a control's click leaves editing alone
        // Near the bottom of the 200 pixel high window, where only the layout's stretch lies.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(150, 190));
        QVERIFY(window.focusWidget() != edit);

        edit->setFocus();
        window.activateWindow();
        // Some platforms refuse to activate a window on request. The last check is then left out
        // rather than failed, since hasFocus() would be false anyway.
        if (QTest::qWaitForWindowActive(&window, 2000)) {
            resignFirstResponder();
            QVERIFY(!edit->hasFocus());
        }
    }

    void disclosureGroup_data()
    {
        QTest::addColumn<bool>("trailing");
        QTest::newRow("leading") << false;
        QTest::newRow("trailing") << true;
    }
    // The placement decides where the chevron is drawn, but not where a click counts: both rows
    // use the same click points.
    void disclosureGroup()
    {
        QFETCH(bool, trailing);
        auto *content = new QLabel(QStringLiteral("Inside"));
        TappableDisclosureGroup group(QStringLiteral("Advanced"), content,
                                      trailing ? TappableDisclosureGroup::ChevronPlacement::Trailing
                                               : TappableDisclosureGroup::ChevronPlacement::Leading);
        group.resize(400, 100);
        group.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));
        QVERIFY(!content->isVisible());
        QSignalSpy spy(&group, &TappableDisclosureGroup::expandedChanged);
        // The blank middle of the row toggles too.
        QTest::mouseClick(group.header(), Qt::LeftButton, {}, QPoint(group.header()->width() / 2 + 40, 5));
        QVERIFY(group.isExpanded());
        QVERIFY(content->isVisible());
        QCOMPARE(spy.count(), 1);
        // The chevron sits at its end of the row: an image of the header shows ink there.
        const QImage image = group.header()->grab().toImage();
        // One column of pixels close to the chevron's end is enough: with an image 400 wide it is
        // 394 or 5. A pixel counts as ink if it is not transparent and differs from the window
        // colour.
        const int probeX = trailing ? image.width() - 6 : 5;
        bool ink = false;
        for (int y = 0; y < image.height(); ++y)
            ink |= qAlpha(image.pixel(probeX, y)) > 0 &&
                   image.pixelColor(probeX, y) != group.palette().color(QPalette::Window);
        QVERIFY(ink);
        // The far left end closes the group in both rows, also when the chevron sits at the right.
        QTest::mouseClick(group.header(), Qt::LeftButton, {}, QPoint(3, 5));
        QVERIFY(!group.isExpanded());
        QVERIFY(!content->isVisible());
    }
};

// The Q_OBJECT class is defined in this source, so the code moc generates for it has to be
// included after the class.
QTEST_MAIN(tst_SmallControls)
#include "tst_SmallControls.moc"
