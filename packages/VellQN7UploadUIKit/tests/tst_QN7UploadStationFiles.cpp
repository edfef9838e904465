// The station's file work with a temporary HOME and a real HTTP server on 127.0.0.1: the
// half-pair watch and the thumbnail helper on movies this test encodes itself, adding dropped
// files, Move to Trash and Upload Again.

#include "QN7DoneFileIdentity.h"
#include "QN7ImportError.h"
#include "QN7ThumbnailMaker.h"
#include "QN7UploadItemRow.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "QN7UploadStation_p.h"
#include "SettingsStore.h"
#include "StationFixture.h"
#include "TestFiles.h"
#include "TestHttpServer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The system's own words for an error, in the language the test runs in (the program shows them).
QString systemText(int code)
{
    // strerror() gives bytes in the locale's own encoding, so they are decoded as local 8-bit
    // text. Building the expected text at run time lets a comparison hold under a translated
    // locale too.
    return QString::fromLocal8Bit(std::strerror(code));
}

// The Fixture below sends this body with HTTP 200 for each request. The tests that start the
// station count on it: after this answer the sent files turn up in the done folder.
const QByteArray okAnswer = "<response><status>OK</status></response>";

using TestFiles::write;

// A small MPEG-4 movie of `frames` frames at 10 frames a second: the first `darkFrames` frames
// black, the rest white, so the thumbnail shows which frame it was made from.
bool makeMovie(const QString &path, int frames, int darkFrames)
{
    // The thumbnail test relies on this size: it expects a 64 x 48 picture and looks at its centre
    // pixel (32, 24). Both sides must be even, because YUV 4:2:0 stores colour at half size, here
    // 32 x 24.
    const int fps = 10, w = 64, h = 48;
    const QByteArray file = QFile::encodeName(path);
    AVFormatContext *oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "mp4", file.constData()) < 0)
        return false;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream *stream = avformat_new_stream(oc, nullptr);
    AVCodecContext *c = avcodec_alloc_context3(codec);
    c->width = w;
    c->height = h;
    // One tick is one frame, so a frame's index serves as its timestamp: frame 10 is shown at
    // 10/10 = 1 s.
    c->time_base = {1, fps};
    c->framerate = {fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // Each frame is coded by itself, so a frame in the middle can be decoded without those before
    // it.
    c->gop_size = 1;
    c->bit_rate = 400000;
    // MP4 keeps the codec's setup data in the file header and not in the packets. The encoder has
    // to know this before it is opened, so the flag cannot be set later.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The order matters: opening the encoder produces the setup data that is then copied into the
    // stream, and the header written below needs it. From here on, ok carries the first failure
    // forward, and the later steps joined with && are skipped.
    bool ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, c) >= 0;
    // This is only a request. avformat_write_header() may choose another time base for the stream,
    // which is why drain rescales every timestamp.
    stream->time_base = c->time_base;
    ok = ok && avio_open(&oc->pb, file.constData(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    frame->format = c->pix_fmt;
    frame->width = w;
    frame->height = h;
    // The buffer is laid out from the format, width and height set just above, so those must come
    // first.
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    // Writes all packets that the encoder has ready. Receiving stops with a non-zero code both
    // when the encoder wants more frames and when it is fully flushed, so the same loop serves
    // during encoding and at the end. Writing takes over the packet's data and leaves the packet
    // blank for the next round.
    auto drain = [&] {
        while (avcodec_receive_packet(c, packet) == 0) {
            av_packet_rescale_ts(packet, c->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(oc, packet);
        }
    };
    for (int i = 0; ok && i < frames; ++i) {
        // The encoder may still hold a reference to the previous picture's buffer. This gives the
        // frame a buffer of its own where needed, so painting the next picture does not change one
        // that is still to be encoded.
        av_frame_make_writable(frame);
        // Rows are filled one at a time because a row in memory may be longer than the picture is
        // wide. In video range, luma 16 is black and 235 is white.
        for (int y = 0; y < h; ++y)
            memset(frame->data[0] + y * frame->linesize[0], i < darkFrames ? 16 : 235, w);
        // The value 128 in both colour planes means no colour, so the picture stays pure grey and
        // its brightness depends on luma alone.
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < h / 2; ++y)
                memset(frame->data[p] + y * frame->linesize[p], 128, w / 2);
        frame->pts = i;
        ok = avcodec_send_frame(c, frame) >= 0;
        drain();
    }
    // A null frame tells the encoder that no more input follows. The second drain then fetches the
    // packets it was still holding back, without which the movie could lose its last frames.
    avcodec_send_frame(c, nullptr);
    drain();
    // The MP4 index is written with the trailer, at the end of the file.
    // brokenMovieFailsOnceAndLeavesNothing depends on this when it cuts a movie in half.
    if (ok)
        ok = av_write_trailer(oc) >= 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    // Freeing the format context does not close the output file, so that is done first. It also
    // flushes buffered data, so the movie is complete on disk when the function returns.
    if (oc->pb)
        avio_closep(&oc->pb);
    avformat_free_context(oc);
    return ok;
}

// Lists hidden files, FIFOs and broken links as well, so a leftover temporary file shows up in a
// comparison. Paths are relative to dir, and links to folders are not entered. Sorting goes by
// character code: "A.JPG" comes before "a.jpg", and "a-1.jpg" before "a.jpg" because '-' (45) is
// less than '.' (46). Expected lists have to be written in that order.
QStringList filesIn(const QString &dir)
{
    QStringList names;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(dir).relativeFilePath(it.next());
    names.sort();
    return names;
}

// The files named in folder, as file URLs.
QList<QUrl> urlsIn(const QString &folder, const QStringList &names)
{
    QList<QUrl> out;
    for (const QString &name : names)
        out << QUrl::fromLocalFile(folder + "/" + name);
    return out;
}

// All files get the same bytes, so tests that care whose content survived write their files one by
// one instead.
void writeAll(const QString &folder, const QStringList &names, const QByteArray &bytes = "data")
{
    for (const QString &name : names)
        write(folder + "/" + name, bytes);
}

QList<QUrl> urls(const QStringList &paths)
{
    QList<QUrl> out;
    for (const QString &p : paths)
        out << QUrl::fromLocalFile(p);
    return out;
}

// A path without an entry in the map has no flag. It is turned into "none", so that a test can
// compare one text for both cases and a failure prints the flag's name.
QString flagOf(const QN7UploadStation &s, const QString &path)
{
    const auto it = s.halfPairFlags().constFind(path);
    return it == s.halfPairFlags().constEnd() ? QString("none") : toString(*it);
}

// Runs the event loop while waiting, so signals and queued calls of the station still arrive on
// this thread. A future that ended as cancelled counts as finished too, so callers check
// isCanceled() themselves where it matters.
template <typename T> bool waitFor(const QFuture<T> &future, int ms = 20000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, ms);
}

// The common ground of the station tests: a server that accepts every upload, plus existing done
// and drop folders. A test puts its files in place first and then calls make(), so the station
// finds them when it starts.
struct Fixture : StationFixture {
    // The base class is built before this member, so its temporary folder already exists when the
    // path is formed.
    QString drop = dir.filePath("drop");

    Fixture()
    {
        server.setAnswerFunction(
            [](const TestHttpServer::Request &) { return TestHttpServer::Answer::xml(200, okAnswer); });
        useLocalService();
        QDir().mkpath(done);
        QDir().mkpath(drop);
    }

    QString message() const { return station->importMessage().value_or("<none>"); }
};

} // namespace

