#pragma once

#include "QN7UploadCounts.h"
#include "QN7UploadItem.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One verdict on how uploading goes, for the status line, the status light and the tray icon.
class QN7UploadHealth {
public:
    enum class Kind { paused, accountInvalid, failing, unreachable, sending, waiting, idle, noServer };

    QN7UploadHealth() = default; // idle

    // The run wish is off; the rows not yet done.
    static QN7UploadHealth paused(int waiting);
    // Uploads are held; the hold reason.
    static QN7UploadHealth accountInvalid(const QString &reason);
    // Some rows failed and none is sending; how many, and the first failed row's message.
    static QN7UploadHealth failing(int failed, const QString &message);
    // Rows wait and the account check cannot reach the service; its reason.
    static QN7UploadHealth unreachable(const QString &reason);
    // Rows are being sent; how many, and the other rows not yet done.
    static QN7UploadHealth sending(int sending, int waiting);
    static QN7UploadHealth waiting(int waiting);
    static QN7UploadHealth idle() { return {}; }
    // No server is set (the placeholder address): uploads wait, nothing is asked; the text.
    static QN7UploadHealth noServer(const QString &text);

    // Counts the rows (movie thumbnails and done rows left out); `firstFailure` takes the
    // message of the first failed row in row order.
    static QN7UploadCounts count(const QList<QN7UploadItem> &rows, QString *firstFailure = nullptr);
    // The first verdict that applies: paused, held, sending, failing, idle, unreachable
    // (`unreachableReason` is the account check's reason while it cannot reach the service),
    // waiting.
    static QN7UploadHealth verdict(const QN7UploadCounts &counts, const QString &firstFailure, bool wantsRunning,
                                   const std::optional<QString> &hold, const std::optional<QString> &unreachableReason);

    Kind kind() const { return m_kind; }
    // The first number of the payload (waiting of paused, failed of failing, sending of sending,
    // waiting of waiting); 0 where there is none.
    int count() const { return m_count; }
    // The waiting number of sending; 0 otherwise.
    int otherCount() const { return m_other; }
    // The reason (accountInvalid, unreachable), message (failing) or text (noServer); empty
    // otherwise.
    const QString &text() const { return m_text; }

    bool operator==(const QN7UploadHealth &) const = default;

private:
    QN7UploadHealth(Kind kind, int count, int other, const QString &text)
        : m_kind(kind)
        , m_count(count)
        , m_other(other)
        , m_text(text)
    {
    }

    Kind m_kind = Kind::idle;
    int m_count = 0;
    int m_other = 0;
    QString m_text;
};

QString toString(QN7UploadHealth::Kind kind);

Q_DECLARE_METATYPE(QN7UploadHealth)
