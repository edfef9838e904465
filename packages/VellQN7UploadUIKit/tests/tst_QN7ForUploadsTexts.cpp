// The forUpload list's pure parts: pairing and grouping, header, footer and row texts, the
// countdown, the speed text, and the filter pill's choice.

#include "ByteCount.h"
#include "QN7PillMenu.h"
#include "QN7QueueGroups.h"
#include "QN7QueueRateText.h"
#include "QN7RowTextCache.h"
#include "QN7UploadQueue.h"
#include "QN7UploadItemRow.h"

#include <QGuiApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

// QTest::addColumn and QFETCH carry values through Qt's meta-type system, so an optional used as a
// column type is declared to it here. The macro has to stand outside any namespace, which is why
// it comes before the anonymous one.
Q_DECLARE_METATYPE(std::optional<QN7Progress>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
// A fixed locale keeps the expected digit grouping and decimal point, as in "1,234" or "1.5 kB",
// independent of the machine that runs the tests.
const QLocale en(QLocale::English, QLocale::UnitedStates);

// Builds an item as if it lay in "/up". The id is the full path and the code is the part before
// the first dot, so "a.mp4" and "a.mp4.jpg" both get the code "a". No next attempt is set, which
// the countdown test relies on.
QN7UploadItem item(const QString &name, QN7ItemKind kind, QN7ItemState state = QN7ItemState::queued())
{
    QN7UploadItem it;
    it.id = "/up/" + name;
    it.fileName = name;
    it.kind = kind;
    it.code = name.section('.', 0, 0);
    it.state = state;
    return it;
}
// Flattens rows to comparable strings. A movie with id "/up/a.mp4" and thumbnail "/up/a.mp4.jpg"
// becomes "a.mp4+a.mp4.jpg", while a row without a thumbnail gives just its file name. Order is
// kept, so a comparison also checks sorting.
QStringList names(const QList<QN7QueueRow> &rows)
{
    QStringList out;
    for (const QN7QueueRow &r : rows)
        out << r.item.fileName + (r.thumbnail ? "+" + r.thumbnail->section('/', -1) : QString());
    return out;
}
const auto photo = QN7ItemKind::photo;
const auto movie = QN7ItemKind::movie;
const auto thumb = QN7ItemKind::movieThumbnail;
} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data fills the table for
// the test of the same name, which then runs once per row. The class is declared in a .cpp file,
// so the generated moc file has to be included at the end.
class tst_QN7ForUploadsTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The values of a row are streamed in the order of the addColumn calls, so a new column needs
    // a value at the same place in each row.
    void pairingAndGrouping_data()
    {
        QTest::addColumn<QList<QN7UploadItem>>("items");
        // These are item ids, meaning full paths such as "/up/b.mp4", whereas the rows and sending
        // columns hold the file names that names() produces.
        QTest::addColumn<QStringList>("flagged");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("sending");
        QTest::addColumn<QString>("sendingTitle");
        QTest::addColumn<QString>("waitingTitle");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("headers");
        const auto up = QN7ItemState::uploading();
        QTest::newRow("movie with its thumbnail, a photo")
            << QList<QN7UploadItem>{item("a.mp4", movie), item("a.mp4.jpg", thumb), item("b.jpg", photo)}
            << QStringList{} << QStringList{"a.mp4+a.mp4.jpg", "b.jpg"} << QStringList{} << "Sending"
            << "Waiting · 2"
            << "" << false;
        // "A.MP4" and "a.mp4.jpg" still form one row. Its title says "1 movie", so the thumbnail
        // inside a pair is not counted as a photo or as a second movie.
        QTest::newRow("paths compare without case")
            << QList<QN7UploadItem>{item("A.MP4", movie, up), item("a.mp4.jpg", thumb, up)} << QStringList{}
            << QStringList{"A.MP4+a.mp4.jpg"} << QStringList{"A.MP4+a.mp4.jpg"} << "Sending · 1 movie"
            << "Waiting · 0"
            << "" << true;
        // The state decides here: the same lone thumbnail gets a row when it is waiting for its
        // movie, but is left out when it is merely queued, as the next case shows.
        QTest::newRow("a thumbnail waiting for its movie shows alone")
            << QList<QN7UploadItem>{item("x.mp4.jpg", thumb, QN7ItemState::waitingForMovie())} << QStringList{}
            << QStringList{"x.mp4.jpg"} << QStringList{} << "Sending"
            << "Waiting · 1"
            << "" << false;
        QTest::newRow("a queued thumbnail without its movie is not listed")
            << QList<QN7UploadItem>{item("x.mp4.jpg", thumb)} << QStringList{} << QStringList{} << QStringList{}
            << "Sending"
            << "Waiting · 0"
            << "" << false;
        // The queue sends the movie with the last of them in path order; the row shows that one.
        QTest::newRow("of two thumbnails the one the queue pairs shows")
            << QList<QN7UploadItem>{item("x.mp4", movie), item("x.mp4.jpeg", thumb), item("x.mp4.jpg", thumb)}
            << QStringList{} << QStringList{"x.mp4+x.mp4.jpg"} << QStringList{} << "Sending"
            << "Waiting · 1"
            << "" << false;
        // The row list keeps the order of the items, m1, p1, p2, but the sending group moves both
        // photos ahead of the movie, giving p1, p2, m1.
        QTest::newRow("photos send first")
            << QList<QN7UploadItem>{item("m1.mp4", movie, up), item("p1.jpg", photo, up), item("p2.jpg", photo, up)}
            << QStringList{} << QStringList{"m1.mp4", "p1.jpg", "p2.jpg"} << QStringList{"p1.jpg", "p2.jpg", "m1.mp4"}
            << "Sending · 2 photos · 1 movie"
            << "Waiting · 0"
            << "" << true;
        // Queued, waiting for a thumbnail and failed all count as waiting, hence 3. Nothing is
        // being sent, yet the headers show because one row is flagged incomplete; the cases with
        // neither a sending nor a flagged row expect no headers.
        QTest::newRow("one of three waiting is incomplete")
            << QList<QN7UploadItem>{item("a.jpg", photo), item("b.mp4", movie, QN7ItemState::waitingForThumbnail()),
                                    item("c.jpg", photo, QN7ItemState::failed("HTTP 500"))}
            << QStringList{"/up/b.mp4"} << QStringList{"a.jpg", "b.mp4", "c.jpg"} << QStringList{} << "Sending"
            << "Waiting · 3"
            << "1 incomplete" << true;
    }
    // Runs the two steps in the order they depend on: queueRows() pairs the items into rows, then
    // group() splits those rows by state and counts the flagged ones. The titles are built from
    // the group's counts.
    void pairingAndGrouping()
    {
        QFETCH(QList<QN7UploadItem>, items);
        QFETCH(QStringList, flagged);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, sending);
        QFETCH(QString, sendingTitle);
        QFETCH(QString, waitingTitle);
        QFETCH(QString, warning);
        QFETCH(bool, headers);
        QHash<QString, QN7HalfPairFlag> flags;
        for (const QString &f : flagged)
            flags.insert(f, QN7HalfPairFlag::incomplete);
        const QList<QN7QueueRow> r = queueRows(items);
        QCOMPARE(names(r), rows);
        const QN7QueueGroups g = QN7QueueGroups::group(r, flags);
        QCOMPARE(names(g.sending), sending);
        // Each row has to land in one of the two groups. A row dropped or listed twice would
        // change this sum even when the sending names still match.
        QCOMPARE(g.sending.size() + g.waiting.size(), r.size());
        QCOMPARE(QN7QueueGroups::sendingTitle(g.sendingPhotos, g.sendingMovies, en), sendingTitle);
        QCOMPARE(QN7QueueGroups::waitingTitle(int(g.waiting.size()), en), waitingTitle);
        // A count of zero gives an empty text, so no "0 incomplete" appears.
        QCOMPARE(QN7QueueGroups::incompleteText(g.incomplete, en), warning);
        QCOMPARE(g.hasHeaders(), headers);
    }

    void countsUseTheLocale()
    {
        QCOMPARE(QN7QueueGroups::sendingTitle(1234, 1, en), QStringLiteral("Sending · 1,234 photos · 1 movie"));
        QCOMPARE(QN7QueueGroups::waitingTitle(1234, en), QStringLiteral("Waiting · 1,234"));
        QCOMPARE(QN7QueueGroups::incompleteText(1234, en), QStringLiteral("1,234 incomplete"));
        // The thumbnail counts as a file but neither as a photo nor as a movie: 1 photo, 1 movie
        // and 1 thumbnail make 3 files.
        QCOMPARE(
            QN7QueueGroups::kindSummary({item("a.mp4", movie), item("a.mp4.jpg", thumb), item("b.jpg", photo)}, en),
            QStringLiteral("1 photo · 1 movie · 3 files"));
        // An empty list still gives a full sentence, and zero takes the plural form.
        QCOMPARE(QN7QueueGroups::kindSummary({}, en), QStringLiteral("0 photos · 0 movies · 0 files"));
        // This overload takes ready counts. Each number picks its own plural form, so "1 movie"
        // stays singular between two grouped thousands.
        QCOMPARE(QN7QueueGroups::kindSummary(1200, 1, 1201, en),
                 QStringLiteral("1,200 photos · 1 movie · 1,201 files"));
    }

    void statusTexts_data()
    {
        QTest::addColumn<QN7UploadItem>("it");
        QTest::addColumn<int>("flag"); // -1 none
        QTest::addColumn<std::optional<QN7Progress>>("progress");
        QTest::addColumn<QString>("text");
        // The flag travels through the table as an int, with -1 standing for no flag;
        // statusTexts() turns it back into an optional enum value.
        const int none = -1, inc = int(QN7HalfPairFlag::incomplete), cant = int(QN7HalfPairFlag::cantMakeThumbnail);
        const std::optional<QN7Progress> no;
        const QString w = QStringLiteral("\u26a0\ufe0e incomplete \u2014 ");
        // The incomplete flag is set on purpose: a plain queued photo reads "waiting" without the
        // warning prefix, so the flag matters only in the states that wait for the other half.
        QTest::newRow("queued") << item("a.jpg", photo) << inc << no << "waiting";
        QTest::newRow("for movie") << item("a.mp4.jpg", thumb, QN7ItemState::waitingForMovie()) << none << no
                                   << "waiting for movie";
        QTest::newRow("for movie, incomplete")
            << item("a.mp4.jpg", thumb, QN7ItemState::waitingForMovie()) << inc << no << w + "waiting for movie";
        // On the thumbnail's side, a movie that can't get a thumbnail reads the same as any
        // incomplete pair. Only the movie's own row, further down, names the reason.
        QTest::newRow("for movie, can't make")
            << item("a.mp4.jpg", thumb, QN7ItemState::waitingForMovie()) << cant << no << w + "waiting for movie";
        QTest::newRow("for thumbnail") << item("a.mp4", movie, QN7ItemState::waitingForThumbnail()) << none << no
                                       << "waiting for thumbnail";
        QTest::newRow("for thumbnail, incomplete")
            << item("a.mp4", movie, QN7ItemState::waitingForThumbnail()) << inc << no << w + "waiting for thumbnail";
        QTest::newRow("for thumbnail, can't make")
            << item("a.mp4", movie, QN7ItemState::waitingForThumbnail()) << cant << no << w + "can't make a thumbnail";
        QTest::newRow("sending, no report")
            << item("a.jpg", photo, QN7ItemState::uploading()) << none << no << "sending";
        const auto up = item("a.jpg", photo, QN7ItemState::uploading());
        // Builds the expected text with ByteCount, so these cases check the percentage and the
        // sentence around it without fixing how sizes are written.
        auto sending = [](qint64 p, qint64 s, qint64 t) {
            return QString::number(p) + "% · " + ByteCount::text(s, en) + " of " + ByteCount::text(t, en);
        };
        // A total of zero gives 0% and no division by zero.
        QTest::newRow("0 of 0") << up << none << std::optional(QN7Progress{0, 0}) << sending(0, 0, 0);
        QTest::newRow("a quarter") << up << none << std::optional(QN7Progress{1'250'000, 5'000'000})
                                   << sending(25, 1'250'000, 5'000'000);
        // 5 of 1000 is 0.5 percent and shows as 1%. By the same rounding, 999 of 1000 is 99.9
        // percent and shows as 100% before the last byte has gone.
        QTest::newRow("half a percent rounds up")
            << up << none << std::optional(QN7Progress{5, 1000}) << sending(1, 5, 1000);
        QTest::newRow("999 of 1000") << up << none << std::optional(QN7Progress{999, 1000}) << sending(100, 999, 1000);
        // Only the percentage is capped: 150 of 100 reads 100%, while the byte counts are still
        // shown as they were reported.
        QTest::newRow("more than sent") << up << none << std::optional(QN7Progress{150, 100}) << sending(100, 150, 100);
        QTest::newRow("done") << item("a.jpg", photo, QN7ItemState::done()) << none << no << "done";
        QTest::newRow("failed") << item("a.jpg", photo, QN7ItemState::failed("HTTP 500")) << none << no
                                << "retrying: HTTP 500";
    }
    void statusTexts()
    {
        QFETCH(QN7UploadItem, it);
        QFETCH(int, flag);
        QFETCH(std::optional<QN7Progress>, progress);
        QFETCH(QString, text);
        const std::optional<QN7HalfPairFlag> f = flag < 0 ? std::nullopt : std::optional(QN7HalfPairFlag(flag));
        QCOMPARE(QN7UploadItemRow::statusText(it, f, progress, en), text);
    }

    // The reported progress is that of the whole request, and the row shows it scaled to the
    // file's size. Half of a 61,300-byte request, 30,650, becomes half of the 60,700-byte file,
    // 30,350.
    void sendingCountsTheFilesOwnBytes_data()
    {
        QTest::addColumn<QN7Progress>("request");
        QTest::addColumn<std::optional<qint64>>("fileSize");
        QTest::addColumn<QN7Progress>("shown");
        const std::optional<qint64> unknown;
        // The form's headers and data.xml make the request 600 bytes larger than the photo.
        QTest::newRow("all sent") << QN7Progress{61'300, 61'300} << std::optional<qint64>(60'700)
                                  << QN7Progress{60'700, 60'700};
        QTest::newRow("half sent") << QN7Progress{30'650, 61'300} << std::optional<qint64>(60'700)
                                   << QN7Progress{30'350, 60'700};
        QTest::newRow("nothing sent") << QN7Progress{0, 61'300} << std::optional<qint64>(60'700)
                                      << QN7Progress{0, 60'700};
        // With no file size to scale to, the request's own numbers are shown. An empty file is
        // treated the same way, since scaling to 0 would lose the progress and leave a total of
        // zero.
        QTest::newRow("size not read yet") << QN7Progress{100, 600} << unknown << QN7Progress{100, 600};
        QTest::newRow("an empty file") << QN7Progress{100, 600} << std::optional<qint64>(0) << QN7Progress{100, 600};
        // A request total of zero can't be used as a divisor, so the progress stays 0 of 0
        // although the file's size is known.
        QTest::newRow("request size unknown")
            << QN7Progress{0, 0} << std::optional<qint64>(60'700) << QN7Progress{0, 0};
    }
    void sendingCountsTheFilesOwnBytes()
    {
        QFETCH(QN7Progress, request);
        QFETCH(std::optional<qint64>, fileSize);
        QFETCH(QN7Progress, shown);
        const QN7Progress p = QN7UploadItemRow::fileProgress(request, fileSize);
        QCOMPARE(p, shown);
        // Scaling changes the byte counts but must not move the percentage, so the text and a bar
        // drawn from either progress agree.
        QCOMPARE(QN7UploadItemRow::percent(p), QN7UploadItemRow::percent(request));
    }

    void statusColours()
    {
        const QPalette pal;
        // The colour of a failed row serves as the reference, so the test fixes which states share
        // the warning colour without naming its exact value.
        const QColor orange = QN7UploadItemRow::statusColor(item("a.jpg", photo, QN7ItemState::failed("x")), {}, pal);
        QCOMPARE(QN7UploadItemRow::statusColor(item("a.mp4", movie, QN7ItemState::waitingForThumbnail()),
                                               QN7HalfPairFlag::cantMakeThumbnail, pal),
                 orange);
        // Waiting for a thumbnail without a flag is a normal state and must not look like a
        // problem; the flag alone turns the same row orange.
        QVERIFY(QN7UploadItemRow::statusColor(item("a.mp4", movie, QN7ItemState::waitingForThumbnail()), {}, pal) !=
                orange);
        // The text of a sending row reads as text: an accent-coloured text over its accent
        // progress line looked like an underlined link.
        QCOMPARE(QN7UploadItemRow::statusColor(item("a.jpg", photo, QN7ItemState::uploading()), {}, pal),
                 pal.color(QPalette::WindowText));
        QVERIFY(QN7UploadItemRow::statusColor(item("a.jpg", photo, QN7ItemState::uploading()), {}, pal) !=
                pal.color(QPalette::Highlight));
    }

    // Seconds are rounded up, so 12.2 s reads 13s and 0.1 s reads 1s; the countdown doesn't reach
    // "0s" while time remains. From the due moment on, including 0.4 s past it, the text changes
    // to "retrying now".
    void countdownUnderAnInjectedClock_data()
    {
        QTest::addColumn<qint64>("msBeforeNextTry");
        QTest::addColumn<QString>("text");
        QTest::newRow("12.2 s away") << qint64(12200) << "retrying: HTTP 500 — next try in 13s";
        QTest::newRow("1 s away") << qint64(1000) << "retrying: HTTP 500 — next try in 1s";
        QTest::newRow("0.1 s away") << qint64(100) << "retrying: HTTP 500 — next try in 1s";
        QTest::newRow("due now") << qint64(0) << "retrying: HTTP 500 — retrying now";
        QTest::newRow("0.4 s past") << qint64(-400) << "retrying: HTTP 500 — retrying now";
    }
    void countdownUnderAnInjectedClock()
    {
        QFETCH(qint64, msBeforeNextTry);
        QFETCH(QString, text);
        const QDateTime next = QDateTime::fromString("2026-12-16T12:00:00Z", Qt::ISODate);
        // The clock is passed in as a value, so no waiting is needed. A negative offset puts now
        // after the due time: -400 gives a moment 0.4 s later than next.
        const QDateTime now = next.addMSecs(-msBeforeNextTry);
        QCOMPARE(QN7UploadItemRow::retryCountdown("HTTP 500", next, now), text);
        QN7UploadItem failed = item("a.jpg", photo, QN7ItemState::failed("HTTP 500"));
        // Without a next attempt the line stops at the reason. Once nextAttempt is set below, the
        // same item must give the same text as retryCountdown().
        QCOMPARE(QN7UploadItemRow::statusLine(failed, {}, {}, now, en), QStringLiteral("retrying: HTTP 500"));
        failed.nextAttempt = next;
        QCOMPARE(QN7UploadItemRow::statusLine(failed, {}, {}, now, en), text);
        // A stopped queue tries nothing: the line says what the retry waits for.
        QCOMPARE(QN7UploadItemRow::statusLine(failed, {}, {}, now, en, QStringLiteral("paused")),
                 QStringLiteral("retrying: HTTP 500 — paused"));
    }

    void rowNamesCodesAndPictures()
    {
        // The thumbnail's suffix is shown in lower case in the name, but its path keeps "JPG" as
        // it is, since a changed case would miss the file on a case-sensitive file system.
        QN7QueueRow pair{item("clip.MP4", movie), QString("/up/clip.MP4.JPG")};
        QCOMPARE(QN7UploadItemRow::nameText(pair), QStringLiteral("clip.MP4 + .jpg"));
        QCOMPARE(QN7UploadItemRow::thumbnailPath(pair), QStringLiteral("/up/clip.MP4.JPG"));
        QN7QueueRow lone{item("clip.mp4", movie), std::nullopt};
        QCOMPARE(QN7UploadItemRow::nameText(lone), QStringLiteral("clip.mp4"));
        // A movie without a paired thumbnail still gets a path, made by adding ".jpg" to its own:
        // "/up/clip.mp4" gives "/up/clip.mp4.jpg". A photo is its own picture.
        QCOMPARE(QN7UploadItemRow::thumbnailPath(lone), QStringLiteral("/up/clip.mp4.jpg"));
        QCOMPARE(QN7UploadItemRow::thumbnailPath({item("IMG_1.jpg", photo), std::nullopt}),
                 QStringLiteral("/up/IMG_1.jpg"));
        // An unknown size leaves out the separator as well, so the line doesn't end in a dangling
        // dot.
        QCOMPARE(QN7UploadItemRow::codeLine("IMG", std::nullopt, en), QStringLiteral("code IMG"));
        QCOMPARE(QN7UploadItemRow::codeLine("IMG", 2'400'000, en), "code IMG · " + ByteCount::text(2'400'000, en));
        QCOMPARE(QN7UploadItemRow::kindSymbol(photo), QStringLiteral("photo"));
        QCOMPARE(QN7UploadItemRow::kindSymbol(movie), QStringLiteral("film"));
        QCOMPARE(QN7UploadItemRow::kindSymbol(thumb), QStringLiteral("photo.on.rectangle"));
    }

    void speedText()
    {
        // The first check ties the speed to the way file sizes are written, and the second fixes
        // the actual wording. The fraction of a byte in 1536.9 doesn't show.
        QCOMPARE(QN7QueueRateText::text(1536.9, en), ByteCount::text(1536, en) + "/s");
        QCOMPARE(QN7QueueRateText::text(1536.9, en), QStringLiteral("1.5 kB/s"));
        // No speed, or a negative one, gives an empty text and not "0/s".
        QCOMPARE(QN7QueueRateText::text(0, en), QString());
        QCOMPARE(QN7QueueRateText::text(-3, en), QString());
    }

    // The speed label is as large as its widest speed from the start, whatever it shows: a new
    // speed (several a second while photos go through) never lays out the page around it.
    void speedLabelHasOneSizeForEverySpeed()
    {
        // Declared before the queue so that it is destroyed after it, and the folders named in the
        // configuration stay valid for the queue's whole life. In the same way the label, which
        // points to the queue, is destroyed first.
        QTemporaryDir dir;
        QN7UploadConfig config;
        config.forUploadFolder = QUrl::fromLocalFile(dir.filePath("up"));
        config.doneFolder = QUrl::fromLocalFile(dir.filePath("done"));
        QN7UploadQueue queue(config);
        QN7QueueRateText label(&queue);
        // Equal minimum and maximum sizes mean a fixed size, so a layout can't resize the label
        // when its text changes.
        QCOMPARE(label.minimumSize(), label.maximumSize());
        const QFontMetrics metrics = label.fontMetrics();
        // The speeds run from one byte to hundreds of billions, with many nines to get long
        // numbers in several units. They are formatted with the label's own locale, because
        // separators and digits affect the width.
        for (double bytes : {1.0, 999.0, 1536.9, 99'999.0, 999'949.0, 12'345'678.0, 999'999'999.0, 987'654'321'000.0})
            QVERIFY2(metrics.horizontalAdvance(QN7QueueRateText::text(bytes, label.locale())) <= label.width(),
                     qPrintable(QN7QueueRateText::text(bytes, label.locale())));
        QCOMPARE(label.height(), metrics.height());
        QVERIFY(label.sizeHint().width() <= label.width());
    }

    void pillMenuChoosesAnOptionAndAll()
    {
        QN7PillMenu pill("All accounts", {"alpha", "beta"});
        QCOMPARE(pill.shownText(), QStringLiteral("All accounts"));
        // The entry for everything comes first and the options follow in the given order, so two
        // options make three actions and index 2 is "beta".
        const QList<QAction *> actions = pill.menu()->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("All accounts"));
        actions.at(2)->trigger();
        QCOMPARE(pill.selection(), QStringLiteral("beta"));
        QCOMPARE(pill.shownText(), QStringLiteral("beta"));
        // The actions are read from the menu again, so this step doesn't depend on the earlier
        // list still being valid after a choice.
        pill.menu()->actions().at(0)->trigger();
        // Choosing everything clears the selection; the label "All accounts" is only what is shown
        // and is not returned as a chosen account.
        QCOMPARE(pill.selection(), QString());
        QCOMPARE(pill.shownText(), QStringLiteral("All accounts"));
    }

    // The rows' measured texts are what the font's metrics give, and a slot given another font
    // measures anew rather than keeping the old font's widths.
    void rowTextsAreMeasuredWithTheSlotsFont()
    {
        QN7RowTextCache cache;
        QFont small = QGuiApplication::font();
        // Sizes in pixels, not points, keep the two fonts clearly apart whatever the screen's
        // resolution.
        small.setPixelSize(10);
        QFont large = small;
        large.setPixelSize(30);
        const QString text = QStringLiteral("IMG_20240101_123456_a_long_name.jpg");
        // Gives slot 0 its font. This has to come before advance() and elided(), which take only
        // the slot number and measure with the font set here.
        cache.metrics(0, small);
        const QFontMetrics smallMetrics(small), largeMetrics(large);
        // The second round asks for the same texts again, so an answer that was kept from the
        // first round is checked too. The two elide modes share text and width, so a result stored
        // without its mode would be returned for the wrong one.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(cache.advance(0, text), smallMetrics.horizontalAdvance(text));
            QCOMPARE(cache.elided(0, text, Qt::ElideMiddle, 80), smallMetrics.elidedText(text, Qt::ElideMiddle, 80));
            QCOMPARE(cache.elided(0, text, Qt::ElideRight, 80), smallMetrics.elidedText(text, Qt::ElideRight, 80));
        }
        cache.metrics(0, large);
        QCOMPARE(cache.advance(0, text), largeMetrics.horizontalAdvance(text));
        QCOMPARE(cache.elided(0, text, Qt::ElideMiddle, 80), largeMetrics.elidedText(text, Qt::ElideMiddle, 80));
        // Shows that the two fonts really give different widths; otherwise the checks after the
        // font change could pass with the old measurements.
        QVERIFY(cache.advance(0, text) > smallMetrics.horizontalAdvance(text));
    }
};

// Supplies main() with an application object, which has to exist before the tests create widgets
// such as the pill and the speed label or ask for font metrics.
QTEST_MAIN(tst_QN7ForUploadsTexts)
#include "tst_QN7ForUploadsTexts.moc"
