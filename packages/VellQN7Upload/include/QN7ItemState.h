#pragma once

#include <QString>

// Where one queue row stands. A failed row carries the message of its last failure.
class QN7ItemState {
public:
    enum class Kind {
        failed,
        queued,
        waitingForMovie,
        waitingForThumbnail,
        uploading,
        done,
    };

    QN7ItemState() = default;

    static QN7ItemState failed(const QString &message) { return QN7ItemState(Kind::failed, message); }
    static QN7ItemState queued() { return QN7ItemState(Kind::queued); }
    static QN7ItemState waitingForMovie() { return QN7ItemState(Kind::waitingForMovie); }
    static QN7ItemState waitingForThumbnail() { return QN7ItemState(Kind::waitingForThumbnail); }
    static QN7ItemState uploading() { return QN7ItemState(Kind::uploading); }
    static QN7ItemState done() { return QN7ItemState(Kind::done); }

    Kind kind() const { return m_kind; }
    // The failure text; empty for every other state.
    const QString &message() const { return m_message; }

    bool operator==(const QN7ItemState &) const = default;

private:
    explicit QN7ItemState(Kind kind, const QString &message = {}) : m_kind(kind), m_message(message) {}

    Kind m_kind = Kind::queued;
    QString m_message;
};

// "failed", "queued", ...: for tests and diagnostics.
QString toString(QN7ItemState::Kind kind);
