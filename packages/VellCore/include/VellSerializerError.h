#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace VellTemplateSerializer {

// The one error of the template editor. Whenever it is thrown, the destination has not been
// touched.
class SerializerError : public std::exception {
public:
    enum class Kind {
        cannotReadSource,
        layerCountMismatch,
        writeFailed,
        // Never raised: the editor compiles no patterns. Kept so that callers matching on every
        // case stay valid.
        regexInitFailed,
        // A value that has no text form the reader reads back: a number that is not finite or
        // too large for a frame, text holding a character that XML does not allow.
        invalidValue,
        // The edited text did not read back as a template with the expected layers.
        resultUnreadable,
        // Appending needs the layout's closing tag at the start of a line of its own.
        missingLayoutClose,
    };

    static SerializerError cannotReadSource(QString path, std::optional<QString> underlying);
    static SerializerError layerCountMismatch(qint64 found, qint64 requestedMaxIndex);
    static SerializerError writeFailed(QString path, QString underlying);
    static SerializerError regexInitFailed();
    static SerializerError invalidValue(QString what, QString reason);
    static SerializerError resultUnreadable(QString detail);
    static SerializerError missingLayoutClose();

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }
    const std::optional<QString> &underlying() const { return m_underlying; }
    qint64 found() const { return m_found; }
    qint64 requestedMaxIndex() const { return m_requested; }

    // The user-facing description, for example
    // "XML has 3 <layer> elements but edit references index 3".
    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    explicit SerializerError(Kind kind) : m_kind(kind) {}
    SerializerError &finish();

    Kind m_kind;
    QString m_path;
    std::optional<QString> m_underlying;
    qint64 m_found = 0;
    qint64 m_requested = 0;
    QByteArray m_what;
};

} // namespace VellTemplateSerializer
