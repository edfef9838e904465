#pragma once

#include <QException>
#include <QString>

// Why an import did not start. Carried by the import's future as its exception.
class QN7ImportError : public QException {
public:
    enum class Kind {
        alreadyImporting,        // another import is running
        uploadFolderUnavailable, // the upload folder could not be created
    };

    static QN7ImportError alreadyImporting();
    // detail: the file system's own description of what went wrong.
    static QN7ImportError uploadFolderUnavailable(const QString &folder, const QString &detail);

    Kind kind() const { return m_kind; }
    // The text shown to the user.
    QString description() const;

    bool operator==(const QN7ImportError &other) const
    {
        return m_kind == other.m_kind && m_description == other.m_description;
    }

    void raise() const override { throw *this; }
    QN7ImportError *clone() const override { return new QN7ImportError(*this); }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QN7ImportError(Kind kind, QString description);

    Kind m_kind;
    QString m_description;
    QByteArray m_what;
};

size_t qHash(const QN7ImportError &error, size_t seed = 0) noexcept;
