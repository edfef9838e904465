#pragma once

#include <QException>
#include <QString>

// Why a sibling application was not started. Travels through a QFuture (hence QException).
class AppLaunchError : public QException {
public:
    enum class Kind {
        notInstalled, // no usable desktop entry (or its program) for the id
        startFailed,  // the program exists but the system would not start it
    };

    static AppLaunchError notInstalled(const QString &identifier);
    static AppLaunchError startFailed(const QString &identifier, const QString &reason);

    Kind kind() const { return m_kind; }
    const QString &identifier() const { return m_identifier; }
    // notInstalled: the id's last dot-separated part (the whole id when it has none), then
    // " is not installed (no application found for \"<id>\")".
    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.constData(); }

    void raise() const override { throw *this; }
    AppLaunchError *clone() const override { return new AppLaunchError(*this); }

private:
    AppLaunchError(Kind kind, QString identifier, QString reason);

    Kind m_kind;
    QString m_identifier;
    QString m_reason;
    QByteArray m_what;
};
