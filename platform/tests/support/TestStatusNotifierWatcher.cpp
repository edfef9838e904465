/*
 * Plays the tray host on a thread of its own while the test's thread puts questions to the items.
 * Registrations and change signals are delivered to two objects living on the bus thread, which
 * write them into Records under its mutex; the accessors lock the same mutex and return copies.
 * Property reads go the other way, from the test's thread through Private::call to the item. The
 * constructor hands its bus set-up to that thread with runOnBusThread, and sync() uses the same
 * turn of the thread to make signalCount() exact. The destructor takes the objects off the bus on
 * that thread before it ends.
 */
#include "TestStatusNotifierWatcher.h"

#include "TestDBusCall.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QSemaphore>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <functional>
#include <memory>

namespace {
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString defaultItemPath = QStringLiteral("/StatusNotifierItem");
constexpr int callTimeoutMs = 20000;

// What the bus thread writes and the test's thread reads.
struct Records {
    // Guards both containers below. Hold it just for the copy or the update, since the bus thread
    // needs it to record anything.
    mutable QMutex mutex;
    QList<TestStatusNotifierWatcher::Item> items;
    // Keyed first by the sender's unique bus name, then by the signal's name, so two items in
    // different programs are counted apart.
    QHash<QString, QHash<QString, int>> signalsBySender;
};

// Lives on the bus thread once the constructor has moved it, so its slots run there even when the
// registering item belongs to the test's own process.
class WatcherService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
public:
    explicit WatcherService(Records &records) : m_records(records) {}

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const
    {
        QMutexLocker lock(&m_records.mutex);
        QStringList list;
        for (const TestStatusNotifierWatcher::Item &item : m_records.items)
            list << item.service + item.path;
        return list;
    }

public Q_SLOTS:
    // An item names its own bus name, or only its object path on the caller's connection.
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &serviceOrPath, const QDBusMessage &message)
    {
        // A call from ":1.7" with "/Tray" gives service ":1.7" and path "/Tray"; with
        // "org.example.Item" it gives that name and the default path. Qt D-Bus fills in the
        // trailing message parameter itself, so callers send one string.
        TestStatusNotifierWatcher::Item item;
        item.sender = message.service();
        const bool pathOnly = serviceOrPath.startsWith(QLatin1Char('/'));
        item.service = pathOnly ? item.sender : serviceOrPath;
        item.path = pathOnly ? serviceOrPath : defaultItemPath;
        {
            // The lock ends with this block, so the signal below goes out without it and whatever
            // reacts to the signal can read the list.
            QMutexLocker lock(&m_records.mutex);
            m_records.items.append(item);
        }
        Q_EMIT StatusNotifierItemRegistered(item.service + item.path);
    }
    // Accepted and ignored: isHostRegistered() answers true from the start, so no host has to
    // announce itself.
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString &item);

private:
    Records &m_records;
};

class SignalCounter : public QObject {
    Q_OBJECT
public:
    explicit SignalCounter(Records &records) : m_records(records) {}

public Q_SLOTS:
    void signalled(const QDBusMessage &message)
    {
        QMutexLocker lock(&m_records.mutex);
        // Both lookups insert what is missing, so the first signal of a kind starts from 0 and
        // becomes 1.
        ++m_records.signalsBySender[message.service()][message.member()];
    }

private:
    Records &m_records;
};

QImage imageFromArgb(int width, int height, const QByteArray &bytes)
{
    // Four bytes per pixel: a 22 by 22 icon needs 1936. Too few bytes or an empty size gives a
    // null image, and surplus bytes are ignored. Widening to qsizetype before multiplying keeps
    // large sizes sent by an item from overflowing int.
    if (width <= 0 || height <= 0 || bytes.size() < qsizetype(width) * height * 4)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32);
    const auto *source = reinterpret_cast<const uchar *>(bytes.constData());
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Converts to the machine's own order, as QRgb is a native integer: bytes FF 00 80 10
        // become 0xFF008010, opaque with red 0, green 0x80 and blue 0x10.
        for (int x = 0; x < width; ++x, source += 4)
            line[x] = qFromBigEndian<quint32>(source);
    }
    return image;
}
// a(iiay): width, height and the pixels as big-endian ARGB words.
QList<QImage> readPixmaps(const QDBusArgument &argument)
{
    QList<QImage> images;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        // A malformed pixmap stays in the list as a null image, so the positions still match what
        // the item sent.
        images << imageFromArgb(width, height, bytes);
    }
    argument.endArray();
    return images;
}
} // namespace