// Tests that need a station build their own Fixture, so files, log lines and messages do not carry
// over from one test or data row to the next. What is shared is process-wide, such as the default
// locale and the environment variables set for the broken-movie test.
class TestQN7UploadStationFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Summaries group digits by the default locale. With US English, 1200 becomes "1,200", which
    // importSummary_data expects whatever the machine's own language is.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // ---- half pairs and thumbnails ----
    void movieGetsThumbnailAndIsSentAsPair_data();
    void movieGetsThumbnailAndIsSentAsPair();
    void loneThumbnailIsOnlyFlagged();
    void fileStillBeingWrittenIsNotFlagged();
    void thumbnailAfterItsMovieIsDoneIsSaid_data();
    void thumbnailAfterItsMovieIsDoneIsSaid();
    void itemsLeftOutAreSaidOnce();
    void goneUploadFolderIsSaidOnce();
    void leftoverTemporariesAreRemovedAtStart();
    void brokenMovieFailsOnceAndLeavesNothing_data();
    void brokenMovieFailsOnceAndLeavesNothing();
    void renameRefusesAnExistingTarget();

    // ---- adding files ----
    void importSummary_data();
    void importSummary();
    void droppedFolderIsExpandedWithCompanions();
    void companionsAreFound_data();
    void companionsAreFound();
    void waitingNamesake_data();
    void waitingNamesake();
    void nothingToAdd();
    void whatWaitsIsNotAddedAgain_data();
    void whatWaitsIsNotAddedAgain();
    void cancelPartWay();

    // ---- done-folder actions ----
    void moveToTrash_data();
    void moveToTrash();
    void trashedFileIsInTheTrash();
    void uploadAgain_data();
    void uploadAgain();
    void newerDoneFileIsNeverDeleted();
    void reSentFileInDoneIsKept();
};

// ---- half pairs and thumbnails --------------------------------------------------------------

void TestQN7UploadStationFiles::movieGetsThumbnailAndIsSentAsPair_data()
{
    // The column bright says whether the thumbnail's centre should be white. The two rows rule out
    // a fixed choice of frame: with 20 frames, 0 to 9 are black and frame 10, at 1 s, is white, so
    // using the first frame would fail.
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("darkFrames");
    QTest::addColumn<bool>("bright");
    // Two seconds: the frame at 1 s (white). Half a second: the first frame (black).
    QTest::newRow("2 s, frame at 1 s") << 20 << 10 << true;
    // Five frames last 0.5 s, so there is no frame at 1 s. Only frame 0 is black, so taking any
    // later frame would give a white picture and fail.
    QTest::newRow("0.5 s, frame at 0") << 5 << 1 << false;
}

// Puts a movie alone in the upload folder and follows it to the end: it is flagged, gets a
// thumbnail, leaves in one request with both files, and both flag and waiting end.
void TestQN7UploadStationFiles::movieGetsThumbnailAndIsSentAsPair()
{
    QFETCH(int, frames);
    QFETCH(int, darkFrames);
    QFETCH(bool, bright);
    Fixture f;
    QVERIFY(makeMovie(f.up + "/clip.mp4", frames, darkFrames));
    QN7UploadStation &s = f.make();
    // The first number is how long in milliseconds a file must lie unchanged before it counts as
    // half a pair. The second is the time limit for making a thumbnail. It is set before the
    // station runs, so that the short wait applies from the beginning.
    QN7UploadStationPrivate::get(&s)->setHalfPairTiming(300, 20000);
    QSignalSpy flags(&s, &QN7UploadStation::halfPairFlagsChanged);
    s.setRunning(true);
    // The request can come only after the wait and after the helper has decoded the movie, hence
    // the generous 30 s.
    QVERIFY(f.server.waitForRequests(1, 30000));
    const TestHttpServer::Request request = f.server.requests().first();
    QVERIFY2(request.target.endsWith("/upload/video"), request.target.constData());
    QVERIFY(request.body.contains("name=\"videofile\"; filename=\"clip.mp4\""));
    QVERIFY(request.body.contains("name=\"imgfile\"; filename=\"clip.mp4.jpg\""));
    // The line speaks of 30 s although this test waits 300 ms: the text does not follow the delay
    // set above.
    QCOMPARE(f.linesStarting("info made a thumbnail"),
             QStringList{"info made a thumbnail for clip.mp4 (it had none after 30 s)"});
    QVERIFY(flags.count() >= 1); // flagged incomplete while it waited
    // The server sees the request before the station has read the answer and moved the files, so
    // the done folder is polled instead of checked once.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(f.done + "/clip.mp4.jpg"), 10000);
    QTRY_VERIFY(s.halfPairFlags().isEmpty());
    const QImage thumbnail(f.done + "/clip.mp4.jpg");
    QCOMPARE(thumbnail.size(), QSize(64, 48));
    // JPEG is lossy, so black and white need not come back exactly. Comparing the centre pixel
    // with the middle grey of 128 is enough to tell the two apart.
    QCOMPARE(qGray(thumbnail.pixel(32, 24)) > 128, bright);
    // Movie and thumbnail went out together. A second request would mean that one of them was also
    // sent alone or that the pair was sent twice.
    QCOMPARE(f.server.requestCount(), 1);
}

// A thumbnail without its movie cannot be completed by the station, so it gets a flag and nothing
// else: no new file and no error line. The station is never set running here, which shows that
// flags do not depend on sending.
void TestQN7UploadStationFiles::loneThumbnailIsOnlyFlagged()
{
    Fixture f;
    write(f.up + "/clip.mp4.jpg");
    QN7UploadStation &s = f.make();
    QN7UploadStationPrivate::get(&s)->setHalfPairTiming(300, 20000);
    QTRY_COMPARE(flagOf(s, f.up + "/clip.mp4.jpg"), "incomplete");
    QCOMPARE(filesIn(f.up), QStringList{"clip.mp4.jpg"});
    QCOMPARE(f.linesStarting("error ").size(), 0);
    // The flag goes with the file.
    QFile::remove(f.up + "/clip.mp4.jpg");
    s.queue()->kick();
    QTRY_VERIFY(s.halfPairFlags().isEmpty());
}

// A camera's thumbnail that comes after its movie was sent (with a thumbnail made here) has no
// partner any more: said once, and its row says what it waits for.
void TestQN7UploadStationFiles::thumbnailAfterItsMovieIsDoneIsSaid_data()
{
    // The done folder mirrors the subfolders of the upload folder. The second row has the movie at
    // done/2024/clip.mp4 and the thumbnail at up/2024/clip.mp4.jpg, so the search must use the
    // relative path and not just the name.
    QTest::addColumn<QString>("sub");
    QTest::newRow("top") << "";
    QTest::newRow("subfolder") << "2024/";
}

void TestQN7UploadStationFiles::thumbnailAfterItsMovieIsDoneIsSaid()
{
    QFETCH(QString, sub);
    Fixture f;
    QDir().mkpath(f.done + "/" + sub);
    QDir().mkpath(f.up + "/" + sub);
    write(f.done + "/" + sub + "clip.mp4");
    write(f.up + "/" + sub + "clip.mp4.jpg");
    // The counterexample: its movie is in neither folder, so it must stay merely "incomplete". If
    // it also got "movieAlreadyDone", the flag would not depend on the done folder at all.
    write(f.up + "/lone.mp4.jpg");
    QN7UploadStation &s = f.make();
    QN7UploadStationPrivate::get(&s)->setHalfPairTiming(200, 20000);
    const QString thumb = f.up + "/" + sub + "clip.mp4.jpg";
    QTRY_COMPARE(flagOf(s, thumb), "movieAlreadyDone");
    QTRY_COMPARE(flagOf(s, f.up + "/lone.mp4.jpg"), "incomplete");
    // Gives the watch more time after both flags are set, so that a message repeated at a later
    // pass would be counted below.
    QTest::qWait(300);
    const QStringList said = f.linesStarting("error clip.mp4.jpg waits for its movie clip.mp4, which is already done");
    QCOMPARE(said.size(), 1);
    // Counts all errors, not just the expected one: the lone thumbnail must not have logged any.
    QCOMPARE(f.linesStarting("error ").size(), 1);
    std::optional<QN7UploadItem> row;
    // A row's id is the full path of its file, which tells clip.mp4.jpg in a subfolder from one of
    // the same name elsewhere.
    for (const QN7UploadItem &r : s.queue()->rows())
        if (r.id == thumb)
            row = r;
    QVERIFY(row);
    // The same flag that was polled above is passed in, so this checks the text the user sees for
    // it. The character U+FE0E asks for the plain text form of the warning sign.
    QCOMPARE(QN7UploadItemRow::statusText(*row, s.halfPairFlags().value(thumb), std::nullopt),
             QStringLiteral("\u26a0\ufe0e incomplete \u2014 waiting for a movie that is already done"));
}

