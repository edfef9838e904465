// Wall time of the upload wire against curl -F posting the same forms with the same concurrency
// to the same local server: one 200 MB movie pair, then 200 photos of 3 MB, 4 at a time. Each
// wire run is paired with a curl run (their order alternates). The server's own ceiling is
// measured too: the same number of bytes sent raw over loopback from memory, so that a ratio near
// 1 means the wire matches curl, not that both wait for the server.
// The media files are made in a temporary folder at run time and removed afterwards.
//
//     bench_wire [--repeat N] [--photos N] [--photo-mb N] [--movie-mb N] [--limit N]

#include "QN7HttpClient.h"
#include "QN7UploadTask.h"
#include "QN7Wire.h"
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BenchSmoke.h"

namespace {

// Sends one list of jobs three ways and compares the wall times: through the wire on this thread's
// event loop, through a single curl process fed a generated config file, and as raw bytes from
// plain threads. main makes the media, starts the server on its own thread, runs the three for
// each scenario and round, and prints medians. Jobs hold only paths, so the temporary folder has
// to outlive every run. A failed wire or curl run ends the program instead of yielding a time.
struct Job {
    QString primary;
    QString thumbnail; // movies only
    bool isMovie = false;
};

// Sizes are in decimal megabytes. Smoke mode replaces some of these defaults first and the command
// line is read after it, so an explicit option wins in either mode.
struct Settings {
    int repeat = 3;
    int photos = 200;
    qint64 photoBytes = 3 * 1000 * 1000;
    qint64 movieBytes = 200 * 1000 * 1000;
    int limit = 4;
};

void writeFile(const QString &path, qint64 size, quint32 seed)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // A fixed seed gives the same bytes on every run, and callers pass a different seed for each
    // file so that no two start from the same block.
    std::mt19937 random(seed);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i + 4 <= chunk.size(); i += 4) {
        const quint32 v = random();
        memcpy(chunk.data() + i, &v, 4);
    }
    for (qint64 left = size; left > 0;) {
        const qint64 n = std::min<qint64>(left, chunk.size());
        f.write(chunk.constData(), n);
        // Changes one byte so that consecutive blocks differ without drawing new random numbers. A
        // photo of 3,000,000 bytes takes two full blocks and one of 902,848 bytes.
        chunk[0] = char(chunk[0] + 1);
        left -= n;
    }
}

// Runs every job through the wire with at most `limit` at once; returns milliseconds.
qint64 runWire(const QList<Job> &jobs, int limit, const QN7UploadConfig &config)
{
    QN7HttpClient client;
    const QN7Wire::UploadOptions options;
    QEventLoop loop;
    int next = 0;
    int running = 0;
    int failures = 0;
    QElapsedTimer clock;
    // A std::function, because the finished handler has to call it again by name. It captures the
    // locals by reference, which holds because this function does not return before the last task
    // has finished.
    std::function<void()> startMore = [&] {
        while (running < limit && next < jobs.size()) {
            const Job &job = jobs[next++];
            QList<QN7Wire::FilePart> parts{
                {job.isMovie ? config.moviePartName : config.photoPartName, QUrl::fromLocalFile(job.primary)}};
            if (!job.thumbnail.isEmpty())
                parts.append({config.photoPartName, QUrl::fromLocalFile(job.thumbnail)});
            QN7UploadTask *task = QN7Wire::upload(QUrl::fromLocalFile(job.primary), QFileInfo(job.primary).baseName(),
                                                  parts, config, &client, job.isMovie, options);
            ++running;
            // The task pointer is captured by value, since the local variable is gone when the
            // signal comes; the counters are shared by reference.
            QObject::connect(task, &QN7UploadTask::finished, task, [&, task](const QN7UploadOutcome &outcome) {
                if (!std::holds_alternative<QN7Wire::Response>(outcome)) {
                    // Failures are only counted here, so the remaining jobs still run and each one
                    // prints its reason before the run is given up after the loop.
                    ++failures;
                    std::fprintf(stderr, "wire failure: %s\n",
                                 qPrintable(std::get<QN7UploadError>(outcome).description()));
                }
                // Deletion is deferred because the task is still emitting this signal.
                task->deleteLater();
                // The slot is freed before startMore, which would otherwise find the limit still
                // reached. With limit 1, running drops to 0 and is back at 1 before the test
                // below; it stays 0 only when no job is left, and that ends the loop.
                --running;
                startMore();
                if (running == 0 && next >= jobs.size())
                    loop.quit();
            });
        }
    };
    // Started before the first uploads are created, so setting up the requests counts as part of
    // the wire's time.
    clock.start();
    startMore();
    loop.exec();
    const qint64 elapsed = clock.elapsed();
    if (failures)
        qFatal("%d wire uploads failed", failures);
    return elapsed;
}

