/*
 * Runs HTTP transfers on up to four threads, each driving its own libcurl multi handle. A transfer
 * is queued on the least busy Worker, whose loop drops cancelled transfers, adds new ones, lets
 * libcurl move data through the static callbacks and calls `finished` on its own thread. The
 * Worker's lock guards its queues, active set and stop flag, while the running transfers belong to
 * the thread alone. Cancel and completion both erase from the active set, and whichever comes
 * first decides whether `finished` is called. get() builds on this for a QObject and brings the
 * answer back through a mailbox.
 */
#include "QN7HttpClient.h"

#include "PlatformPaths.h"
#include "QN7HttpTransfer.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointer>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <cerrno>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// What libcurl reads per call of the body callback; large pieces keep loopback and fast links busy.
constexpr long uploadBufferBytes = 512 * 1024;

QString canceledText()
{
    return QStringLiteral("Operation canceled");
}

// Older builds staged bodies, which hold the service key, in the cache; none may stay there.
void removeLeftoverBodyFolder()
{
    const QByteArray path = QFile::encodeName(PlatformPaths::bodyCacheFolder());
    struct stat st {};
    // lstat looks at the path itself, so a symbolic link there is unlinked and what it points to
    // stays.
    if (::lstat(path.constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        QDir(QFile::decodeName(path)).removeRecursively();
    else
        ::unlink(path.constData());
}

// `scheme`: of the URL that was asked, lower case.
QString errorText(CURLcode code, long osErrno, const QByteArray &scheme)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("The request timed out.");
    case CURLE_COULDNT_CONNECT:
        return osErrno == ECONNREFUSED ? QStringLiteral("Connection refused")
                                       : QStringLiteral("Could not connect to the server");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("The server could not be found");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("The proxy could not be found");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("The server closed the connection without answering");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("The connection to the server was lost");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("The server's certificate is not trusted");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("A secure connection to the server could not be made");
    case CURLE_UNSUPPORTED_PROTOCOL:
        // For an http or https URL this is an answer that is no HTTP at all (libcurl's
        // "Received HTTP/0.9 when not allowed"); other schemes never get this far.
        if (scheme == "http" || scheme == "https")
            return QStringLiteral("The server's answer was not valid HTTP");
        return QStringLiteral("The URL's scheme is not supported");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("The URL is not valid");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("Invalid HTTP response");
    // A negative count from readBody makes onRead abort, which libcurl reports as
    // CURLE_ABORTED_BY_CALLBACK. onProgress always returns 0 and so never causes it.
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("The request body could not be read");
    // An answer cut at its size limit ends with this code too, but complete() treats that as a
    // success and asks for no text.
    case CURLE_WRITE_ERROR:
        return QStringLiteral("The answer could not be kept");
    default:
        return QString::fromUtf8(curl_easy_strerror(code));
    }
}

} // namespace

// One transfer thread and its multi handle. start() and cancel() run on the caller's thread: they
// touch only members under the lock and curl_multi_wakeup, which libcurl allows from any thread.
class QN7HttpClient::Worker {
public:
    Worker();
    ~Worker();

    void start(const std::shared_ptr<QN7HttpTransfer> &transfer);
    void cancel(const std::shared_ptr<QN7HttpTransfer> &transfer);
    int active() const
    {
        QMutexLocker locker(&m_lock);
        return int(m_active.size());
    }

private:
    // libcurl holds the address of this object for its callbacks, so it sits behind a unique_ptr
    // and does not move when m_running grows.
    struct Running {
        std::shared_ptr<QN7HttpTransfer> transfer;
        CURL *easy = nullptr;
        curl_slist *headers = nullptr;
        QByteArray answer;
        bool answerFull = false;
        curl_off_t sent = 0;
        Clock::time_point lastActivity;
        Clock::time_point deadline;
        char error[CURL_ERROR_SIZE] = {};
    };

    static size_t onRead(char *buffer, size_t size, size_t count, void *data);
    static size_t onWrite(char *bytes, size_t size, size_t count, void *data);
    static size_t onHeader(char *bytes, size_t size, size_t count, void *data);
    static int onProgress(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t sentNow);

    void run();
    void add(const std::shared_ptr<QN7HttpTransfer> &transfer);
    void remove(Running *running);
    void complete(Running *running, CURLcode code);
    int pollTimeoutMs() const;

    mutable QMutex m_lock;
    std::vector<std::shared_ptr<QN7HttpTransfer>> m_toStart;
    std::vector<std::shared_ptr<QN7HttpTransfer>> m_toCancel;
    // Transfers started and neither cancelled nor completed, those still queued included, so
    // active() counts one as soon as start() returns. The pointers serve as identities and are not
    // followed.
    std::set<const QN7HttpTransfer *> m_active;
    bool m_stop = false;

