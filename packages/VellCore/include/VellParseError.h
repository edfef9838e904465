#pragma once

#include <QString>

#include <exception>
#include <optional>

// The error of the template reader.
class VellParseError : public std::exception {
public:
    enum class Kind { cannotOpen, parserFailed };

    static VellParseError cannotOpen() { return VellParseError(Kind::cannotOpen, std::nullopt); }
    static VellParseError parserFailed(std::optional<QString> underlying)
    {
        return VellParseError(Kind::parserFailed, std::move(underlying));
    }

    Kind kind() const { return m_kind; }
    const std::optional<QString> &underlying() const { return m_underlying; }
    // "Could not open XML file", or "XML parse failed: " and the parser's description.
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    VellParseError(Kind kind, std::optional<QString> underlying);

    Kind m_kind;
    std::optional<QString> m_underlying;
    QByteArray m_what;
};
