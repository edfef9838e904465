// Where the keyboard focus sits in a window with text fields (no automatic focus on show, end of
// editing on a background click or Escape) and how the main window is brought forward.

#include "BringForward.h"
#include "EndEditingOnBackgroundClick.h"
#include "NoInitialTextFocus.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Counts the keys that reach a widget.
class KeyCounter : public QObject {
public:
    int keys = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++keys;
        return false;
    }
};

// A settings-like window: two fields, a label, a button and empty space below them.
struct Window {
    QWidget widget;
    QLineEdit *first = new QLineEdit;
    QLineEdit *second = new QLineEdit;
    QLabel *label = new QLabel(QStringLiteral("Account"));
    QPushButton *button = new QPushButton(QStringLiteral("Apply"));

    explicit Window(bool helpers)
    {
        auto *layout = new QVBoxLayout(&widget);
        layout->addWidget(first);
        layout->addWidget(label);
        layout->addWidget(second);
        layout->addWidget(button);
        layout->addStretch(1);
        widget.resize(320, 360);
        if (helpers) {
            new NoInitialTextFocus(&widget);
            new EndEditingOnBackgroundClick(&widget);
        }
    }
    bool show()
    {
        widget.show();
        widget.activateWindow();
        return QTest::qWaitForWindowActive(&widget);
    }
    QPoint emptySpace() const { return {widget.width() / 2, widget.height() - 20}; }
    QWidget *focus() const { return widget.focusWidget(); }
    bool editing() const { return focus() == first || focus() == second; }
};

} // namespace

class TestWindowFocus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shownWindowHasNoFocusedField();
    void showingAgainAfterCloseClearsAgain();
    void clicksAndEscapeEndEditing_data();
    void clicksAndEscapeEndEditing();
    void escapeGoesNoFurther();
    void bringForwardBuildsAndRestores();
};

void TestWindowFocus::shownWindowHasNoFocusedField()
{
    // Without the helper Qt puts the focus into the first field when the window is activated.
    Window plain(false);
    QVERIFY(plain.show());
    QTRY_COMPARE(plain.focus(), plain.first);
    plain.widget.hide();

    Window w(true);
    QVERIFY(w.show());
    QTest::qWait(200);
    QVERIFY(!w.editing());
    // Switching away and back does not bring the focus back into the field.
    plain.show();
    QVERIFY(w.show());
    QTest::qWait(150);
    QVERIFY(!w.editing());
}

void TestWindowFocus::showingAgainAfterCloseClearsAgain()
{
    Window w(true);
    QVERIFY(w.show());
    // The user clicks into the field: that focus stays.
    QTest::mouseClick(w.first, Qt::LeftButton, {}, w.first->rect().center());
    QTest::qWait(150);
    QCOMPARE(w.focus(), w.first);
    w.widget.close();
    QVERIFY(w.show());
    QTRY_VERIFY(!w.editing());
}

void TestWindowFocus::clicksAndEscapeEndEditing_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("ends");
    QTest::newRow("empty space") << "empty" << true;
    QTest::newRow("escape") << "escape" << true;
    QTest::newRow("button") << "button" << true;
    QTest::newRow("other field") << "second" << false;
    QTest::newRow("label") << "label" << false;
}

void TestWindowFocus::clicksAndEscapeEndEditing()
{
    QFETCH(QString, target);
    QFETCH(bool, ends);
    Window w(true);
    QVERIFY(w.show());
    QTest::mouseClick(w.first, Qt::LeftButton, {}, w.first->rect().center());
    QTest::keyClicks(w.first, QStringLiteral("acct"));
    QCOMPARE(w.focus(), w.first);
    QSignalSpy finished(w.first, &QLineEdit::editingFinished);

    if (target == "empty")
        QTest::mouseClick(&w.widget, Qt::LeftButton, {}, w.emptySpace());
    else if (target == "escape")
        QTest::keyClick(w.first, Qt::Key_Escape);
    else if (target == "button")
        QTest::mouseClick(w.button, Qt::LeftButton, {}, w.button->rect().center());
    else if (target == "second")
        QTest::mouseClick(w.second, Qt::LeftButton, {}, w.second->rect().center());
    else
        QTest::mouseClick(w.label, Qt::LeftButton, {}, w.label->rect().center());

    QCOMPARE(w.editing(), !ends);
    if (ends)
        QCOMPARE(finished.size(), 1);
    if (target == "second")
        QCOMPARE(w.focus(), w.second);
    if (target == "label")
        QCOMPARE(w.focus(), w.first);
    QCOMPARE(w.first->text(), QStringLiteral("acct"));
}

void TestWindowFocus::escapeGoesNoFurther()
{
    Window w(true);
    QVERIFY(w.show());
    KeyCounter counter;
    w.first->installEventFilter(&counter);
    w.button->installEventFilter(&counter);
    QTest::mouseClick(w.first, Qt::LeftButton, {}, w.first->rect().center());
    QTest::keyClick(w.first, Qt::Key_A);
    QCOMPARE(counter.keys, 1);
    QTest::keyClick(w.first, Qt::Key_Escape);
    QCOMPARE(counter.keys, 1);
    QVERIFY(!w.editing());
    // Outside a text control Escape passes on unchanged.
    w.button->setFocus();
    QTest::keyClick(w.button, Qt::Key_Escape);
    QCOMPARE(counter.keys, 2);
}

void TestWindowFocus::bringForwardBuildsAndRestores()
{
    QPointer<QWidget> window;
    int built = 0;
    const auto make = [&]() -> QWidget * {
        ++built;
        auto *w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->resize(200, 100);
        w->setProperty("marker", built);
        return w;
    };

    QWidget *first = bringMainWindowForward(window, make);
    QCOMPARE(built, 1);
    QVERIFY(first->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(first));
    first->setProperty("state", QStringLiteral("typed"));

    // Closed: it is deleted and comes back new, without the old window's state.
    first->close();
    QTRY_VERIFY(window.isNull());
    QWidget *second = bringMainWindowForward(window, make);
    QCOMPARE(built, 2);
    QVERIFY(second->isVisible());
    QVERIFY(!second->property("state").isValid());

    // Minimised: the same window is restored.
    second->showMinimized();
    QTRY_VERIFY(second->isMinimized());
    QCOMPARE(bringMainWindowForward(window, make), second);
    QCOMPARE(built, 2);
    QVERIFY(!second->isMinimized());
    QVERIFY(second->isVisible());
    delete second;
}

QTEST_MAIN(TestWindowFocus)
#include "tst_WindowFocus.moc"