    CURLM *m_multi = nullptr;
    std::vector<std::unique_ptr<Running>> m_running; // the transfer thread's own
    std::thread m_thread;
};

QN7HttpClient::Worker::Worker()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
    // Started after m_multi is made, because run() works with it.
    m_thread = std::thread([this] { run(); });
    // Named, so that profiles and thread lists tell the transfers' thread apart.
    pthread_setname_np(m_thread.native_handle(), "QN7 HTTP");
}

QN7HttpClient::Worker::~Worker()
{
    {
        QMutexLocker locker(&m_lock);
        m_stop = true;
    }
    // Ends a wait in curl_multi_poll so that the thread sees m_stop. The join must come before the
    // cleanup, as the thread still takes its handles out of m_multi on its way out.
    curl_multi_wakeup(m_multi);
    m_thread.join();
    curl_multi_cleanup(m_multi);
}

void QN7HttpClient::Worker::start(const std::shared_ptr<QN7HttpTransfer> &transfer)
{
    {
        QMutexLocker locker(&m_lock);
        m_active.insert(transfer.get());
        m_toStart.push_back(transfer);
    }
    // If the thread is not waiting just now, its next curl_multi_poll returns at once, so the new
    // transfer does not sit until a time-out.
    curl_multi_wakeup(m_multi);
}

void QN7HttpClient::Worker::cancel(const std::shared_ptr<QN7HttpTransfer> &transfer)
{
    {
        QMutexLocker locker(&m_lock);
        // Once erased here, the transfer gets no `finished` call, even if it completes before the
        // thread reads the queue. Nothing to erase means it has completed, was cancelled before or
        // is not this Worker's.
        if (m_active.erase(transfer.get()) == 0)
            return;
        m_toCancel.push_back(transfer);
    }
    curl_multi_wakeup(m_multi);
}

size_t QN7HttpClient::Worker::onRead(char *buffer, size_t size, size_t count, void *data)
{
    auto *running = static_cast<Running *>(data);
    const qint64 n = running->transfer->readBody(buffer, qint64(size * count));
    // A count of 0 tells libcurl that the body has ended; a negative one stops the transfer with
    // an error.
    if (n < 0)
        return CURL_READFUNC_ABORT;
    return size_t(n);
}

size_t QN7HttpClient::Worker::onWrite(char *bytes, size_t size, size_t count, void *data)
{
    auto *running = static_cast<Running *>(data);
    running->lastActivity = Clock::now();
    const qint64 n = qint64(size * count);
    // With a limit of 100 bytes, 90 held and 25 arriving, 10 are kept and the return of 0 makes
    // libcurl stop with CURLE_WRITE_ERROR. answerFull tells complete() that the limit was the
    // cause. An answer of exactly 100 bytes ends normally.
    const qint64 room = running->transfer->maxAnswerBytes - running->answer.size();
    if (n > room) {
        // Enough of the answer: the rest is not read, whatever the service sends.
        running->answer.append(bytes, room);
        running->answerFull = true;
        return 0;
    }
    running->answer.append(bytes, n);
    return size_t(n);
}

size_t QN7HttpClient::Worker::onHeader(char *, size_t size, size_t count, void *data)
{
    static_cast<Running *>(data)->lastActivity = Clock::now();
    // A smaller count would make libcurl abort the transfer.
    return size * count;
}

int QN7HttpClient::Worker::onProgress(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t sentNow)
{
    auto *running = static_cast<Running *>(data);
    // libcurl also calls this while nothing moves, so the idle clock restarts only when the count
    // has grown. `progress` runs on the transfer thread.
    if (sentNow > running->sent) {
        running->sent = sentNow;
        running->lastActivity = Clock::now();
        if (running->transfer->progress)
            running->transfer->progress(qint64(sentNow), running->transfer->bodySize);
    }
    return 0;
}