// The same forms with curl: one curl process running every transfer, `limit` in parallel.
qint64 runCurl(const QList<Job> &jobs, int limit, const QN7UploadConfig &config, const QString &folder)
{
    const QString dataXml = folder + "/data.xml";
    {
        // The inner scope closes the file, so its contents are written out before curl opens it.
        // The same form data serves every job, and making it is not timed.
        QFile f(dataXml);
        f.open(QIODevice::WriteOnly);
        f.write(QN7Wire::dataXML(QN7Wire::metadataFields("code", QDateTime::currentDateTime(), config)).toUtf8());
    }
    const QString configFile = folder + "/curl.config";
    {
        QFile f(configFile);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < jobs.size(); ++i) {
            const Job &job = jobs[i];
            QString block;
            block += QStringLiteral("url = \"%1\"\n").arg(QString::fromUtf8(config.endpoint(job.isMovie).toEncoded()));
            block += QStringLiteral("form = \"datafile=@%1;type=text/xml\"\n").arg(dataXml);
            block += QStringLiteral("form = \"%1=@%2;type=%3\"\n")
                         .arg(job.isMovie ? config.moviePartName : config.photoPartName, job.primary,
                              job.isMovie ? "video/mp4" : "image/jpeg");
            if (!job.thumbnail.isEmpty())
                block += QStringLiteral("form = \"%1=@%2;type=image/jpeg\"\n").arg(config.photoPartName, job.thumbnail);
            block += "output = \"/dev/null\"\nsilent\nfail\n";
            // "next" starts a new transfer with options of its own, which is why each block
            // repeats output, silent and fail. It stands only between blocks: three jobs give two
            // of them.
            if (i + 1 < jobs.size())
                block += "next\n";
            f.write(block.toUtf8());
        }
    }
    QProcess curl;
    QElapsedTimer clock;
    // The config file is already written; the time covers curl's start, its reading of the config
    // and all transfers.
    clock.start();
    curl.start("curl", {"--parallel", "--parallel-max", QString::number(limit), "--config", configFile});
    // -1 waits without a time limit. The call also returns false when curl could not be started.
    if (!curl.waitForFinished(-1) || curl.exitCode() != 0)
        qFatal("curl failed: %s", curl.readAllStandardError().constData());
    return clock.elapsed();
}