// Photo-named links and FIFOs, and a linked folder, are never sent: each is said once while it
// stays, not at every listing.
void TestQN7UploadStationFiles::itemsLeftOutAreSaidOnce()
{
    Fixture f;
    // The link's target is an ordinary photo outside the upload folder. It is therefore the link
    // itself that is refused, not the content behind it.
    write(f.dir.filePath("elsewhere.jpg"));
    QDir().mkpath(f.dir.filePath("otherFolder"));
    QVERIFY(QFile::link(f.dir.filePath("elsewhere.jpg"), f.up + "/link.jpg"));
    QVERIFY(QFile::link(f.dir.filePath("otherFolder"), f.up + "/linked"));
    // Opening a FIFO for reading waits until somebody writes to it, and nobody does here. A
    // station that tried to read this one could hang instead of reaching a.jpg.
    QCOMPARE(::mkfifo(QFile::encodeName(f.up + "/pipe.jpg").constData(), 0600), 0);
    // The one regular file. Its arrival in the done folder proves that the station has listed the
    // folder and gone on past the three odd items.
    write(f.up + "/a.jpg");
    QN7UploadStation &s = f.make();
    s.setRunning(true);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.done + "/a.jpg"), 10000);
    // Three further listings, each with time to finish. A message given at every listing would now
    // be in the log several times.
    for (int i = 0; i < 3; ++i) {
        s.refresh();
        QTest::qWait(300);
    }
    const QString prefix = "info QN7 left in place, not a regular file: " + f.up + "/";
    QStringList said = f.linesStarting(prefix);
    // The order in which a folder lists its entries is not fixed, so the lines are sorted before
    // they are compared.
    said.sort();
    QCOMPARE(said, (QStringList{prefix + "link.jpg (symbolic link)", prefix + "linked (symbolic link to a folder)",
                                prefix + "pipe.jpg (FIFO)"}));
}

// A deleted upload folder is said once, and its return too.
void TestQN7UploadStationFiles::goneUploadFolderIsSaidOnce()
{
    Fixture f;
    QN7UploadStation &s = f.make();
    s.setRunning(true);
    // Lets the station see the folder while it still exists, so that its removal is a change and
    // not the starting state.
    QTest::qWait(300);
    QVERIFY(QDir(f.up).removeRecursively());
    for (int i = 0; i < 3; ++i) {
        s.refresh();
        QTest::qWait(300);
    }
    // linesStarting() compares only the beginning, so this counts the message in whatever full
    // wording. The next check then pins the complete text. Together they show that the single line
    // is the expected one.
    QTRY_COMPARE(f.linesStarting("info QN7 upload folder " + f.up + " is gone").size(), 1);
    QCOMPARE(f.linesStarting("info QN7 upload folder " + f.up + " is gone — nothing is sent until it is back").size(),
             1);
    QVERIFY(QDir().mkpath(f.up));
    // The station was not restarted, so this photo reaching the done folder shows that sending
    // resumes by itself once the folder is back.
    write(f.up + "/a.jpg");
    s.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.done + "/a.jpg"), 10000);
    QCOMPARE(f.linesStarting("info QN7 upload folder " + f.up + " is back").size(), 1);
    // Counted again at the end: neither the return of the folder nor the upload may repeat the old
    // message.
    QCOMPARE(f.linesStarting("info QN7 upload folder " + f.up + " is gone").size(), 1);
}

// The hidden JPEG a killed run was writing is removed when the station starts; hidden files of
// other names stay.
void TestQN7UploadStationFiles::leftoverTemporariesAreRemovedAtStart()
{
    Fixture f;
    // The name comes from the maker itself, so the test follows its format and does not repeat it.
    const QString made = QN7ThumbnailMaker::temporaryName("clip.mp4");
    QVERIFY(QN7ThumbnailMaker::isTemporaryName(made));
    // Two near misses: a hidden name with nothing between the movie's name and ".jpg", and one
    // whose identifier is in capitals. Taking either for a temporary would put a user's own hidden
    // file at risk of removal.
    QVERIFY(!QN7ThumbnailMaker::isTemporaryName(QStringLiteral(".clip.mp4.jpg")));
    QVERIFY(!QN7ThumbnailMaker::isTemporaryName(QStringLiteral(".clip.mp4.0F8E7D6C-5B4A-4392-8170-6F5E4D3C2B1A.jpg")));
    QDir().mkpath(f.up + "/2024");
    write(f.up + "/" + made);
    write(f.up + "/2024/" + QN7ThumbnailMaker::temporaryName("b.mov"));
    write(f.up + "/.keep.jpg");
    write(f.up + "/clip.mp4");
    // Building the station is enough: setRunning() is not called, so the removal belongs to the
    // start and not to sending.
    f.make();
    QTRY_COMPARE(QDir(f.up).entryList(QDir::Files | QDir::Hidden), (QStringList{".keep.jpg", "clip.mp4"}));
    QTRY_COMPARE(QDir(f.up + "/2024").entryList(QDir::Files | QDir::Hidden), QStringList());
    // One line covers the whole tree: one file at the top and one in 2024 make 2. A line per
    // folder would say 1 twice and fail.
    QTRY_COMPARE(f.linesStarting("info removed 2 unfinished thumbnail file(s) left in " + f.up).size(), 1);
}

void TestQN7UploadStationFiles::fileStillBeingWrittenIsNotFlagged()
{
    Fixture f;
    const QString path = f.up + "/clip.mp4.jpg";
    write(path);
    QN7UploadStation &s = f.make();
    // The wait is 1.5 s, half as long as the writing below goes on. If it were counted from the
    // moment the file was first seen, the flag would appear in the middle of the loop.
    QN7UploadStationPrivate::get(&s)->setHalfPairTiming(1500, 20000);
    s.queue()->kick();
    QElapsedTimer clock;
    clock.start();
    // Appends about every 100 ms for 3 s, so the file is never unchanged for anywhere near 1.5 s.
    // The flag is checked after each pause, which catches even one that appears only briefly.
    while (clock.elapsed() < 3000) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("more");
        file.close();
        QTest::qWait(100);
        QCOMPARE(flagOf(s, path), "none");
    }
    // Its wait starts at its last change.
    QTRY_COMPARE_WITH_TIMEOUT(flagOf(s, path), "incomplete", 10000);
    // The expected moment is about 2.9 + 1.5 = 4.4 s. The bound of 4 s leaves some room, yet a
    // wait counted from the start would end at 1.5 s and fail clearly.
    QVERIFY(clock.elapsed() >= 4000); // last change near 2.9 s, then 1.5 s
}

void TestQN7UploadStationFiles::brokenMovieFailsOnceAndLeavesNothing_data()
{
    // An empty hook means that the movie itself is the only problem. The other rows name an
    // environment variable that makes the helper hang or crash. They use the same half movie, yet
    // they expect the hook's reason and not "can't be read".
    QTest::addColumn<QByteArray>("hook");
    QTest::addColumn<QString>("why");
    // Only the hanging decoder gets a short limit: a loaded machine may take longer than that
    // just to start the helper.
    QTest::addColumn<int>("limitMs");
    QTest::newRow("truncated") << QByteArray() << "the movie can't be read (" << 20000;
    // The time in the message is the limit of this row: 1500 ms is shown as "1.5 s".
    QTest::newRow("decoder hangs") << QByteArray("VELL_THUMBNAIL_TEST_HANG")
                                   << "decoding the movie took longer than 1.5 s" << 1500;
    QTest::newRow("decoder crashes") << QByteArray("VELL_THUMBNAIL_TEST_CRASH") << "the movie made the decoder crash"
                                     << 20000;
}