void QN7HttpClient::Worker::add(const std::shared_ptr<QN7HttpTransfer> &transfer)
{
    auto running = std::make_unique<Running>();
    Running *r = running.get();
    r->transfer = transfer;
    r->lastActivity = Clock::now();
    r->deadline = r->lastActivity + std::chrono::milliseconds(transfer->totalTimeoutMs);
    CURL *e = r->easy = curl_easy_init();
    // libcurl copies the text, so the temporary may go after the call.
    curl_easy_setopt(e, CURLOPT_URL, transfer->url.toEncoded().constData());
    curl_easy_setopt(e, CURLOPT_PRIVATE, r);
    // Keeps libcurl from using signals, which act on the whole process and do not suit transfers
    // on several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // A redirect is not followed: its 3xx status is handed over as the answer.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Together with the next option this gives each transfer a connection of its own, closed at
    // the end.
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(transfer->totalTimeoutMs));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r->error);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Worker::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, r);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, r);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Worker::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, r);
    // libcurl calls the progress callback only with this off; without it, sending would not
    // restart the idle clock.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    for (const QByteArray &header : std::as_const(transfer->headers))
        r->headers = curl_slist_append(r->headers, header.constData());
    // libcurl keeps a pointer to this list, not a copy, so the list must live until remove() has
    // cleaned up the handle.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, r->headers);
    if (transfer->readBody) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer->bodySize));
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &Worker::onRead);
        curl_easy_setopt(e, CURLOPT_READDATA, r);
        curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, uploadBufferBytes);
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    m_running.push_back(std::move(running));
    curl_multi_add_handle(m_multi, e);
}

void QN7HttpClient::Worker::remove(Running *running)
{
    // The easy handle must leave the multi handle before its cleanup. The erase at the end
    // destroys `running`, so a caller must not use it afterwards.
    curl_multi_remove_handle(m_multi, running->easy);
    curl_easy_cleanup(running->easy);
    curl_slist_free_all(running->headers);
    std::erase_if(m_running, [running](const auto &r) { return r.get() == running; });
}

void QN7HttpClient::Worker::complete(Running *running, CURLcode code)
{
    Answer answer;
    // Status, body and error details are read before remove(), which destroys the handle and the
    // Running that hold them.
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && running->answerFull)) {
        long status = 0;
        curl_easy_getinfo(running->easy, CURLINFO_RESPONSE_CODE, &status);
        answer.status = int(status);
        answer.body = running->answer;
    } else {
        long osErrno = 0;
        curl_easy_getinfo(running->easy, CURLINFO_OS_ERRNO, &osErrno);
        char *scheme = nullptr;
        curl_easy_getinfo(running->easy, CURLINFO_SCHEME, &scheme);
        answer.errorText = errorText(code, osErrno, QByteArray(scheme ? scheme : "").toLower());
    }
    // This copy keeps the transfer alive once remove() has destroyed `running`.
    const std::shared_ptr<QN7HttpTransfer> transfer = running->transfer;
    remove(running);
    bool wanted = false;
    {
        QMutexLocker locker(&m_lock);
        wanted = m_active.erase(transfer.get()) > 0;
    }
    // Called with the lock released; otherwise a `finished` that reached start() or cancel() of
    // this Worker would block on m_lock forever.
    if (wanted && transfer->finished)
        transfer->finished(answer);
}

int QN7HttpClient::Worker::pollTimeoutMs() const
{
    if (m_running.empty())
        return 60 * 1000; // a new transfer wakes the thread
    const Clock::time_point now = Clock::now();
    Clock::time_point next = now + std::chrono::seconds(1);
    for (const auto &r : m_running) {
        next = std::min(next, r->deadline);
        next = std::min(next, r->lastActivity + std::chrono::milliseconds(r->transfer->idleTimeoutMs));
    }
    // The cast rounds down, so 0.4 ms left would give 0 and the loop would spin until the time
    // came; the added millisecond prevents that. A limit 250 ms away gives a wait of 251 ms.
    return int(
        std::clamp<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1, 0, 1000));
}

void QN7HttpClient::Worker::run()
{
    // Runs on the transfer thread, so deleting files does not hold up whoever makes the client;
    // later Workers in the process skip it.
    static std::once_flag leftoversRemoved;
    std::call_once(leftoversRemoved, removeLeftoverBodyFolder);
    for (;;) {
        std::vector<std::shared_ptr<QN7HttpTransfer>> toStart, toCancel;
        {
            QMutexLocker locker(&m_lock);
            if (m_stop)
                break;
            // The queues are swapped out under the lock and worked through without it, so start()
            // and cancel() need not wait for libcurl.
            toStart.swap(m_toStart);
            toCancel.swap(m_toCancel);
        }
        // Cancels come first: a transfer started and cancelled since the last round is in both
        // lists and must leave toStart before add() sees it.
        for (const auto &transfer : toCancel) {
            const auto it = std::find_if(m_running.begin(), m_running.end(),
                                         [&](const auto &r) { return r->transfer == transfer; });
            if (it != m_running.end())
                remove(it->get());
            else
                std::erase(toStart, transfer); // cancelled before it began
        }
        for (const auto &transfer : toStart)
            add(transfer);

        int stillRunning = 0;
        curl_multi_perform(m_multi, &stillRunning);
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // The message does not outlive the handle's removal, so the handle's data and the
            // result are taken from it before complete() runs.
            Running *running = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &running);
            complete(running, message->data.result);
        }
        // libcurl's low-speed limit counts in whole seconds; the engine's time-outs are finer.
        const Clock::time_point now = Clock::now();
        // Collected first, because complete() erases from m_running and would invalidate the loop
        // over it.
        std::vector<Running *> expired;
        for (const auto &r : m_running) {
            if (now >= r->deadline || now - r->lastActivity >= std::chrono::milliseconds(r->transfer->idleTimeoutMs))
                expired.push_back(r.get());
        }
        for (Running *r : expired)
            complete(r, CURLE_OPERATION_TIMEDOUT);
        curl_multi_poll(m_multi, nullptr, 0, pollTimeoutMs(), nullptr);
    }

    Answer canceled;
    canceled.errorText = canceledText();
    // On stop, each running transfer that nobody cancelled ends with the canceled text. remove()
    // erases the last element, so the loop runs until none is left.
    while (!m_running.empty()) {
        const std::shared_ptr<QN7HttpTransfer> transfer = m_running.back()->transfer;
        remove(m_running.back().get());
        bool wanted = false;
        {
            QMutexLocker locker(&m_lock);
            wanted = m_active.erase(transfer.get()) > 0;
        }
        if (wanted && transfer->finished)
            transfer->finished(canceled);
    }
}