struct TestStatusNotifierWatcher::Private {
    Records records;
    QThread thread;
    QString connectionName;
    QDBusConnection bus{QString()};
    // Neither object has a parent; the thread's finished signal schedules their deletion.
    WatcherService *service = nullptr;
    SignalCounter *counter = nullptr;
    // Atomic because the bus thread writes it and isRegistered() reads it from the test's thread
    // without the mutex.
    std::atomic<bool> registered = false;
    // Services that let a call go unanswered: the test has failed, naming the call, and later
    // calls to them end at once instead of each waiting out its own deadline.
    mutable QSet<QString> silent;

    // Runs `work` on the bus thread and waits for it there with this thread's events running;
    // false, with the test failed naming `what`, when it has not run by the deadline.
    bool runOnBusThread(std::function<void()> work, const QString &what) const
    {
        // Shared with the queued work rather than kept on this stack: after a timeout this
        // function returns, yet the work may still run later and release the semaphore.
        auto done = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(counter, [work = std::move(work), done] {
            work();
            done->release();
        });
        if (QTest::qWaitFor([&] { return done->available() > 0; }, callTimeoutMs))
            return true;
        QTest::qFail(
            qPrintable(
                QStringLiteral("the stand-in tray host's thread did not %1 within %2 ms").arg(what).arg(callTimeoutMs)),
            __FILE__, __LINE__);
        return false;
    }

    QDBusMessage call(const QDBusMessage &message) const
    {
        if (silent.contains(message.service()))
            return QDBusMessage::createError(QDBusError::NoReply,
                                             message.service() + QStringLiteral(" left an earlier call unanswered"));
        const QDBusMessage reply = TestDBusCall::call(bus, message, callTimeoutMs);
        // An error reply is an answer too and does not mark the service as silent; that takes a
        // call which got no answer.
        if (TestDBusCall::isNoAnswer(reply))
            silent.insert(message.service());
        return reply;
    }

    // Signals carry the sender's unique name, while an item may have registered under a well-known
    // one, so the name is resolved before counts are looked up. If the bus names no owner, the
    // name that made the registration call serves instead.
    QString owner(const Item &item) const
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
        ask << item.service;
        const QDBusMessage reply = TestDBusCall::call(bus, ask, callTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return item.sender;
        return reply.arguments().constFirst().toString();
    }
};

TestStatusNotifierWatcher::TestStatusNotifierWatcher() : d(std::make_unique<Private>())
{
    // The object's address in hexadecimal keeps connection names apart when several watchers exist
    // at once.
    d->connectionName = QStringLiteral("vell-test-sni-watcher-%1").arg(quintptr(this), 0, 16);
    d->bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, d->connectionName);
    d->service = new WatcherService(d->records);
    d->counter = new SignalCounter(d->records);
    d->thread.setObjectName(QStringLiteral("StatusNotifierWatcher"));
    QObject::connect(&d->thread, &QThread::finished, d->service, &QObject::deleteLater);
    QObject::connect(&d->thread, &QThread::finished, d->counter, &QObject::deleteLater);
    d->service->moveToThread(&d->thread);
    d->counter->moveToThread(&d->thread);
    // Started before the connection is checked, so the destructor can post its work and end the
    // thread even when there was no bus.
    d->thread.start();
    if (!d->bus.isConnected())
        return;
    // Exported from its own thread: the bus relays an object's signals through a helper that
    // must live with the object.
    Private *p = d.get();
    d->runOnBusThread(
        [p] {
            // Empty service and path match any sender at any object path, so signals are counted
            // without subscribing to each item.
            for (const char *signal : {"NewIcon", "NewToolTip", "NewTitle", "NewStatus", "NewAttentionIcon"})
                p->bus.connect(QString(), QString(), itemInterface, QLatin1StringView(signal), p->counter,
                               SLOT(signalled(QDBusMessage)));
            // The object is exported before the name is claimed: a program that sees the name
            // appear can call it at once.
            p->registered = p->bus.registerObject(watcherPath, p->service, QDBusConnection::ExportScriptableContents) &&
                            p->bus.registerService(watcherService);
        },
        QStringLiteral("register %1 on the bus").arg(watcherService));
}