void TestQN7UploadStationFiles::brokenMovieFailsOnceAndLeavesNothing()
{
    QFETCH(QByteArray, hook);
    QFETCH(QString, why);
    QFETCH(int, limitMs);
    Fixture f;
    // The whole movie is made outside the upload folder. Inside it, the station would take it for
    // a second movie without a thumbnail and make one.
    QVERIFY(makeMovie(f.dir.filePath("whole.mp4"), 20, 10));
    QFile whole(f.dir.filePath("whole.mp4"));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    // Without its index (written last) the movie cannot be opened.
    write(f.up + "/bad.mp4", whole.read(whole.size() / 2));
    // Set before the station exists, so that a helper started later inherits it.
    if (!hook.isEmpty())
        qputenv(hook.constData(), "1");
    // A failed QVERIFY or QCOMPARE returns from the function at once. The guard removes the
    // variable on that path too, otherwise the following rows and tests would also hang or crash
    // their helper.
    auto unset = qScopeGuard([&] {
        if (!hook.isEmpty())
            qunsetenv(hook.constData());
    });
    QN7UploadStation &s = f.make();
    QN7UploadStationPrivate::get(&s)->setHalfPairTiming(300, limitMs);
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(flagOf(s, f.up + "/bad.mp4"), "cantMakeThumbnail", 30000);
    // The failure must come within the limit plus 10 s for starting and stopping the helper: 11.5
    // s for the hanging decoder. Without a working limit that row would not end by itself.
    QVERIFY(clock.elapsed() < limitMs + 10000);
    const QStringList failures = f.linesStarting("error can't make a thumbnail for bad.mp4: ");
    QCOMPARE(failures.size(), 1);
    // Only the beginning is compared, because after "can't be read (" comes a detail that this
    // test does not pin down.
    QVERIFY2(failures.first().startsWith("error can't make a thumbnail for bad.mp4: " + why),
             qPrintable(failures.first()));
    QTest::qWait(1000); // ten more sweeps: no second attempt
    QCOMPARE(f.linesStarting("error can't make a thumbnail").size(), 1);
    // No thumbnail and no hidden temporary may remain; filesIn() would list both. The broken movie
    // itself stays where it was.
    QCOMPARE(filesIn(f.up), QStringList{"bad.mp4"});
    // The uploader goes on: a new file is still listed.
    write(f.up + "/a.jpg");
    s.queue()->kick();
    // The lambda runs again on each try and fetches the rows anew. Keeping them in a local list
    // makes begin and end belong to the same list.
    QTRY_VERIFY([&] {
        const QList<QN7UploadItem> rows = s.queue()->rows();
        return std::any_of(rows.cbegin(), rows.cend(),
                           [](const QN7UploadItem &row) { return row.fileName == "a.jpg"; });
    }());
}

// A plain rename() replaces an existing target silently, so the helper has to refuse that case and
// give a reason. The content of b shows that the other program's file was not touched.
void TestQN7UploadStationFiles::renameRefusesAnExistingTarget()
{
    // The made thumbnail never replaces one that another program wrote meanwhile.
    QTemporaryDir dir;
    write(dir.filePath("a"), "new");
    write(dir.filePath("b"), "theirs");
    QString error;
    QVERIFY(!QN7ThumbnailMaker::renameNoReplace(dir.filePath("a"), dir.filePath("b"), &error));
    QVERIFY(!error.isEmpty());
    QFile b(dir.filePath("b"));
    QVERIFY(b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), QByteArray("theirs"));
    // This also proves that the refused attempt left a in place, since it can still be moved to
    // the free name c. Afterwards only b and c exist.
    QVERIFY(QN7ThumbnailMaker::renameNoReplace(dir.filePath("a"), dir.filePath("c"), &error));
    QCOMPARE(filesIn(dir.path()), (QStringList{"b", "c"}));
}

// ---- adding files ---------------------------------------------------------------------------

void TestQN7UploadStationFiles::importSummary_data()
{
    QTest::addColumn<QN7ImportResult>("result");
    QTest::addColumn<QString>("summary");
    // Only the number of added files enters the summary, so the URLs are made up and nothing needs
    // to exist on disk.
    auto imported = [](int n) {
        QN7ImportResult r;
        for (int i = 0; i < n; ++i)
            r.imported << QUrl::fromLocalFile(QString("/up/%1.jpg").arg(i));
        return r;
    };
    // The added count is shown even when it is 0, while the other parts appear only when they have
    // something to count.
    QTest::newRow("nothing") << QN7ImportResult() << "Added 0";
    // Each row keeps its own copy of the result, so r can be filled anew for the next one.
    QN7ImportResult r = imported(3);
    r.renamed << QN7ImportResult::Rename{"a.jpg", "a-2.jpg"};
    r.skipped << "b.jpg"
              << "c.jpg";
    QTest::newRow("renamed and waiting") << r << "Added 3 · 1 renamed · 2 already waiting";
    // The number after "cancelled after" is again the count of added files, so both numbers are 2
    // here.
    r = imported(2);
    r.cancelled = true;
    QTest::newRow("cancelled") << r << "Added 2 · cancelled after 2";
    r = imported(1200);
    // This list gets no part of its own in the summary: 1200 added files and one entry here still
    // give just "Added 1,200".
    r.busyFellBackToDuplicate << "x.jpg";
    QTest::newRow("grouped, busy counts as added") << r << "Added 1,200";
    r = imported(1);
    r.replaced << "a.jpg";
    r.notMedia << "n.txt";
    r.skippedLoneHalf << "m.mp4";
    r.failed << QN7ImportResult::Failure{"f.jpg", "disk full"};
    // Fixes the order of the parts as well as their words, since the text is compared as a whole.
    // Failures come last and point to the log.
    QTest::newRow("every part")
        << r
        << "Added 1 · 1 replaced · 1 skipped (not a photo or movie+thumbnail) · 1 skipped (half "
           "of a movie pair) · 1 failed (see log)";
}

void TestQN7UploadStationFiles::importSummary()
{
    QFETCH(QN7ImportResult, result);
    QFETCH(QString, summary);
    // The text is built by a static method from the result alone, so this test needs neither a
    // station nor a folder.
    QCOMPARE(QN7UploadStation::importSummary(result), summary);
}

void TestQN7UploadStationFiles::droppedFolderIsExpandedWithCompanions()
{
    Fixture f;
    // Four of these files should arrive: a.jpg, b.png and the movie pair. The hidden photo and the
    // photo in the hidden folder are passed over without being counted, while notes.txt is counted
    // as skipped.
    write(f.drop + "/a.jpg");
    write(f.drop + "/.hidden.jpg");
    write(f.drop + "/.hiddenFolder/h.jpg");
    write(f.drop + "/sub/b.png");
    write(f.drop + "/sub/deeper/clip.mp4");
    write(f.drop + "/sub/deeper/clip.mp4.jpg");
    write(f.drop + "/notes.txt");
    QN7UploadStation &s = f.make();
    // The web address is dropped together with the folder. It does not stop the import and does
    // not appear among the skipped files, so the count stays at 1.
    const QFuture<QN7ImportResult> added = s.addFiles({QUrl("https://example.com/x.jpg"), QUrl::fromLocalFile(f.drop)});
    QVERIFY(waitFor(added));
    QVERIFY(!added.isCanceled());
    QCOMPARE(f.message(), "Added 4 · 1 skipped (not a photo or movie+thumbnail)");
    // Subfolders are not recreated: drop/sub/deeper/clip.mp4 arrives as clip.mp4 at the top of the
    // upload folder.
    QCOMPARE(filesIn(f.up), (QStringList{"a.jpg", "b.png", "clip.mp4", "clip.mp4.jpg"}));
    const QStringList imported = f.linesStarting("info Imported ");
    QCOMPARE(imported.size(), 1);
    // Only the count at the front and the rejected file at the end are compared. The names in
    // between are left open, so their order does not matter to this test.
    QVERIFY2(imported.first().startsWith("info Imported 4 file(s) into forUpload: ") &&
                 imported.first().endsWith("; not a photo/movie: notes.txt"),
             qPrintable(imported.first()));

    // Web URLs alone change nothing, not even the message.
    const QFuture<QN7ImportResult> web = s.addFiles({QUrl("https://example.com/y.jpg")});
    // Checked without waiting: with no local file among the URLs, the future is already cancelled
    // when addFiles() returns.
    QVERIFY(web.isCanceled());
    QCOMPARE(f.message(), "Added 4 · 1 skipped (not a photo or movie+thumbnail)");
}

