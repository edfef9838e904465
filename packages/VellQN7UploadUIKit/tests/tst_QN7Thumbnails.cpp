#include "QN7ThumbnailCache.h"
#include "QN7ThumbnailLoads.h"
#include "QN7Thumbnail.h"
#include "QN7Thumbnails.h"
#include "QN7ThumbnailsTesting.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QListView>
#include <QScrollBar>
#include <QSemaphore>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A JPEG whose left half is red and right half blue, optionally with an EXIF orientation.
QString writeJpeg(const QString &path, QSize size,
                  QImageIOHandler::Transformations t = QImageIOHandler::TransformationNone)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixelColor(x, y, Qt::red);
    QImageWriter writer(path, "jpeg");
    writer.setQuality(95);
    writer.setTransformation(t);
    if (!writer.write(image))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Waits for the answer of one load.
std::optional<QImage> loaded(const QString &path, qreal side, qreal scale, QN7ThumbnailTicket *ticketOut = nullptr)
{
    std::optional<QImage> result;
    QObject context;
    QN7ThumbnailTicket t = QN7Thumbnails::image(path, side, scale, &context, [&](const QImage &i) { result = i; });
    if (ticketOut)
        *ticketOut = t;
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
    return result;
}

// A list view whose thumbnail loads stop at the gate until released.
struct GatedView {
    QStandardItemModel model;
    QListView view;
    QN7Thumbnail thumbnails{&view, 0}; // each load starts when its row asks
    QSemaphore entered, release;

    GatedView(int rows, int height) : model(rows, 1)
    {
        view.setModel(&model);
        view.resize(200, height);
        view.show();
        QN7ThumbnailsTesting::setGate([this] {
            entered.release();
            release.acquire();
        });
    }
};

// Holds both decoding threads at the gate with loads of their own, so every later request
// waits in the pending queue until release() lets them all go.
struct HeldThreads {
    QSemaphore entered, release;

    explicit HeldThreads(const QTemporaryDir &dir)
    {
        QN7ThumbnailsTesting::setGate([this] {
            entered.release();
            release.acquire();
        });
        for (const char *name : {"held-a.jpg", "held-b.jpg"})
            QN7Thumbnails::image(writeJpeg(dir.filePath(name), {8, 8}), 32, 1, &context, [](const QImage &) {});
    }
    ~HeldThreads()
    {
        QN7ThumbnailsTesting::setGate({});
        letGo();
    }
    void letGo() { release.release(100000); }
    bool holding() { return entered.tryAcquire(2, 10000); }

    QObject context;
};

// A delegate that asks for a picture of every row it paints, as the lists' rows do.
class ThumbnailRow : public QStyledItemDelegate {
public:
    ThumbnailRow(QN7Thumbnail *thumbnails, QString path) : m_thumbnails(thumbnails), m_path(std::move(path)) {}
    void paint(QPainter *, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        m_thumbnails->image(index, QString::number(index.row()), m_path, 32, 1);
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 40}; }

private:
    QN7Thumbnail *m_thumbnails;
    QString m_path;
};

// A shown list of 400 rows of one picture, five in view, scrolled by the pixel.
struct ScrolledList {
    QTemporaryDir dir;
    QString path = writeJpeg(dir.filePath("row.jpg"), {40, 40});
    QStandardItemModel model{400, 1};
    QListView view;
    QN7Thumbnail thumbnails;
    ThumbnailRow row{&thumbnails, path};

    explicit ScrolledList(int settleMs) : thumbnails(&view, settleMs)
    {
        view.setModel(&model);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setItemDelegate(&row);
        view.resize(200, 200);
        view.show();
    }
};

bool isRed(const QColor &c)
{
    return c.red() > 180 && c.blue() < 90;
}
bool isBlue(const QColor &c)
{
    return c.blue() > 180 && c.red() < 90;
}
} // namespace

