/*
 * Builds the errors of template serialization. Each factory creates an error of one kind, stores
 * the details that kind needs and calls finish(), which renders the message from them. The detail
 * members are shared between kinds, so their meaning depends on m_kind.
 */
#include "VellSerializerError.h"

namespace VellTemplateSerializer {

SerializerError SerializerError::cannotReadSource(QString path, std::optional<QString> underlying)
{
    SerializerError e(Kind::cannotReadSource);
    e.m_path = std::move(path);
    e.m_underlying = std::move(underlying);
    return e.finish();
}

// The two numbers are a count and an index: found 3 with requested 5 reads as 3 layer elements but
// a reference to index 5.
SerializerError SerializerError::layerCountMismatch(qint64 found, qint64 requestedMaxIndex)
{
    SerializerError e(Kind::layerCountMismatch);
    e.m_found = found;
    e.m_requested = requestedMaxIndex;
    return e.finish();
}

SerializerError SerializerError::writeFailed(QString path, QString underlying)
{
    SerializerError e(Kind::writeFailed);
    e.m_path = std::move(path);
    e.m_underlying = std::move(underlying);
    return e.finish();
}

SerializerError SerializerError::regexInitFailed()
{
    return SerializerError(Kind::regexInitFailed).finish();
}

SerializerError SerializerError::invalidValue(QString what, QString reason)
{
    SerializerError e(Kind::invalidValue);
    // For this kind m_path holds the name of the value, not a file path, and m_underlying the
    // reason.
    e.m_path = std::move(what);
    e.m_underlying = std::move(reason);
    return e.finish();
}

SerializerError SerializerError::resultUnreadable(QString detail)
{
    SerializerError e(Kind::resultUnreadable);
    e.m_underlying = std::move(detail);
    return e.finish();
}

SerializerError SerializerError::missingLayoutClose()
{
    return SerializerError(Kind::missingLayoutClose).finish();
}

// Must run after the details are set, since later changes would not reach m_what. It returns a
// reference to the factory's local, which the factories return by value, so the caller gets its
// own copy.
SerializerError &SerializerError::finish()
{
    m_what = errorDescription().toUtf8();
    return *this;
}

QString SerializerError::errorDescription() const
{
    switch (m_kind) {
    case Kind::cannotReadSource:
        // The detail is optional here, so the colon is added only along with it.
        return QStringLiteral("Could not read source XML at ") + m_path +
               (m_underlying ? QStringLiteral(": ") + *m_underlying : QString());
    case Kind::layerCountMismatch:
        return QStringLiteral("XML has %1 <layer> elements but edit references index %2").arg(m_found).arg(m_requested);
    case Kind::writeFailed:
        return QStringLiteral("Failed to write ") + m_path + QStringLiteral(": ") + m_underlying.value_or(QString());
    case Kind::regexInitFailed:
        return QStringLiteral("Internal: frame-attribute regex failed to compile");
    case Kind::invalidValue:
        return QStringLiteral("Cannot write ") + m_path + QStringLiteral(": ") + m_underlying.value_or(QString());
    case Kind::resultUnreadable:
        return QStringLiteral("Edited XML does not read back: ") + m_underlying.value_or(QString());
    case Kind::missingLayoutClose:
        return QStringLiteral("XML has no closing </layout> tag at the start of a line");
    }
    // Reached only if m_kind holds none of the values listed above.
    return QString();
}

} // namespace VellTemplateSerializer