void TestQN7UploadStationFiles::companionsAreFound_data()
{
    // The column beside lists what lies in the drop folder, dropped is the part handed to
    // addFiles(), and expected is what must arrive. The difference between the last two is what
    // the station brought along by itself.
    QTest::addColumn<QStringList>("beside");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("expected");
    // With both thumbnails present, .jpg wins and exactly one is brought. The next row shows that
    // .jpeg is used when it is the only one.
    QTest::newRow("movie brings .jpg, not .jpeg") << QStringList{"clip.mp4", "clip.mp4.jpg", "clip.mp4.jpeg"}
                                                  << QStringList{"clip.mp4"} << QStringList{"clip.mp4", "clip.mp4.jpg"};
    QTest::newRow("movie brings .jpeg") << QStringList{"clip.mp4", "clip.mp4.jpeg"} << QStringList{"clip.mp4"}
                                        << QStringList{"clip.mp4", "clip.mp4.jpeg"};
    // Partners are matched without regard to case, but the files keep the names they have on disk.
    // Here clip.mp4.JPG leads to Clip.MP4, which must not arrive renamed to clip.mp4.
    QTest::newRow("thumbnail brings its movie by its name on disk")
        << QStringList{"Clip.MP4", "clip.mp4.JPG"} << QStringList{"clip.mp4.JPG"}
        << QStringList{"Clip.MP4", "clip.mp4.JPG"};
    QTest::newRow("movie brings its thumbnail whose name differs in case")
        << QStringList{"CLIP.MP4", "clip.mp4.JPEG"} << QStringList{"CLIP.MP4"}
        << QStringList{"CLIP.MP4", "clip.mp4.JPEG"};
    // Ignoring case applies to finding a partner only. On a file system that tells case apart,
    // a.jpg and A.JPG are two separate photos.
    QTest::newRow("a photo differing in case from a dropped one is not brought")
        << QStringList{"a.jpg", "A.JPG"} << QStringList{"a.jpg"} << QStringList{"a.jpg"};
    QTest::newRow("both dropped, each once")
        << QStringList{"clip.mp4", "clip.mp4.jpg"} << QStringList{"clip.mp4", "clip.mp4.jpg"}
        << QStringList{"clip.mp4", "clip.mp4.jpg"};
    // The name a.jpg.jpg looks like a thumbnail of a.jpg, but a photo has no thumbnail partner, so
    // nothing is brought.
    QTest::newRow("photo alone") << QStringList{"a.jpg", "a.jpg.jpg"} << QStringList{"a.jpg"} << QStringList{"a.jpg"};
}

void TestQN7UploadStationFiles::companionsAreFound()
{
    QFETCH(QStringList, beside);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, expected);
    Fixture f;
    writeAll(f.drop, beside);
    QN7UploadStation &s = f.make();
    const QFuture<QN7ImportResult> added = s.addFiles(urlsIn(f.drop, dropped));
    QVERIFY(waitFor(added));
    QCOMPARE(filesIn(f.up), expected);
    // Companions count like dropped files: clip.mp4 alone brings its thumbnail and gives "Added
    // 2". Nothing else may follow, so a thumbnail left behind is not reported as skipped.
    QCOMPARE(f.message(), QString("Added %1").arg(expected.size()));
}

void TestQN7UploadStationFiles::waitingNamesake_data()
{
    // The column waiting holds the expected content of a.jpg afterwards. It starts as "old" and
    // the dropped file is "new", so the content tells whether the waiting file was kept or
    // replaced, which the file names alone cannot.
    QTest::addColumn<QN7ImportCollision>("policy");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("waiting");
    QTest::newRow("skip") << QN7ImportCollision::skip << "Added 0 · 1 already waiting" << QStringList{"a.jpg"}
                          << QByteArray("old");
    QTest::newRow("replace") << QN7ImportCollision::replace << "Added 1 · 1 replaced" << QStringList{"a.jpg"}
                             << QByteArray("new");
    // The newcomer gets the number and the waiting file keeps both its name and its content.
    QTest::newRow("duplicate") << QN7ImportCollision::duplicate << "Added 1 · 1 renamed"
                               << QStringList{"a-1.jpg", "a.jpg"} << QByteArray("old");
}

void TestQN7UploadStationFiles::waitingNamesake()
{
    QFETCH(QN7ImportCollision, policy);
    QFETCH(QString, summary);
    QFETCH(QStringList, files);
    QFETCH(QByteArray, waiting);
    Fixture f;
    write(f.up + "/a.jpg", "old");
    write(f.drop + "/a.jpg", "new");
    QN7UploadStation &s = f.make();
    s.setImportCollision(policy);
    const QFuture<QN7ImportResult> added = s.addFiles(urls({f.drop + "/a.jpg"}));
    QVERIFY(waitFor(added));
    QCOMPARE(f.message(), summary);
    QCOMPARE(filesIn(f.up), files);
    QFile a(f.up + "/a.jpg");
    QVERIFY(a.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), waiting);
}

void TestQN7UploadStationFiles::nothingToAdd()
{
    Fixture f;
    // Two ways to end up with nothing: a folder whose only photo is inside a hidden folder, and a
    // path that does not exist.
    QDir().mkpath(f.drop + "/empty/.hidden");
    write(f.drop + "/empty/.hidden/x.jpg");
    QN7UploadStation &s = f.make();
    const QFuture<QN7ImportResult> added = s.addFiles(urls({f.drop + "/empty", f.drop + "/missing.jpg"}));
    QVERIFY(waitFor(added));
    // Unlike web addresses alone, this drop needs a look at the disk first, so the test waits
    // before it finds the future cancelled. The user also gets a message here.
    QVERIFY(added.isCanceled());
    QCOMPARE(f.message(), "Nothing to add — no files in what was dropped.");
    QCOMPARE(f.linesStarting("info Imported").size(), 0);
}

// Links and folders that lead back to forUpload: what waits there is told by what it is, not by
// its name, and never copied in a second time, whatever the policy for names.
void TestQN7UploadStationFiles::whatWaitsIsNotAddedAgain_data()
{
    // The layout "parent" puts a new photo beside the upload folder, "links" fills the drop folder
    // with links, and an empty one adds nothing. In every case a.jpg and sub/b.jpg are already
    // waiting.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("skippedLines");
    QTest::addColumn<QStringList>("inForUpload");
    const QStringList waiting{"a.jpg", "sub/b.jpg"};
    // The test's folder holds "up" (forUpload), "done" and "drop".
    QTest::newRow("the folder that holds forUpload") << "parent" << QStringList{"."} << "Added 1 · 1 already waiting"
                                                     << QStringList{"up"} << (waiting + QStringList{"new.jpg"});
    QTest::newRow("forUpload itself") << "" << QStringList{"up"} << "Added 0 · 1 already waiting" << QStringList{"up"}
                                      << waiting;
    QTest::newRow("a folder inside forUpload")
        << "" << QStringList{"up/sub"} << "Added 0 · 1 already waiting" << QStringList{"up/sub"} << waiting;
    // Inside a dropped folder, symbolic links are passed over and not counted, so only the hard
    // link is "already waiting". In the next row the symbolic link is added by itself. It is then
    // followed to its file, which makes 2.
    QTest::newRow("hard link and symbolic link in a folder")
        << "links" << QStringList{"drop"} << "Added 1 · 1 already waiting" << QStringList{"drop/hard.jpg"}
        << (waiting + QStringList{"new.jpg"});
    QTest::newRow("hard link and symbolic link added by themselves")
        << "links" << QStringList{"drop/hard.jpg", "drop/soft.jpg", "drop/new.jpg"} << "Added 1 · 2 already waiting"
        << QStringList{"drop/hard.jpg", "drop/soft.jpg"} << (waiting + QStringList{"new.jpg"});
    QTest::newRow("a waiting file by its own path")
        << "" << QStringList{"up/sub/b.jpg"} << "Added 0 · 1 already waiting" << QStringList{"up/sub/b.jpg"} << waiting;
    // A link to a folder that is dropped by itself is followed too, and then recognised as the
    // upload folder. The log names the path that was dropped, not the link's target.
    QTest::newRow("a link to forUpload") << "links" << QStringList{"drop/toUp"} << "Added 0 · 1 already waiting"
                                         << QStringList{"drop/toUp"} << waiting;
}