class tst_QN7Thumbnails : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QN7ThumbnailCache::shared().clear(); }

    void cacheKeys_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QString>("key");
        QTest::newRow("2") << 2.0 << "/x/a.jpg#500#64";
        QTest::newRow("1") << 1.0 << "/x/a.jpg#500#32";
        QTest::newRow("1.5") << 1.5 << "/x/a.jpg#500#48";
        QTest::newRow("1.33 truncates") << 1.33 << "/x/a.jpg#500#42";
    }
    void cacheKeys()
    {
        QFETCH(qreal, scale);
        QFETCH(QString, key);
        QCOMPARE(QN7Thumbnails::cacheKey("/x/a.jpg", 500, 32, scale), key);
    }

    void emptyMissingAndMovieFilesDecodeNothing()
    {
        QTemporaryDir dir;
        QFile empty(dir.filePath("empty.jpg"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        writeJpeg(dir.filePath("clip.mp4"), {40, 40}); // a picture under a movie's name
        for (const QString &path : {dir.filePath("empty.jpg"), dir.filePath("missing.jpg"), dir.filePath("clip.mp4")}) {
            const std::optional<QImage> image = loaded(path, 32, 2);
            QVERIFY2(image.has_value(), qPrintable(path));
            QVERIFY2(image->isNull(), qPrintable(path));
        }
        QCOMPARE(QN7ThumbnailCache::shared().count(), 0);
    }

    void aPictureFillsItsSquareAtThePixelSizeAndIsCached()
    {
        QTemporaryDir dir;
        const QString path = writeJpeg(dir.filePath("wide.jpg"), {120, 60});
        const std::optional<QImage> image = loaded(path, 32, 1.5);
        QVERIFY(image && !image->isNull());
        QCOMPARE(image->size(), QSize(48, 48));
        // The middle of a wide picture: red on the left, blue on the right.
        QVERIFY(isRed(image->pixelColor(4, 24)));
        QVERIFY(isBlue(image->pixelColor(44, 24)));
        QVERIFY(QN7ThumbnailCache::shared().contains(QN7Thumbnails::cacheKey(path, QFileInfo(path).size(), 32, 1.5)));
        QCOMPARE(QN7ThumbnailCache::shared().count(), 1);
        // Another scale is another entry.
        QVERIFY(loaded(path, 32, 2)->size() == QSize(64, 64));
        QCOMPARE(QN7ThumbnailCache::shared().count(), 2);
    }

    void aPhotoWithAnExifOrientationDrawsUpright()
    {
        QTemporaryDir dir;
        // Stored with red on the left; turned a quarter clockwise for display, red is on top.
        const QString path = writeJpeg(dir.filePath("turned.jpg"), {80, 40}, QImageIOHandler::TransformationRotate90);
        const std::optional<QImage> image = loaded(path, 32, 1);
        QVERIFY(image && !image->isNull());
        QCOMPARE(image->size(), QSize(32, 32));
        QVERIFY(isRed(image->pixelColor(16, 3)));
        QVERIFY(isBlue(image->pixelColor(16, 28)));
    }

    void aLoadReleasedAfterItsRowChangedFileIsNeitherShownNorCached()
    {
        QTemporaryDir dir;
        const QString a = writeJpeg(dir.filePath("a.jpg"), {40, 40});
        const QString b = writeJpeg(dir.filePath("b.jpg"), {40, 40});
        GatedView g(1, 200);
        QN7Thumbnail &thumbnails = g.thumbnails;
        const QModelIndex row = g.model.index(0, 0);
        QVERIFY(thumbnails.image(row, "waiting|x", a, 32, 1).isNull());
        QVERIFY(g.entered.tryAcquire(1, 10000));
        // The row now shows b; then a's load is let go.
        QN7ThumbnailsTesting::setGate({});
        QVERIFY(thumbnails.image(row, "waiting|x", b, 32, 1).isNull());
        g.release.release();
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnails.image(row, "waiting|x", b, 32, 1).isNull(), 10000);
        QTest::qWait(200);
        const QString keyA = QN7Thumbnails::cacheKey(a, QFileInfo(a).size(), 32, 1);
        QVERIFY(!QN7ThumbnailCache::shared().contains(keyA));
        QVERIFY(QN7ThumbnailCache::shared().contains(QN7Thumbnails::cacheKey(b, QFileInfo(b).size(), 32, 1)));
        QCOMPARE(QN7ThumbnailCache::shared().count(), 1);
    }

    void aRowThatScrolledAwayDropsItsLoad()
    {
        QTemporaryDir dir;
        const QString a = writeJpeg(dir.filePath("a.jpg"), {40, 40});
        GatedView g(200, 100);
        QVERIFY(g.thumbnails.image(g.model.index(0, 0), "all|a", a, 32, 1).isNull());
        QVERIFY(g.entered.tryAcquire(1, 10000));
        QN7ThumbnailsTesting::setGate({});
        g.view.scrollToBottom();
        g.thumbnails.sweep();
        QCOMPARE(g.thumbnails.picturesHeld(), 0);
        g.release.release();
        QTest::qWait(300);
        QCOMPARE(QN7ThumbnailCache::shared().count(), 0);
    }

    // Thousands of rows scroll past while the decoding threads are busy: the requests the rows
    // cancel leave the queue at once, the queue never holds more than its limit (the oldest
    // dropped, their tickets read as cancelled), and only the requests still wanted are decoded.
    void onlyTheNewestWantedRequestsWaitAndAreDecoded_data()
    {
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("keep"); // the newest kept; the older ones cancelled, if cancel
        QTest::addColumn<bool>("cancel");
        QTest::newRow("all but the newest cancelled") << 300 << 12 << true;
        QTest::newRow("none cancelled, past the limit") << 600 << QN7ThumbnailLoads::kPendingLimit << false;
    }
    void onlyTheNewestWantedRequestsWaitAndAreDecoded()
    {
        QFETCH(int, requests);
        QFETCH(int, keep);
        QFETCH(bool, cancel);
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < requests; ++i)
            paths << writeJpeg(dir.filePath(QString("r%1.jpg").arg(i)), {8, 8});
        QObject context;
        QList<QN7ThumbnailTicket> tickets;
        QSet<int> answered;
        {
            HeldThreads held(dir);
            QVERIFY(held.holding());
            for (int i = 0; i < requests; ++i) {
                tickets << QN7Thumbnails::image(paths[i], 32, 1, &context, [&answered, i](const QImage &image) {
                    if (!image.isNull())
                        answered.insert(i);
                });
                QVERIFY(QN7Thumbnails::pendingLoads() <= QN7ThumbnailLoads::kPendingLimit);
            }
            const int older = requests - keep;
            if (cancel) {
                for (int i = 0; i < older; ++i)
                    tickets[i].cancel();
            }
            QCOMPARE(QN7Thumbnails::pendingLoads(), keep);
            for (int i = 0; i < requests; ++i)
                QCOMPARE(tickets[i].isCancelled(), i < older);
        }
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), keep, 20000);
        QTest::qWait(200);
        QCOMPARE(answered.size(), keep);
        QVERIFY(*std::min_element(answered.cbegin(), answered.cend()) == requests - keep);
        QCOMPARE(QN7Thumbnails::pendingLoads(), 0);
        QCOMPARE(QN7ThumbnailCache::shared().count(), keep + 2); // and the two held loads
    }

    void askersOfOnePictureShareOneLoad()
    {
        QTemporaryDir dir;
        const QString path = writeJpeg(dir.filePath("shared.jpg"), {40, 40});
        QObject first, second;
        QImage a, b;
        HeldThreads held(dir);
        QVERIFY(held.holding());
        QN7Thumbnails::image(path, 32, 2, &first, [&](const QImage &i) { a = i; });
        QN7ThumbnailTicket leaving = QN7Thumbnails::image(path, 32, 2, &second, [](const QImage &) {});
        QN7Thumbnails::image(path, 32, 2, &second, [&](const QImage &i) { b = i; });
        QN7Thumbnails::image(path, 32, 1, &second, [](const QImage &) {}); // another pixel size
        // One asker leaving does not take the picture from the others.
        leaving.cancel();
        QCOMPARE(QN7Thumbnails::pendingLoads(), 2);
        held.letGo();
        QTRY_VERIFY_WITH_TIMEOUT(!a.isNull() && !b.isNull(), 10000);
        QCOMPARE(a.size(), QSize(64, 64));
        QCOMPARE(b.cacheKey(), a.cacheKey());
        QTRY_COMPARE_WITH_TIMEOUT(QN7ThumbnailCache::shared().count(), 4, 10000); // with the two held
        QTest::qWait(200);
        QCOMPARE(held.entered.available(), 2); // one load per pixel size
    }

    // A list scrolled a row at a time without a pause keeps the pictures of about the rows in
    // view, not of every row it passed.
    void aViewScrolledWithoutPauseHoldsAboutItsVisibleRows()
    {
        ScrolledList list(QN7Thumbnail::kSettleMs);
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        QListView &view = list.view;
        QN7Thumbnail &thumbnails = list.thumbnails;
        int most = 0;
        for (int step = 1; step <= 60; ++step) {
            view.verticalScrollBar()->setValue(step * 40);
            view.viewport()->repaint();
            QTest::qWait(15); // shorter than the sweep interval
            most = std::max(most, thumbnails.picturesHeld());
        }
        QVERIFY2(most < 20, qPrintable(QString::number(most)));
    }

    // Rows that pass through the viewport within the settle time (a burst of uploads, a fast
    // scroll) are never decoded; the rows the list comes to rest on are, once each.
    void onlyRowsThatStayInViewAreDecoded()
    {
        constexpr int settleMs = 3000;
        ScrolledList list(settleMs);
        QVERIFY(QTest::qWaitForWindowExposed(&list.view));
        QListView &view = list.view;
        QN7Thumbnail &thumbnails = list.thumbnails;
        const QString &path = list.path;
        QElapsedTimer passing;
        passing.start();
        for (int step = 1; step <= 200; ++step) {
            view.verticalScrollBar()->setValue(step * 40);
            view.viewport()->repaint();
            QCoreApplication::processEvents();
        }
        const bool quickEnough = passing.elapsed() < settleMs;
        if (quickEnough)
            QCOMPARE(thumbnails.loadsStarted(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(thumbnails.loadsPending(), 0, settleMs + 10000);
        QVERIFY(thumbnails.picturesHeld() >= 5 && thumbnails.picturesHeld() <= 6);
        if (quickEnough)
            QCOMPARE(thumbnails.loadsStarted(), thumbnails.picturesHeld());
        const QModelIndex top = view.indexAt(QPoint(5, 5));
        QVERIFY(!thumbnails.image(top, QString::number(top.row()), path, 32, 1).isNull());
    }

    void theCacheEvictsOverSixHundredEntriesOrEightMiB()
    {
        QN7ThumbnailCache &cache = QN7ThumbnailCache::shared();
        QImage tiny(1, 1, QImage::Format_ARGB32);
        for (int i = 0; i < 601; ++i)
            cache.insert(QString::number(i), tiny);
        QCOMPARE(cache.count(), 600);
        QVERIFY(!cache.contains("0"));
        QVERIFY(cache.contains("600"));
        // Using an entry keeps it: the least recently used goes.
        QVERIFY(cache.find("1"));
        cache.insert("601", tiny);
        QVERIFY(cache.contains("1"));
        QVERIFY(!cache.contains("2"));

        cache.clear();
        QImage big(1024, 768, QImage::Format_ARGB32); // 3 MiB
        cache.insert("a", big);
        cache.insert("b", big);
        QCOMPARE(cache.cost(), qint64(6 * 1024 * 1024));
        cache.insert("c", big);
        QVERIFY(!cache.contains("a"));
        QVERIFY(cache.contains("b") && cache.contains("c"));
        QVERIFY(cache.cost() <= QN7ThumbnailCache::kCostLimit);
    }
};

QTEST_MAIN(tst_QN7Thumbnails)
#include "tst_QN7Thumbnails.moc"