TestStatusNotifierWatcher::~TestStatusNotifierWatcher()
{
    // The bus thread leaves the bus and ends; it has all its calls' time and a little more.
    Private *p = d.get();
    // Posted to the thread's queue, so it runs after work already waiting there. The wait below
    // blocks this thread without running its events.
    QMetaObject::invokeMethod(d->counter, [p] {
        if (p->bus.isConnected()) {
            p->bus.unregisterService(watcherService);
            p->bus.unregisterObject(watcherPath);
        }
        QThread::currentThread()->quit();
    });
    // Going on would destroy a running QThread and the records its slots write to, so the process
    // is aborted instead.
    if (!d->thread.wait(QDeadlineTimer(2 * callTimeoutMs)))
        qFatal("the stand-in tray host's thread did not leave the bus and end within %d ms", 2 * callTimeoutMs);
    // A bus connection stays open while a QDBusConnection still refers to it, so this copy is
    // dropped before disconnecting by name.
    d->bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(d->connectionName);
}

bool TestStatusNotifierWatcher::isRegistered() const
{
    return d->registered;
}

QList<TestStatusNotifierWatcher::Item> TestStatusNotifierWatcher::items() const
{
    QMutexLocker lock(&d->records.mutex);
    return d->records.items;
}

bool TestStatusNotifierWatcher::waitForItems(int n, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (items().size() < n && !deadline.hasExpired())
        QTest::qWait(20);
    // Counts once more, so an item that arrived during the last 20 ms pause is still accepted.
    return items().size() >= n;
}

QVariant TestStatusNotifierWatcher::property(const Item &item, const QString &name) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        item.service, item.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << itemInterface << name;
    const QDBusMessage reply = d->call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    // Properties.Get wraps its result in a variant, which is taken off here.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

TestStatusNotifierWatcher::ToolTip TestStatusNotifierWatcher::toolTip(const Item &item) const
{
    // (s a(iiay) s s): icon name, icon pixmaps, title, description.
    ToolTip tip;
    const QVariant value = property(item, QStringLiteral("ToolTip"));
    // Structures and arrays of structures arrive undecoded as QDBusArgument. A failed read gives
    // an invalid value, which ends here with an empty tool tip.
    if (!value.canConvert<QDBusArgument>())
        return tip;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginStructure();
    argument >> tip.iconName;
    // The images are dropped, but reading them moves the argument past the array to the title.
    readPixmaps(argument);
    argument >> tip.title >> tip.description;
    argument.endStructure();
    return tip;
}

QList<QImage> TestStatusNotifierWatcher::iconPixmaps(const Item &item) const
{
    const QVariant value = property(item, QStringLiteral("IconPixmap"));
    if (!value.canConvert<QDBusArgument>())
        return {};
    return readPixmaps(value.value<QDBusArgument>());
}

int TestStatusNotifierWatcher::signalCount(const Item &item, const QString &signal) const
{
    // Resolved before locking: this waits for a bus reply, and holding the mutex meanwhile would
    // stall the thread that counts.
    const QString sender = d->owner(item);
    QMutexLocker lock(&d->records.mutex);
    return d->records.signalsBySender.value(sender).value(signal);
}

bool TestStatusNotifierWatcher::sync(const Item &item) const
{
    // The item sends its signals and then its answer on one connection, and the bus keeps their
    // order; the answer's arrival therefore means the signals are queued to the counter's thread,
    // and one more turn of that thread has counted them.
    if (!property(item, QStringLiteral("Id")).isValid())
        return false;
    // The empty work is a marker: the thread's queue runs in order, so by its turn the signals
    // queued earlier have been counted.
    return d->runOnBusThread([] {}, QStringLiteral("count the signals of %1%2").arg(item.service, item.path));
}

#include "TestStatusNotifierWatcher.moc"
