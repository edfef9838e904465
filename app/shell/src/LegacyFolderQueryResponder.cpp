/*
 * Answers notifications that ask for the upload folder's path. start() subscribes, and handle()
 * then checks each request's action and target, reads the folder from the preferences and posts
 * one reply with OK or ERROR. A request that fails those checks gets no reply at all.
 */
#include "LegacyFolderQueryResponder.h"

#include "DistributedNotificationCenter.h"
#include "Log.h"
#include "LogText.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Goes by the stored type, not by what could be converted, so lists, maps and byte arrays are kept
// out of the reply's context.
bool isTextOrNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// A text entry of the request, or none when it is missing or not text.
std::optional<QString> textEntry(const QVariantMap &request, const QString &key)
{
    const QVariant value = request.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

LegacyFolderQueryResponder::LegacyFolderQueryResponder(const QN7UploadPrefs &prefs,
                                                       DistributedNotificationCenter *center, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_center(center)
{
}

const QSet<QString> &LegacyFolderQueryResponder::acceptedTargets()
{
    static const QSet<QString> targets{QStringLiteral("Vell-HttpUploader.app"), QStringLiteral("VellHttpUploader.app")};
    return targets;
}

// Can be called again after false to retry; the reason is logged only the first time. Once
// listening, a further call returns early, since a second connection would answer each request
// twice.
bool LegacyFolderQueryResponder::start()
{
    if (m_listening)
        return true;
    if (!m_center->isConnected() || !m_center->observe(QLatin1StringView(requestName))) {
        if (!m_reportedOff)
            Log::shared().info(QStringLiteral("sync"), QStringLiteral("Folder-path responder off: no session bus (%1)")
                                                           .arg(escapeLogText(m_center->lastError())));
        m_reportedOff = true;
        return false;
    }
    connect(m_center, &DistributedNotificationCenter::received, this,
            [this](const QString &name, const QVariantMap &info) {
                // The signal carries the name of what arrived, so other notifications from the
                // same center are passed over.
                if (name == QLatin1StringView(requestName))
                    handle(info);
            });
    m_listening = true;
    return true;
}

// Copies entries in key order until maxContextEntries are kept; skipped ones don't use up the
// limit.
QVariantMap LegacyFolderQueryResponder::contextOf(const QVariantMap &request)
{
    QVariantMap context;
    for (auto it = request.cbegin(); it != request.cend() && context.size() < maxContextEntries; ++it) {
        if (!isTextOrNumber(it.value()))
            continue;
        // Sizes are UTF-8 bytes of the key plus any text value: key "id" with text "é1" counts 2 +
        // 3 = 5, with a number just 2. An entry over the limit is dropped whole, not shortened.
        const qsizetype bytes = it.key().toUtf8().size() +
                                (it.value().typeId() == QMetaType::QString ? it.value().toString().toUtf8().size() : 0);
        if (bytes <= maxContextEntryBytes)
            context.insert(it.key(), it.value());
    }
    return context;
}

void LegacyFolderQueryResponder::handle(const QVariantMap &request)
{
    // A missing or non-text action yields nullopt, which equals no string, so it ends here too.
    if (textEntry(request, QStringLiteral("action")) != QLatin1StringView(action))
        return;
    const std::optional<QString> target = textEntry(request, QStringLiteral("intendedApp"));
    if (!target || !acceptedTargets().contains(*target))
        return;

    // The stored setting, read now: the folder a companion should write to from here on.
    const QString path = QDir::cleanPath(m_prefs.folderURL(QN7UploadPrefs::Key::forUploadFolder).toLocalFile());
    QVariantMap reply{
        {QStringLiteral("senderApp"), QStringLiteral("Vell-HttpUploader.app")},
        {QStringLiteral("replyToAction"), QLatin1StringView(action).toString()},
        {QStringLiteral("value"), path},
    };
    const std::optional<QString> asker = textEntry(request, QStringLiteral("senderApp"));
    // The asker becomes the reply's addressee; if it gave no text name, the key is left out.
    if (asker)
        reply.insert(QStringLiteral("intendedApp"), *asker);
    // Taken from the request's own top level, so entries such as "action" and "senderApp" come
    // back in it too, limits permitting.
    reply.insert(QStringLiteral("context"), contextOf(request));
    // Only a folder will take the companion's files; a plain file at the path is no answer.
    const bool found = QFileInfo(path).isDir();
    // The path stays in "value" even with ERROR, so a receiver has to look at "result" first.
    reply.insert(QStringLiteral("result"), found ? QStringLiteral("OK") : QStringLiteral("ERROR"));
    if (!found)
        reply.insert(QStringLiteral("error"), QStringLiteral("Folder not found: ") + path);
    m_center->post(QLatin1StringView(replyName), reply);

    // The sender's name comes from outside the program, so it is escaped before it enters the log.
    Log::shared().info(QStringLiteral("sync"), QStringLiteral("Answered getToBeUploadedFolderPath from ") +
                                                   escapeLogText(asker.value_or(QStringLiteral("?"))) +
                                                   QStringLiteral(": ") + escapeLogText(path) + QStringLiteral(" (") +
                                                   reply.value(QStringLiteral("result")).toString() +
                                                   QStringLiteral(")"));
}
