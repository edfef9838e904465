#pragma once

#include "QN7UploadPrefs.h"

#include <QObject>
#include <QSet>
#include <QVariantMap>

class DistributedNotificationCenter;

// Answers an older companion program that writes photos for upload and asks where the upload
// folder is: a "vellEmailerNotification" with the action "getToBeUploadedFolderPath" addressed
// to this program gets a "vellHttpUploaderNotification" with the first upload set's upload
// folder as stored in the settings and whether a folder is there. Anything else is ignored
// without a reply or a log line. Requests come from anyone on the session bus: their texts are
// outside text, their echo ("context") is bounded.
class LegacyFolderQueryResponder : public QObject {
    Q_OBJECT
public:
    static constexpr char requestName[] = "vellEmailerNotification";
    static constexpr char replyName[] = "vellHttpUploaderNotification";
    static constexpr char action[] = "getToBeUploadedFolderPath";
    // What "context" keeps of a request.
    static constexpr int maxContextEntries = 64;
    static constexpr int maxContextEntryBytes = 4096;

    // Answers with prefs' upload folder, read afresh for every request; talks through center.
    LegacyFolderQueryResponder(const QN7UploadPrefs &prefs, DistributedNotificationCenter *center,
                               QObject *parent = nullptr);

    // Starts listening; a second call does nothing. Without a session bus it logs that once
    // and stays off. True while listening.
    bool start();
    bool isListening() const { return m_listening; }

    // Answers one request (the notification's user information).
    void handle(const QVariantMap &request);

    static const QSet<QString> &acceptedTargets();
    // The request's text, number and Boolean entries, bounded in count and size.
    static QVariantMap contextOf(const QVariantMap &request);

private:
    QN7UploadPrefs m_prefs;
    DistributedNotificationCenter *m_center = nullptr;
    bool m_listening = false;
    bool m_reportedOff = false;
};
