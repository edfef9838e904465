/*
 * Derives a default subsystem name from the application's identity and passes single records to
 * the systemd journal; built without VELL_HAVE_JOURNAL, send() discards them.
 */
#include "SystemLog.h"

#include <QCoreApplication>

#ifdef VELL_HAVE_JOURNAL
#include <systemd/sd-journal.h>
#endif

namespace SystemLog {

QString defaultSubsystem()
{
    const QString domain = QCoreApplication::organizationDomain();
    const QString name = QCoreApplication::applicationName();
    // Both parts are required: "a.b" and "Viewer" give "a.b.Viewer", while a name without a domain
    // falls through to the fallback.
    if (!domain.isEmpty() && !name.isEmpty())
        return domain + u'.' + name;
    return QStringLiteral("VellLog");
}

void send(const QString &subsystem, const QString &category, Priority priority, const QString &message)
{
#ifdef VELL_HAVE_JOURNAL
    // A NUL inside any of these strings cuts its field short, because %s stops there.
    const QByteArray text = message.toUtf8();
    const QByteArray sub = subsystem.toUtf8();
    const QByteArray cat = category.toUtf8();
    // The message is an argument, never the format: "%" in it is recorded as it is.
    sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%i", int(priority), "SYSLOG_IDENTIFIER=%s",
                    sub.constData(), "VELL_SUBSYSTEM=%s", sub.constData(), "VELL_CATEGORY=%s", cat.constData(),
                    nullptr);
#else
    Q_UNUSED(subsystem);
    Q_UNUSED(category);
    Q_UNUSED(priority);
    Q_UNUSED(message);
#endif
}

} // namespace SystemLog
