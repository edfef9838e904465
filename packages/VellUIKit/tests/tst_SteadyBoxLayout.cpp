#include "SteadyBoxLayout.h"
#include "SteadyBoxLayoutTesting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {
// Counts the layout passes the window is asked for.
class Window : public QWidget {
public:
    int layoutRequests = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::LayoutRequest)
            ++layoutRequests;
        return QWidget::event(e);
    }
};

// A window holding a page whose steady column holds a row (a nested box) of a button and a
// label, and a second label below it: the shape of the pages that use it.
struct Page {
    Window window;
    QWidget *page = new QWidget(&window);
    SteadyBoxLayout *column = new SteadyBoxLayout(QBoxLayout::TopToBottom, page);
    QHBoxLayout *row = new QHBoxLayout;
    QPushButton *button = new QPushButton(QStringLiteral("Pause"));
    QLabel *status = new QLabel(QStringLiteral("Sending 1 · 20 waiting"));
    QLabel *count = new QLabel(QStringLiteral("20 photos"));

    Page()
    {
        auto *outer = new QVBoxLayout(&window);
        outer->addWidget(page);
        row->addWidget(button);
        row->addWidget(status, 1);
        column->addLayout(row);
        column->addWidget(count);
        window.resize(400, 200);
        window.show();
    }
    bool settle()
    {
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        window.layoutRequests = 0;
        return true;
    }
};
} // namespace

class tst_SteadyBoxLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A child whose change leaves every input of the layout as it was is kept from the window;
    // any change of an input passes, and the page is laid out by it.
    void onlyChangesOfWhatItLaysOutByReachTheWindow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("passes");
        QTest::newRow("a new text with room the same, in a nested row") << "status, ignored width" << false;
        QTest::newRow("a new count of the same width") << "count, same width" << false;
        QTest::newRow("a longer text") << "count, longer" << true;
        QTest::newRow("a child hidden") << "hide" << true;
        QTest::newRow("a nested row's stretch") << "stretch" << true;
        QTest::newRow("the column's spacing") << "spacing" << true;
    }
    void onlyChangesOfWhatItLaysOutByReachTheWindow()
    {
        QFETCH(QString, change);
        QFETCH(bool, passes);
        Page p;
        p.status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        p.count->setText(QStringLiteral("20 photos"));
        QVERIFY(p.settle());
        const int keptBefore = SteadyBoxLayoutTesting::requestsKept(*p.column);
        const int countWidthBefore = p.count->width();

        if (change == "status, ignored width")
            p.status->setText(QStringLiteral("Sending 2 · 1,999 waiting · 12.5 MB/s · 3 done today"));
        else if (change == "count, same width")
            p.count->setText(QStringLiteral("21 photos")); // digits have one width
        else if (change == "count, longer")
            p.count->setText(QStringLiteral("20 photos and 3 movies waiting for their thumbnails"));
        else if (change == "hide")
            p.button->hide();
        else if (change == "stretch")
            p.row->setStretch(0, 1);
        else if (change == "spacing")
            p.column->setSpacing(p.column->spacing() + 5);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();

        QCOMPARE(p.window.layoutRequests > 0, passes);
        QCOMPARE(SteadyBoxLayoutTesting::requestsKept(*p.column) > keptBefore, !passes);
        if (change == "count, longer")
            QVERIFY(p.count->width() > countWidthBefore || p.count->sizeHint().width() <= countWidthBefore);
        if (change == "hide")
            QCOMPARE(p.status->x(), p.column->contentsMargins().left());
        if (change == "stretch")
            QVERIFY(p.button->width() > p.button->sizeHint().width());
    }

    // A kept change still shows: the label repaints its new text in the place it had.
    void aKeptChangeKeepsThePlaceAndShowsTheText()
    {
        Page p;
        p.status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QVERIFY(p.settle());
        const QRect before = p.status->geometry();
        p.status->setText(QStringLiteral("Paused · 20 waiting"));
        QCoreApplication::processEvents();
        QCOMPARE(p.status->geometry(), before);
        QCOMPARE(p.status->text(), QStringLiteral("Paused · 20 waiting"));
        // A later resize lays the page out as a plain box layout would.
        p.window.resize(600, 200);
        QTRY_COMPARE(p.status->width(), p.page->width() - p.button->width() - p.row->spacing() -
                                            p.column->contentsMargins().left() - p.column->contentsMargins().right());
    }
};

QTEST_MAIN(tst_SteadyBoxLayout)
#include "tst_SteadyBoxLayout.moc"