void TestQN7UploadStationFiles::whatWaitsIsNotAddedAgain()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, added);
    QFETCH(QString, summary);
    QFETCH(QStringList, skippedLines);
    QFETCH(QStringList, inForUpload);
    Fixture f;
    const QString root = f.dir.path();
    write(f.up + "/a.jpg", "waiting a");
    write(f.up + "/sub/b.jpg", "waiting b");
    if (layout == "parent")
        write(root + "/new.jpg", "new");
    if (layout == "links") {
        write(f.drop + "/new.jpg", "new");
        // A hard link is a second name for the same file. It is no symbolic link and its name
        // differs, so it can be recognised only by the identity of the file.
        QCOMPARE(
            ::link(QFile::encodeName(f.up + "/a.jpg").constData(), QFile::encodeName(f.drop + "/hard.jpg").constData()),
            0);
        QVERIFY(QFile::link(f.up + "/sub/b.jpg", f.drop + "/soft.jpg"));
        QVERIFY(QFile::link(f.up, f.drop + "/toUp"));
    }
    QN7UploadStation &s = f.make();
    // Names alone would let every one of them in again, as a numbered copy.
    s.setImportCollision(QN7ImportCollision::duplicate);
    QList<QUrl> urls;
    // Cleaning the path turns the "." of the first row into the root folder itself. The expected
    // log lines are cleaned in the same way, so the two texts can match.
    for (const QString &path : added)
        urls << QUrl::fromLocalFile(QDir::cleanPath(root + "/" + path));
    const QFuture<QN7ImportResult> done = s.addFiles(urls);
    QVERIFY(waitFor(done));
    // The test's own folder also holds the settings, which are no photo.
    QVERIFY2(f.message() == summary || (f.message().startsWith(summary + " · ") && layout == "parent"),
             qPrintable(f.message()));
    QStringList expectedLines;
    for (const QString &path : skippedLines)
        expectedLines << "info Not added, already waiting in forUpload: " + QDir::cleanPath(root + "/" + path);
    QCOMPARE(f.linesStarting("info Not added, "), expectedLines);
    // The rows append new.jpg at the end, while filesIn() returns sorted names: a.jpg, new.jpg,
    // sub/b.jpg.
    inForUpload.sort();
    QCOMPARE(filesIn(f.up), inForUpload);
    // An import of hard.jpg onto its own file could damage the original, so the content is checked
    // and not just the name.
    QFile a(f.up + "/a.jpg");
    QVERIFY(a.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), QByteArray("waiting a"));
}