// The server's ceiling: every job's bytes (its files plus a little for the form) posted from
// memory over plain sockets, `limit` at a time, each on its own connection and thread.
qint64 runRaw(const QList<Job> &jobs, int limit, quint16 port)
{
    // Shared by all threads: each next++ hands out an index once, so no job is sent twice, and a
    // thread ends when its index passes the list.
    std::atomic<int> next{0};
    QElapsedTimer clock;
    clock.start();
    auto sendAll = [&] {
        static const QByteArray block(1 << 20, 'r');
        for (int i = next++; i < jobs.size(); i = next++) {
            // Only the sizes of the files are used, not their contents: a photo of 3,000,000 bytes
            // becomes a body of 3,001,000.
            const qint64 size = QFileInfo(jobs[i].primary).size() +
                                (jobs[i].thumbnail.isEmpty() ? 0 : QFileInfo(jobs[i].thumbnail).size()) + 1000;
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0)
                qFatal("raw send: cannot connect");
            // Content-Length has to equal the number of bytes sent below, as it tells the server
            // where the body ends. "Connection: close" asks it to hang up after answering, which
            // ends the recv loop.
            const QByteArray head =
                "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(size) +
                "\r\nConnection: close\r\n\r\n";
            ::send(fd, head.constData(), size_t(head.size()), 0);
            for (qint64 left = size; left > 0;) {
                // send may accept fewer bytes than offered, so left falls by what was really
                // taken. Each call starts at the front of the block again, as the content does not
                // matter.
                const ssize_t n = ::send(fd, block.constData(), size_t(std::min<qint64>(left, block.size())), 0);
                if (n <= 0)
                    qFatal("raw send failed");
                left -= n;
            }
            char answer[4096];
            while (::recv(fd, answer, sizeof answer, 0) > 0) {
            }
            ::close(fd);
        }
    };
    std::vector<std::thread> threads;
    // Every thread gets a copy of the lambda, but its captures are references, so they all draw on
    // the same counter. They must be joined before this function's locals go away.
    for (int t = 0; t < limit; ++t)
        threads.emplace_back(sendAll);
    for (auto &t : threads)
        t.join();
    return clock.elapsed();
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values: of four,
// the third smallest. The list must not be empty.
qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    BenchSmoke::take(argc, argv);
    QCoreApplication app(argc, argv);
    Settings s;
    if (BenchSmoke::enabled()) {
        s.repeat = 1;
        s.photos = 8;
        s.photoBytes = 100 * 1000;
        s.movieBytes = 2 * 1000 * 1000;
    }
    const QStringList args = app.arguments();
    // Reads key and value in pairs. An unknown key is skipped along with its value, and a last key
    // without a value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString key = args[i];
        const qint64 value = args[i + 1].toLongLong();
        if (key == "--repeat")
            s.repeat = int(value);
        else if (key == "--photos")
            s.photos = int(value);
        else if (key == "--photo-mb")
            s.photoBytes = value * 1000 * 1000;
        else if (key == "--movie-mb")
            s.movieBytes = value * 1000 * 1000;
        else if (key == "--limit")
            s.limit = int(value);
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");
    std::printf("making media in %s ...\n", qPrintable(dir.path()));
    QList<Job> movieJobs{{dir.filePath("clip_1.mp4"), dir.filePath("clip_1.mp4.jpg"), true}};
    writeFile(movieJobs[0].primary, s.movieBytes, 1);
    writeFile(movieJobs[0].thumbnail, 200 * 1000, 2);
    QList<Job> photoJobs;
    for (int i = 0; i < s.photos; ++i) {
        photoJobs.append({dir.filePath(QStringLiteral("P%1_0001.jpg").arg(i)), QString(), false});
        writeFile(photoJobs.last().primary, s.photoBytes, 100 + i);
    }

    // The server runs on its own thread so that it does not share an event loop with the wire.
    QThread serverThread;
    serverThread.start();
    // An object living on the server's thread, through which calls are run there. The server is
    // created inside such a call and so belongs to that thread and its event loop.
    QObject anchor;
    anchor.moveToThread(&serverThread);
    TestHttpServer *server = nullptr;
    // The blocking call returns only once the lambda has run, so server is set before its url is
    // read below. It needs the other thread's event loop to be running.
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            server = new TestHttpServer;
            server->setRecordBodies(false);
            server->setDefaultAnswer(TestHttpServer::Answer::xml(200, "<r><status>OK</status></r>"));
        },
        Qt::BlockingQueuedConnection);

    QN7UploadConfig config;
    config.baseURL = server->url();
    config.account = "bench";
    config.locationID = "LOC";
    config.keypw = "0a1b2c3d";

    // Holds a reference to the job list, so the lists must outlive the scenarios.
    struct Scenario {
        const char *name;
        const QList<Job> &jobs;
        int limit;
    };
    const Scenario scenarios[] = {
        {"movie pair (200 MB + thumbnail), 1 at a time", movieJobs, 1},
        {"photos (3 MB each), limit 4", photoJobs, s.limit},
    };
    qint64 wireTotal = 0, curlTotal = 0;
    for (const Scenario &scenario : scenarios) {
        QList<qint64> wire, curl, raw, ratios;
        for (int r = 0; r < s.repeat; ++r) {
            // one pair per round, the order alternating so no side always runs on a warmer cache
            qint64 w = 0, c = 0;
            if (r % 2 == 0) {
                w = runWire(scenario.jobs, scenario.limit, config);
                c = runCurl(scenario.jobs, scenario.limit, config, dir.path());
            } else {
                c = runCurl(scenario.jobs, scenario.limit, config, dir.path());
                w = runWire(scenario.jobs, scenario.limit, config);
            }
            wire << w;
            curl << c;
            // Kept as whole thousandths: 1234 ms against 1200 ms gives 1028, printed as 1.03. The
            // lower bound of 1 avoids a division by zero when curl's time rounds to 0 ms.
            ratios << w * 1000 / std::max<qint64>(c, 1);
            raw << runRaw(scenario.jobs, scenario.limit, server->port());
        }
        // Each median is taken on its own, so the printed ratio of medians can differ from every
        // ratio in the per-pair list. The totals add up these medians, not the single runs.
        const qint64 w = median(wire), c = median(curl), rawMedian = median(raw);
        wireTotal += w;
        curlTotal += c;
        std::printf("%s (median of %d)\n", scenario.name, s.repeat);
        std::printf("  wire                            %6lld ms   ratio to curl %.2f\n", (long long)w,
                    double(w) / double(c));
        std::printf("  curl -F                         %6lld ms\n", (long long)c);
        std::printf("  server ceiling (raw send)       %6lld ms\n", (long long)rawMedian);
        std::printf("  ratio per pair                 ");
        for (qint64 ratio : ratios)
            std::printf(" %.2f", double(ratio) / 1000.0);
        std::printf("\n");
    }
    std::printf("total\n");
    std::printf("  wire                            %6lld ms   ratio to curl %.2f\n", (long long)wireTotal,
                double(wireTotal) / double(curlTotal));
    std::printf("  curl -F                         %6lld ms\n", (long long)curlTotal);

    // The server is deleted on the thread it lives on. This has to come before quit, because a
    // blocking call to a thread whose event loop has ended would never return.
    QMetaObject::invokeMethod(
        &anchor, [&] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    // The thread must have ended before its QThread object is destroyed at the end of main.
    serverThread.wait();
    return 0;
}