namespace {

// Four upload slots is the station's usual limit; more threads would only wait for the same
// cores.
constexpr int maxWorkers = 4;

} // namespace

QN7HttpClient::QN7HttpClient(QObject *parent) : QObject(parent)
{
    m_workers.push_back(std::make_unique<Worker>());
}

// Defined here, where Worker is a complete type. Destroying the Workers waits for each thread to
// end.
QN7HttpClient::~QN7HttpClient() = default;

void QN7HttpClient::start(const std::shared_ptr<QN7HttpTransfer> &transfer)
{
    // One thread carries every byte it sends twice (from the file, into the socket): overlapping
    // transfers go to the least busy thread, and a new one is made while every thread is busy.
    Worker *least = nullptr;
    int leastActive = 0;
    for (const auto &worker : m_workers) {
        const int active = worker->active();
        if (!least || active < leastActive) {
            least = worker.get();
            leastActive = active;
        }
    }
    // With counts of 2 and 1 even the least busy thread has work, so a third is made. With four
    // threads at 2, 1, 1 and 1, the second takes the transfer. m_workers has no lock, so calls to
    // the client must not overlap across threads.
    if (leastActive > 0 && int(m_workers.size()) < maxWorkers) {
        m_workers.push_back(std::make_unique<Worker>());
        least = m_workers.back().get();
    }
    least->start(transfer);
}

void QN7HttpClient::cancel(const std::shared_ptr<QN7HttpTransfer> &transfer)
{
    // Only the thread that runs it knows it; the others find nothing to cancel.
    for (const auto &worker : m_workers)
        worker->cancel(transfer);
}

int QN7HttpClient::activeTransfers() const
{
    int n = 0;
    for (const auto &worker : m_workers)
        n += worker->active();
    return n;
}

void QN7HttpClient::get(const QUrl &url, int timeoutMs, QObject *context, std::function<void(const Answer &)> done)
{
    auto mailbox = std::make_shared<QN7Mailbox>(context);
    auto transfer = std::make_shared<QN7HttpTransfer>();
    transfer->url = url;
    transfer->headers = {"Cache-Control: no-cache", "Pragma: no-cache"};
    transfer->idleTimeoutMs = timeoutMs;
    transfer->totalTimeoutMs = timeoutMs;
    // Shared because `finished` is built before the connection exists. It is filled before
    // start(), so the posted callback finds it set.
    auto watch = std::make_shared<QMetaObject::Connection>();
    transfer->finished = [mailbox, watch, done = std::move(done)](const Answer &answer) {
        mailbox->post([watch, done, answer] {
            // Cut before `done` runs, so that the end of `context` no longer tries to cancel a
            // transfer that has completed.
            QObject::disconnect(*watch);
            done(answer);
        });
    };
    // Runs on context's thread as context goes: nothing is posted to it after this.
    *watch = connect(
        context, &QObject::destroyed, this,
        [mailbox, client = QPointer<QN7HttpClient>(this), weak = std::weak_ptr(transfer)] {
            // Closed before the cancel, so an answer that arrives between the two is not posted to
            // an object being destroyed. The weak pointer keeps this connection from holding the
            // transfer alive.
            mailbox->close();
            if (client)
                if (const auto transfer = weak.lock())
                    client->cancel(transfer);
        },
        Qt::DirectConnection);
    start(transfer);
}