void TestQN7UploadStationFiles::cancelPartWay()
{
    Fixture f;
    QStringList paths;
    // Each file has 2 MiB (2 << 20 bytes), so 40 of them make 80 MiB. That gives the copying
    // enough length for the cancel to arrive before the last file.
    const QByteArray bytes(2 << 20, 'x');
    for (int i = 0; i < 40; ++i) {
        paths << f.drop + QString("/p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        write(paths.last(), bytes);
    }
    QN7UploadStation &s = f.make();
    // Cancel as soon as the first file is in, and try a second drop at that moment.
    bool cancelled = false;
    QFuture<QN7ImportResult> second;
    QString messageMeanwhile;
    // Called at each step of the import. The flag makes it act once, and the test on completed
    // holds it back until one file is in, so that the result is neither empty nor complete.
    connect(s.queue(), &QN7UploadQueue::importProgressChanged, this, [&] {
        if (cancelled || !s.importState() || s.importState()->completed < 1)
            return;
        cancelled = true;
        // The refusal must come at once and must not disturb the running import. Its message is
        // kept here, because the summary of the first import replaces it later.
        second = s.addFiles(urls({paths.first()}));
        messageMeanwhile = f.message();
        s.cancelImport();
    });
    const QFuture<QN7ImportResult> added = s.addFiles(urls(paths));
    QVERIFY(waitFor(added));
    QVERIFY(cancelled);
    QVERIFY(second.isCanceled());
    QCOMPARE(messageMeanwhile, "Still adding files — wait or cancel.");
    // An import cancelled part way still delivers a result with the files added so far. The
    // refused second drop differs: its future is cancelled and has no result to read.
    const QN7ImportResult result = added.result();
    QVERIFY(result.cancelled);
    QVERIFY(result.imported.size() < 40);
    // Both places are filled with the same number, so after 3 files the text is "Added 3 ·
    // cancelled after 3".
    QCOMPARE(f.message(), QString("Added %1 · cancelled after %1").arg(result.imported.size()));
    QVERIFY(f.lines.contains("info Import cancel requested"));
    QVERIFY(f.linesStarting("info Imported ").first().endsWith("; cancelled"));
    // The file being copied at the moment of the cancel must leave no partial copy: filesIn()
    // would also list a hidden one, and the two counts would differ.
    QCOMPARE(filesIn(f.up).size(), result.imported.size());
}

// ---- done-folder actions --------------------------------------------------------------------

void TestQN7UploadStationFiles::moveToTrash_data()
{
    QTest::addColumn<QStringList>("inDone");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<bool>("removalFails");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("left");
    // The message counts chosen items and the log counts files as well: a photo and a movie pair
    // are 2 items but 1 + 2 = 3 files. The thumbnail goes with its movie although it was not
    // chosen and ends in capitals.
    QTest::newRow("photo and movie pair")
        << QStringList{"a.jpg", "clip.mp4", "clip.mp4.JPG", "other.jpg"} << QStringList{"a.jpg", "clip.mp4"} << false
        << "Moved 2 to the Trash" << QStringList{"info Move to Trash: 2 doneUpload item(s), 3 file(s)"}
        << QStringList{"other.jpg"};
    // Pairs by the queue's rule, files by their exact names.
    QTest::newRow("pair whose names differ in case only")
        << QStringList{"CLIP.MP4", "clip.mp4.JPEG", "other.jpg"} << QStringList{"CLIP.MP4"} << false
        << "Moved 1 to the Trash" << QStringList{"info Move to Trash: 1 doneUpload item(s), 2 file(s)"}
        << QStringList{"other.jpg"};
    QTest::newRow("upper-case jpeg thumbnail")
        << QStringList{"C.MP4", "C.MP4.JPEG"} << QStringList{"C.MP4"} << false << "Moved 1 to the Trash"
        << QStringList{"info Move to Trash: 1 doneUpload item(s), 2 file(s)"} << QStringList{};
    // Here, too, .jpg comes before .jpeg as the movie's partner. The other one does not belong to
    // the pair and must stay.
    QTest::newRow("the paired thumbnail goes, a second one stays")
        << QStringList{"clip.mp4", "clip.mp4.jpeg", "clip.mp4.jpg"} << QStringList{"clip.mp4"} << false
        << "Moved 1 to the Trash" << QStringList{"info Move to Trash: 1 doneUpload item(s), 2 file(s)"}
        << QStringList{"clip.mp4.jpeg"};
    QTest::newRow("names differing in case are two files")
        << QStringList{"A.JPG", "a.jpg"} << QStringList{"A.JPG"} << false << "Moved 1 to the Trash"
        << QStringList{"info Move to Trash: 1 doneUpload item(s), 1 file(s)"} << QStringList{"a.jpg"};
    // A file that has already gone is neither moved nor failed, so both counts are 0 and no error
    // is logged.
    QTest::newRow("already gone") << QStringList{} << QStringList{"a.jpg"} << false << "Moved 0 to the Trash"
                                  << QStringList{"info Move to Trash: 0 doneUpload item(s), 0 file(s)"}
                                  << QStringList{};
    // The failure appears in the message as a count and in the log with the file's name and the
    // reason. The item is not counted as moved, and the file stays.
    QTest::newRow("removal fails")
        << QStringList{"a.jpg"} << QStringList{"a.jpg"} << true << "Moved 0 to the Trash · 1 failed (see log)"
        << QStringList{"error Move to Trash: could not remove a.jpg: Permission denied from doneUpload",
                       "info Move to Trash: 0 doneUpload item(s), 0 file(s)"}
        << QStringList{"a.jpg"};
}

void TestQN7UploadStationFiles::moveToTrash()
{
    QFETCH(QStringList, inDone);
    QFETCH(QStringList, chosen);
    QFETCH(bool, removalFails);
    QFETCH(QString, message);
    QFETCH(QStringList, log);
    QFETCH(QStringList, left);
    Fixture f;
    writeAll(f.done, inDone);
    QN7UploadStation &s = f.make();
    // Replaces the real step into the Trash by a plain removal. This allows a failure on demand,
    // and the reason stored in error is the one the log must repeat.
    QN7UploadStationPrivate::get(&s)->setRemoveDoneFile([removalFails](const QString &path, QString *error) {
        if (removalFails) {
            *error = "Permission denied";
            return false;
        }
        return QFile::remove(path);
    });
    const QList<QUrl> paths = urlsIn(f.done, chosen);
    QSignalSpy progress(&s, &QN7UploadStation::removeProgressChanged);
    const QFuture<void> trashing = s.moveToTrash(paths);
    // Checked before the event loop runs again: the progress stands at 0 of the chosen items as
    // soon as moveToTrash() returns. It counts items, so the first row has 2 and not its 3 files.
    QCOMPARE(s.removeProgress(), (std::optional<std::pair<int, int>>{{0, int(chosen.size())}}));
    // A second action while this one runs changes only the message.
    QVERIFY(s.moveToTrash(paths).isFinished());
    QCOMPARE(f.message(), "Still removing files — wait for it to finish.");
    // Upload Again is refused as well while files are being removed. The final checks show that
    // neither refused call changed the outcome or its message.
    QVERIFY(s.uploadAgain(paths).isFinished());
    QVERIFY(waitFor(trashing));
    QCOMPARE(f.message(), message);
    // Joins the errors and then the info lines, so the rows list them in this order no matter
    // which was logged first.
    QCOMPARE(f.linesStarting("error Move to Trash") + f.linesStarting("info Move to Trash"), log);
    QCOMPARE(filesIn(f.done), left);
    QCOMPARE(s.removeProgress(), std::nullopt);
    // The folder is read again once for the whole action and not after each file.
    QCOMPARE(s.removalRefreshCount(), 1);
    // At least two changes: one when the progress appears and one when it is cleared at the end.
    QVERIFY(progress.count() >= 2);
}

void TestQN7UploadStationFiles::trashedFileIsInTheTrash()
{
    Fixture f;
    write(f.done + "/a.jpg", "photo");
    QN7UploadStation &s = f.make();
    // setRemoveDoneFile() is not called here, so this is the one test that goes through the
    // station's real way into the Trash.
    QVERIFY(waitFor(s.moveToTrash(urls({f.done + "/a.jpg"}))));
    QCOMPARE(f.message(), "Moved 1 to the Trash");
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    QVERIFY(!QFileInfo::exists(f.done + "/a.jpg"));
    // The Trash keeps the file itself under files and a description under info, with the same name
    // plus .trashinfo. Both must exist for a file manager to be able to restore the photo.
    QFile trashed(trash + "/files/a.jpg");
    QVERIFY(trashed.open(QIODevice::ReadOnly));
    QCOMPARE(trashed.readAll(), QByteArray("photo"));
    QFile info(trash + "/info/a.jpg.trashinfo");
    QVERIFY(info.open(QIODevice::ReadOnly));
    const QByteArray text = info.readAll();
    // The header has to come first. The folder part of the path and the time differ from run to
    // run, so only their presence is checked.
    QVERIFY2(text.startsWith("[Trash Info]\nPath=") && text.contains("a.jpg") && text.contains("DeletionDate="),
             text.constData());
}

void TestQN7UploadStationFiles::uploadAgain_data()
{
    QTest::addColumn<QStringList>("inDone");
    QTest::addColumn<QStringList>("waiting");
    QTest::addColumn<QN7ImportCollision>("policy");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("leftInDone");
    QTest::addColumn<QStringList>("inUpload");
    QTest::addColumn<QString>("logged"); // the files named in the "Upload Again: " line
    const auto dup = QN7ImportCollision::duplicate;
    // A thumbnail whose movie is gone cannot be sent by itself. The choice is passed over without
    // a message or log line, and the file stays in the done folder.
    QTest::newRow("thumbnail alone") << QStringList{"clip.mp4.jpg"} << QStringList{} << dup
                                     << QStringList{"clip.mp4.jpg"} << "<none>" << QStringList{"clip.mp4.jpg"}
                                     << QStringList{} << QString("");
    QTest::newRow("photo gone") << QStringList{} << QStringList{} << dup << QStringList{"a.jpg"}
                                << "Upload Again: a.jpg is no longer in doneUpload." << QStringList{} << QStringList{}
                                << QString("");
    // Half a pair is not taken back: the movie stays in the done folder, and the message names the
    // part that is missing.
    QTest::newRow("movie lost its thumbnail")
        << QStringList{"clip.mp4"} << QStringList{} << dup << QStringList{"clip.mp4"}
        << "Upload Again: clip.mp4's thumbnail is no longer in doneUpload." << QStringList{"clip.mp4"} << QStringList{}
        << QString("");
    // With several chosen, the message gives their number; with one, as in the row "photo gone",
    // it gives the name.
    QTest::newRow("none of several") << QStringList{} << QStringList{} << dup << QStringList{"a.jpg", "b.jpg"}
                                     << "Upload Again: none of the 2 are still in doneUpload." << QStringList{}
                                     << QStringList{} << QString("");
    QTest::newRow("one photo") << QStringList{"a.jpg", "keep.jpg"} << QStringList{} << dup << QStringList{"a.jpg"}
                               << "Uploading a.jpg again" << QStringList{"keep.jpg"} << QStringList{"a.jpg"}
                               << QString("a.jpg");
    QTest::newRow("three photos") << QStringList{"a.jpg", "b.jpg", "c.jpg"} << QStringList{} << dup
                                  << QStringList{"a.jpg", "b.jpg", "c.jpg"} << "Uploading 3 again" << QStringList{}
                                  << QStringList{"a.jpg", "b.jpg", "c.jpg"} << QString("a.jpg + b.jpg + c.jpg");
    QTest::newRow("movie pair") << QStringList{"clip.mp4", "clip.mp4.JPG"} << QStringList{} << dup
                                << QStringList{"clip.mp4"} << "Uploading clip.mp4 again" << QStringList{}
                                << QStringList{"clip.mp4", "clip.mp4.JPG"} << QString("clip.mp4 + clip.mp4.JPG");
    QTest::newRow("pair whose names differ in case only")
        << QStringList{"CLIP.MP4", "clip.mp4.JPEG"} << QStringList{} << dup << QStringList{"CLIP.MP4"}
        << "Uploading CLIP.MP4 again" << QStringList{} << QStringList{"CLIP.MP4", "clip.mp4.JPEG"}
        << QString("CLIP.MP4 + clip.mp4.JPEG");
    // The photo c.jpg differs from C.MP4 only in case and ending. It must not be taken for the
    // movie's thumbnail, whose name is the movie's full name plus .jpg or .jpeg.
    QTest::newRow("upper-case jpeg thumbnail")
        << QStringList{"C.MP4", "C.MP4.JPEG", "c.jpg"} << QStringList{} << dup << QStringList{"C.MP4"}
        << "Uploading C.MP4 again" << QStringList{"c.jpg"} << QStringList{"C.MP4", "C.MP4.JPEG"}
        << QString("C.MP4 + C.MP4.JPEG");
    QTest::newRow("one of two names differing in case")
        << QStringList{"A.JPG", "a.jpg"} << QStringList{} << dup << QStringList{"a.jpg"} << "Uploading a.jpg again"
        << QStringList{"A.JPG"} << QStringList{"a.jpg"} << QString("a.jpg");
    // Replace takes the waiting file of the very same name only; a namesake that differs in case
    // is another file and stays.
    QTest::newRow("replace with a waiting namesake differing in case")
        << QStringList{"a.jpg"} << QStringList{"A.JPG"} << QN7ImportCollision::replace << QStringList{"a.jpg"}
        << "Uploading a.jpg again" << QStringList{} << QStringList{"A.JPG", "a.jpg"} << QString("a.jpg");
    QTest::newRow("replace with a waiting file of the same name")
        << QStringList{"a.jpg"} << QStringList{"a.jpg"} << QN7ImportCollision::replace << QStringList{"a.jpg"}
        << "Uploading a.jpg again" << QStringList{} << QStringList{"a.jpg"} << QString("a.jpg");
    // The wording depends on how many files are left and not on how many were chosen: one of two
    // gives the name b.jpg, and the next row with two of three gives "2".
    QTest::newRow("one of two missing") << QStringList{"b.jpg"} << QStringList{} << dup << QStringList{"a.jpg", "b.jpg"}
                                        << "Uploading b.jpg again · 1 no longer in doneUpload" << QStringList{}
                                        << QStringList{"b.jpg"} << QString("b.jpg");
    QTest::newRow("one of three missing")
        << QStringList{"b.jpg", "c.jpg"} << QStringList{} << dup << QStringList{"a.jpg", "b.jpg", "c.jpg"}
        << "Uploading 2 again · 1 no longer in doneUpload" << QStringList{} << QStringList{"b.jpg", "c.jpg"}
        << QString("b.jpg + c.jpg");
    // The waiting file wins, so nothing is copied, and the file in the done folder must not be
    // deleted either. The log line still appears, as it is about the attempt.
    QTest::newRow("skip with a waiting namesake")
        << QStringList{"a.jpg"} << QStringList{"a.jpg"} << QN7ImportCollision::skip << QStringList{"a.jpg"}
        << "Added 0 · 1 already waiting" << QStringList{"a.jpg"} << QStringList{"a.jpg"} << QString("a.jpg");
    // The copy waits as a-1.jpg, yet the message and the log use the name from the done folder.
    // The old file there goes, since its copy has been placed.
    QTest::newRow("duplicate with a waiting namesake")
        << QStringList{"a.jpg"} << QStringList{"a.jpg"} << dup << QStringList{"a.jpg"} << "Uploading a.jpg again"
        << QStringList{} << QStringList{"a-1.jpg", "a.jpg"} << QString("a.jpg");
}

void TestQN7UploadStationFiles::uploadAgain()
{
    QFETCH(QStringList, inDone);
    QFETCH(QStringList, waiting);
    QFETCH(QN7ImportCollision, policy);
    QFETCH(QStringList, chosen);
    QFETCH(QString, message);
    QFETCH(QStringList, leftInDone);
    QFETCH(QStringList, inUpload);
    QFETCH(QString, logged);
    Fixture f;
    writeAll(f.done, inDone, "done");
    writeAll(f.up, waiting, "waiting");
    QN7UploadStation &s = f.make();
    s.setImportCollision(policy);
    QVERIFY(waitFor(s.uploadAgain(urlsIn(f.done, chosen))));
    QCOMPARE(f.message(), message);
    QCOMPARE(filesIn(f.done), leftInDone);
    QCOMPARE(filesIn(f.up), inUpload);
    // Rows with an empty text expect no such line at all, which is not the same as a line without
    // names.
    QCOMPARE(f.linesStarting("info Upload Again: "),
             logged.isEmpty() ? QStringList() : QStringList{"info Upload Again: " + logged});
}

void TestQN7UploadStationFiles::newerDoneFileIsNeverDeleted()
{
    // The queue may send a re-imported file again and move it into the done folder under the
    // same name before the old copy is deleted: that newer file stays.
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    write(path, "chosen");
    // The identity is taken while the chosen file is still in place. It stands for that very file
    // and not for whatever has the name later.
    const std::optional<QN7DoneFileIdentity> chosen = QN7DoneFileIdentity::of(path);
    QVERIFY(chosen);
    write(dir.filePath(".incoming"), "sent again");
    // rename() puts another file under the same name in one step, where QFile::rename() would
    // refuse an existing target. The path stays the same, so only the identity can tell the two
    // apart.
    QVERIFY(::rename(QFile::encodeName(dir.filePath(".incoming")).constData(), QFile::encodeName(path).constData()) ==
            0);
    QString error;
    QCOMPARE(QN7DoneFileIdentity::removeIfUnchanged(path, *chosen, &error), QN7DoneFileIdentity::Removal::keptChanged);
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("sent again"));
    kept.close();
    // The file that was chosen goes.
    QCOMPARE(QN7DoneFileIdentity::removeIfUnchanged(path, *QN7DoneFileIdentity::of(path), &error),
             QN7DoneFileIdentity::Removal::removed);
    QVERIFY(!QFileInfo::exists(path));
    // With nothing left at the path, the answer is failed and not keptChanged, and the reason is
    // the system's own text for a missing file.
    QCOMPARE(QN7DoneFileIdentity::removeIfUnchanged(path, *chosen, &error), QN7DoneFileIdentity::Removal::failed);
    QCOMPARE(error, systemText(ENOENT));
}

