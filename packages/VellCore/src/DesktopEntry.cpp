/*
 * Finds a desktop entry by id, reads the keys needed to start the application and turns its Exec
 * value into a program and arguments. find() picks the file and read() fills the struct;
 * commandLine() then tokenizes exec anew on each call, and program() uses it to locate the
 * executable. Exec is decoded in two passes that must keep this order: the string escapes in
 * read(), then quotes and field codes in tokenize().
 */
#include "DesktopEntry.h"

#include "DesktopEntryFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr qint64 maximumEntryBytes = 1024 * 1024;

// The escapes of a string value: \s \n \t \r \\.
QString unescapeValue(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            // An unknown escape keeps its backslash, so that tokenize() can still see it: both \$
            // and \\$ in the file reach it as \$.
            out += c;
            out += next;
            break;
        }
    }
    return out;
}

// A fileList or icon token is a placeholder without text, which commandLine() replaces with zero
// or more arguments. The quoted flag tells an empty "" argument from a token left empty by dropped
// codes.
struct Token {
    enum class Kind { text, fileList, icon };
    Kind kind = Kind::text;
    QString text;
    bool quoted = false;
};

// Splits an (unescaped) Exec value into tokens; none for an unterminated quote.
std::optional<QList<Token>> tokenize(const QString &exec, const DesktopEntry &entry)
{
    QList<Token> tokens;
    Token current;
    bool inToken = false;
    bool inQuotes = false;
    const auto finish = [&] {
        // A token that only held dropped field codes is no argument; an empty quoted one is.
        if (inToken && (current.quoted || !current.text.isEmpty() || current.kind != Token::Kind::text))
            tokens.append(current);
        current = Token();
        inToken = false;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == u'"') {
                // A closing quote does not end the token: a"b c"d is the single argument "ab cd".
                inQuotes = false;
            } else if (c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec.at(i + 1))) {
                // Only a double quote, backtick, dollar sign or backslash can be escaped here;
                // before other characters the backslash is literal.
                current.text += exec.at(++i);
            } else if (c == u'%' && i + 1 < exec.size() && exec.at(i + 1) == u'%') {
                // Within quotes only %% is expanded, so a quoted "%f" stays as those two
                // characters.
                current.text += u'%';
                ++i;
            } else {
                current.text += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t') {
            finish();
            continue;
        }
        inToken = true;
        if (c == u'"') {
            inQuotes = true;
            current.quoted = true;
            continue;
        }
        // A lone percent sign at the end of the value is dropped.
        if (c != u'%' || i + 1 == exec.size()) {
            if (c != u'%')
                current.text += c;
            continue;
        }
        const QChar code = exec.at(++i);
        // File and icon codes count only as a whole unquoted token. In "--file=%f" the code is
        // dropped, "--file=" remains, and the arguments go to the end of the line.
        const bool alone = current.text.isEmpty() && !current.quoted &&
                           (i + 1 == exec.size() || exec.at(i + 1) == u' ' || exec.at(i + 1) == u'\t');
        switch (code.unicode()) {
        case '%':
            current.text += u'%';
            break;
        case 'F':
        case 'U':
        case 'f':
        case 'u':
            if (alone)
                current.kind = Token::Kind::fileList;
            break;
        case 'i':
            if (alone)
                current.kind = Token::Kind::icon;
            break;
        case 'c':
            current.text += entry.name;
            break;
        case 'k':
            current.text += entry.path;
            break;
        default:
            // Deprecated and unknown codes are removed.
            break;
        }
    }
    if (inQuotes)
        return std::nullopt;
    finish();
    return tokens;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::find(const QString &id)
{
    // The id becomes part of a path; these checks keep it a plain file name directly inside an
    // applications folder.
    if (id.isEmpty() || id.contains(u'/') || id.startsWith(u'.'))
        return std::nullopt;
    // $XDG_DATA_HOME, then each $XDG_DATA_DIRS folder, with their defaults.
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString path = folder + QStringLiteral("/applications/") + id + QStringLiteral(".desktop");
        // The first file ends the search even when read() rejects it, so a hidden entry in the
        // user's folder masks one of the same id further down.
        if (QFileInfo(path).isFile())
            return read(path);
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumEntryBytes)
        return std::nullopt;
    // Capped again, since the file can grow after its size was checked.
    const QString text = QString::fromUtf8(file.read(maximumEntryBytes));

    DesktopEntry entry;
    entry.path = path;
    QString type;
    bool hidden = false;
    // Only the first group's keys count, and only when it is the entry's own; a repeated key's
    // last value wins.
    const QList<DesktopEntryFile::Group> groups = DesktopEntryFile::parse(text);
    if (!groups.isEmpty() && groups.first().header == DesktopEntryFile::entryGroup) {
        for (const auto &[key, raw] : groups.first().entries) {
            const QString value = unescapeValue(raw);
            if (key == u"Type")
                type = value;
            else if (key == u"Exec")
                entry.exec = value;
            else if (key == u"Hidden")
                hidden = value == u"true";
            else if (key == u"Name")
                entry.name = value;
            else if (key == u"Icon")
                entry.icon = value;
            else if (key == u"Path")
                entry.workingDirectory = value;
        }
    }
    if (hidden || type != u"Application" || entry.exec.isEmpty())
        return std::nullopt;
    return entry;
}

std::optional<QStringList> DesktopEntry::commandLine(const QStringList &arguments) const
{
    const std::optional<QList<Token>> tokens = tokenize(exec, *this);
    // The first token is the command, so it must be non-empty text. program() and the launcher
    // rely on this when they take or remove the first item without checking.
    if (!tokens || tokens->isEmpty() || tokens->first().kind != Token::Kind::text || tokens->first().text.isEmpty())
        return std::nullopt;
    QStringList line;
    bool placed = false;
    for (const Token &token : *tokens) {
        switch (token.kind) {
        case Token::Kind::text:
            line.append(token.text);
            break;
        case Token::Kind::fileList:
            // The arguments go in once: "app %f -x %u" with the argument a gives "app a -x".
            if (!placed)
                line += arguments;
            placed = true;
            break;
        case Token::Kind::icon:
            if (!icon.isEmpty())
                line += QStringList{QStringLiteral("--icon"), icon};
            break;
        }
    }
    // No placeholder was met, so "app -n" with the argument a gives "app -n a".
    if (!placed)
        line += arguments;
    return line;
}

std::optional<QString> DesktopEntry::program() const
{
    const std::optional<QStringList> line = commandLine({});
    if (!line)
        return std::nullopt;
    const QString &command = line->first();
    // A command with a slash is taken as a path; a bare name is looked up in PATH.
    const QString found = command.contains(u'/') ? command : QStandardPaths::findExecutable(command);
    const QFileInfo info(found);
    if (found.isEmpty() || !info.isFile() || !info.isExecutable())
        return std::nullopt;
    // Absolute, but symbolic links are kept; the launcher resolves them itself when it compares
    // processes.
    return info.absoluteFilePath();
}
