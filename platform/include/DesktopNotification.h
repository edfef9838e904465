#pragma once

#include <QString>

#include <functional>
#include <optional>

// One desktop notification through the session's notification server
// (org.freedesktop.Notifications). The server is asked first whether it reads markup in the
// body; where it does, the body is escaped, so outside text shows as typed and can never
// become markup. Calls return at once; done, when given, learns on the main thread the server's
// id for the notification, or none when no server took it.
class DesktopNotification {
public:
    struct Request {
        QString summary;
        QString body;
        int timeoutMs = 4000;
        // The desktop entry the server names the notification after (and takes its icon from).
        QString desktopEntry = QStringLiteral("org.vell.VellHttpUploader");
        // The server's id of a notification still shown that this one replaces in place; 0 for
        // a new one.
        uint replacesId = 0;
        bool operator==(const Request &) const = default;
    };
    using Done = std::function<void(std::optional<uint> id)>;

    static void send(const Request &request, Done done = {});
    // "&", "<", ">" and quotes as entities.
    static QString escapeMarkup(const QString &text);
};