void TestQN7UploadStationFiles::reSentFileInDoneIsKept()
{
    Fixture f;
    write(f.done + "/a.jpg", "chosen");
    QN7UploadStation &s = f.make();
    // The moment the copy back is placed, the queue "sends it again" and moves it into done.
    bool replaced = false;
    connect(s.queue(), &QN7UploadQueue::importProgressChanged, this, [&] {
        // An empty import state means that the copying is over. This is the gap between placing
        // the copy and deleting the old file, and the test has to replace the file exactly here.
        // The flag keeps it from happening twice.
        if (replaced || s.importState())
            return;
        replaced = true;
        write(f.dir.filePath("incoming"), "sent again");
        // The new file is first moved into the done folder under another name. The second step is
        // then a rename within one folder that replaces a.jpg at once, so there is no moment
        // without a file of that name.
        QVERIFY(QFile::rename(f.dir.filePath("incoming"), f.done + "/a.jpg.tmp"));
        QVERIFY(::rename(QFile::encodeName(f.done + "/a.jpg.tmp").constData(),
                         QFile::encodeName(f.done + "/a.jpg").constData()) == 0);
    });
    QVERIFY(waitFor(s.uploadAgain(urlsIn(f.done, {"a.jpg"}))));
    // Without this check the test could pass although the replacement never took place.
    QVERIFY(replaced);
    // Keeping the newer file is no failure for the user: the photo is waiting to be sent again, so
    // the message is the usual one. Only the log tells that a.jpg was kept.
    QCOMPARE(f.message(), "Uploading a.jpg again");
    QFile kept(f.done + "/a.jpg");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("sent again"));
    QCOMPARE(filesIn(f.up), QStringList{"a.jpg"});
    QVERIFY(f.lines.contains("info Upload Again: kept a.jpg in doneUpload: a newer upload took its place"));
}

// Runs the tests with a QCoreApplication: they have the event loop they need but no display.
// QImage works without one.
QTEST_GUILESS_MAIN(TestQN7UploadStationFiles)
#include "tst_QN7UploadStationFiles.moc"
