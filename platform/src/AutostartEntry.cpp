#include "AutostartEntry.h"

#include "DesktopEntryFile.h"
#include "PlatformPaths.h"
#include "RunningProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Characters that make an Exec argument need quotes (the Desktop Entry rules for the Exec key).
bool isReservedInExec(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// The entries of the "[Desktop Entry]" group as they stand in the file (values not unescaped);
// where a key or the group repeats, the first one counts. An entry that cannot be read gives none.
std::optional<QHash<QString, QString>> readDesktopEntryGroup(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An autostart entry is a few hundred bytes; anything far larger is not one of ours.
    const QString text = QString::fromUtf8(file.read(256 * 1024));
    QHash<QString, QString> entries;
    for (const DesktopEntryFile::Group &group : DesktopEntryFile::parse(text)) {
        if (group.header != DesktopEntryFile::entryGroup)
            continue;
        for (const auto &[key, value] : group.entries) {
            if (!entries.contains(key))
                entries.insert(key, value);
        }
    }
    return entries;
}

bool isTrue(const QHash<QString, QString> &entries, const QString &key)
{
    return entries.value(key) == QLatin1StringView("true");
}

bool isFalse(const QHash<QString, QString> &entries, const QString &key)
{
    return entries.value(key) == QLatin1StringView("false");
}

// GLib (and so GNOME's session) checks that an entry's program exists before it unescapes "%%",
// so it looks for a program whose path holds "%" under the doubled name and drops the entry. Such
// a path goes to a shell as "$0" instead, where the launch's unescaping reaches it.
const QStringList percentWrapper{QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exec \"$0\"")};

QStringList execArgumentsFor(const QString &program)
{
    if (program.contains(QLatin1Char('%')))
        return percentWrapper + QStringList{program};
    return {program};
}

// Where the program stands among an Exec line's arguments: first, or behind the wrapper above.
qsizetype programIndex(const QStringList &arguments)
{
    if (arguments.size() > percentWrapper.size() && arguments.mid(0, percentWrapper.size()) == percentWrapper)
        return percentWrapper.size();
    return 0;
}

// The program an Exec line starts, seeing through the wrapper above.
QString programOf(const QStringList &arguments)
{
    return arguments.value(programIndex(arguments));
}

// Whether an entry's program is the given executable: the same file once links are resolved
// and a bare name is looked up on the PATH, or, for files that are gone, the same path.
bool isSameProgram(const QString &named, const QString &program)
{
    const QString path =
        named.contains(QLatin1Char('/')) || named.isEmpty() ? named : QStandardPaths::findExecutable(named);
    if (path.isEmpty())
        return false;
    const QString a = QFileInfo(path).canonicalFilePath();
    const QString b = QFileInfo(program).canonicalFilePath();
    if (!a.isEmpty() && !b.isEmpty())
        return a == b;
    return QDir::cleanPath(path) == QDir::cleanPath(program);
}

// Whether a path names a program a session could start: a file (through links) with the right to
// run it.
bool isRunnable(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

bool programExists(const QString &program)
{
    if (program.isEmpty())
        return false;
    if (!program.contains(QLatin1Char('/')))
        return !QStandardPaths::findExecutable(program).isEmpty();
    return QFileInfo::exists(program);
}

// The string a desktop file value stands for (the string escapes undone); with `at`, where each
// character of it begins in the value. An unknown escape stays as it stands.
QString unescapedValue(const QString &value, QList<qsizetype> *at = nullptr)
{
    const auto mark = [at](qsizetype where) {
        if (at)
            *at << where;
    };
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const qsizetype begin = i;
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            text += c;
            mark(begin);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            text += QLatin1Char(' ');
            break;
        case 'n':
            text += QLatin1Char('\n');
            break;
        case 't':
            text += QLatin1Char('\t');
            break;
        case 'r':
            text += QLatin1Char('\r');
            break;
        case '\\':
            text += QLatin1Char('\\');
            break;
        default:
            text += QLatin1Char('\\');
            mark(begin);
            text += next;
            mark(i);
            continue;
        }
        mark(begin);
    }
    return text;
}

// One argument of an Exec value: where it stands in the value as the file holds it (string
// escapes in place), and what it is once both escape levels are undone. A lone field code
// ("%F") is an argument here too, with no text.
struct ExecToken {
    qsizetype from = 0;
    qsizetype to = 0;
    QString text;
    bool fieldCodeOnly = false;
};

QList<ExecToken> execTokens(const QString &value)
{
    // The string level first; at[i] is where text[i] begins in the value.
    QList<qsizetype> at;
    const QString text = unescapedValue(value, &at);
    at << value.size();
    // Then the quoting level, field codes dropped from the text.
    QList<ExecToken> tokens;
    ExecToken current;
    bool inArgument = false;
    bool fieldCode = false;
    qsizetype begin = -1;
    const auto end = [&](qsizetype i) {
        if (inArgument || fieldCode) {
            current.from = at.at(begin);
            current.to = at.at(i);
            current.fieldCodeOnly = !inArgument;
            tokens << current;
        }
        current = ExecToken{};
        inArgument = fieldCode = false;
        begin = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            end(i);
            continue;
        }
        if (begin < 0)
            begin = i;
        if (c == QLatin1Char('%')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('%')) {
                current.text += QLatin1Char('%');
                inArgument = true;
            } else {
                fieldCode = true;
            }
            ++i;
        } else if (c == QLatin1Char('"')) {
            inArgument = true;
            for (++i; i < text.size() && text.at(i) != QLatin1Char('"'); ++i) {
                QChar q = text.at(i);
                if (q == QLatin1Char('\\') && i + 1 < text.size() && QStringLiteral("\"`$\\").contains(text.at(i + 1)))
                    q = text.at(++i);
                else if (q == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('%'))
                    ++i;
                current.text += q;
            }
        } else if (c == QLatin1Char('\'')) {
            inArgument = true;
            for (++i; i < text.size() && text.at(i) != QLatin1Char('\''); ++i)
                current.text += text.at(i);
        } else if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            current.text += text.at(++i);
            inArgument = true;
        } else {
            current.text += c;
            inArgument = true;
        }
    }
    end(text.size());
    return tokens;
}

// A value as a desktop file holds a string: backslashes doubled, line breaks and tabs escaped.
QString escapedValue(const QString &string)
{
    QString value;
    for (const QChar c : string) {
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}

} // namespace

QString AutostartEntry::Failure::localizedDescription() const
{
    const QString what = operation == QLatin1StringView("unregister")
                             ? QStringLiteral("Couldn't remove the autostart entry “%1”: %2")
                             : QStringLiteral("Couldn't write the autostart entry “%1”: %2");
    return what.arg(path, reason);
}

QString AutostartEntry::Failure::debugDescription() const
{
    return QStringLiteral("AutostartEntry.Failure(operation: \"%1\", path: \"%2\", reason: \"%3\")")
        .arg(operation, path, reason);
}

QString AutostartEntry::defaultPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config) + QStringLiteral("/autostart/") + QLatin1StringView(applicationId) +
           QStringLiteral(".desktop");
}

AutostartEntry::AutostartEntry(QString program, QString path)
    : m_program(program.isEmpty() ? RunningProgram::path() : std::move(program))
    , m_path(path.isEmpty() ? defaultPath() : std::move(path))
{
}

AutostartEntry::Status AutostartEntry::status() const
{
    const auto entries = readDesktopEntryGroup(m_path);
    if (!entries)
        return Status::notRegistered;
    if (isTrue(*entries, QStringLiteral("Hidden")) || isFalse(*entries, QStringLiteral("X-GNOME-Autostart-enabled")))
        return Status::notRegistered;
    const QStringList arguments = execArguments(entries->value(QStringLiteral("Exec")));
    if (!programExists(programOf(arguments)))
        return Status::notFound;
    return Status::enabled;
}

std::optional<AutostartEntry::Failure> AutostartEntry::registerEntry() const
{
    const QString folder = QFileInfo(m_path).absolutePath();
    const QString folderError = PlatformPaths::makeFolder(folder);
    if (!folderError.isEmpty())
        return Failure{QStringLiteral("register"), m_path, folderError};
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{QStringLiteral("register"), m_path, file.errorString()};
    file.write(contents().toUtf8());
    if (!file.commit())
        return Failure{QStringLiteral("register"), m_path, file.errorString()};
    return std::nullopt;
}

std::optional<AutostartEntry::Followed> AutostartEntry::followProgram() const
{
    const auto entries = readDesktopEntryGroup(m_path);
    if (!entries)
        return std::nullopt;
    if (isTrue(*entries, QStringLiteral("Hidden")) || isFalse(*entries, QStringLiteral("X-GNOME-Autostart-enabled")))
        return std::nullopt;
    QList<ExecToken> tokens = execTokens(entries->value(QStringLiteral("Exec")));
    tokens.removeIf([](const ExecToken &token) { return token.fieldCodeOnly; });
    QStringList arguments;
    for (const ExecToken &token : std::as_const(tokens))
        arguments << token.text;
    const qsizetype index = programIndex(arguments);
    const QString named = arguments.value(index);
    // Only this program's own name at a path of its own is followed: a wrapper (env, a shell, a
    // script of the person's) or a name the PATH finds is the person's choice and stays.
    if (!QDir::isAbsolutePath(named) || QFileInfo(named).fileName() != QFileInfo(m_program).fileName() ||
        isSameProgram(named, m_program))
        return std::nullopt;
    // A copy that still runs (the installed program while a build or an unpacked copy runs once)
    // keeps its entry: moving the entry to a copy that may go next would lose start at login.
    if (isRunnable(named))
        return std::nullopt;

    // The entry is rewritten as it stands: only the program in Exec (and a TryExec that names
    // it) changes; every other key, argument, comment and group stays.
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return Followed{named, Failure{QStringLiteral("register"), m_path, file.errorString()}};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    file.close();
    bool inEntryGroup = false;
    bool execDone = false;
    bool tryExecDone = false;
    qsizetype execLineAt = -1;
    for (qsizetype at = 0; at < lines.size(); ++at) {
        QString &line = lines[at];
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            // Where the group or a key repeats, the first one counts, as for the reader.
            inEntryGroup = trimmed == DesktopEntryFile::entryGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inEntryGroup || trimmed.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        const QString key = line.first(equals).trimmed();
        qsizetype valueStart = equals + 1;
        while (valueStart < line.size() && line.at(valueStart).isSpace())
            ++valueStart;
        qsizetype valueEnd = line.size();
        while (valueEnd > valueStart && line.at(valueEnd - 1).isSpace())
            --valueEnd;
        if (key == QLatin1StringView("Exec") && !execDone) {
            execDone = true;
            // Changed on disk since it was read: left for the next start.
            if (line.sliced(valueStart, valueEnd - valueStart) != entries->value(QStringLiteral("Exec")))
                return std::nullopt;
            line.replace(valueStart + tokens.at(0).from, tokens.at(index).to - tokens.at(0).from, execLine());
            execLineAt = at;
        } else if (key == QLatin1StringView("TryExec") && !tryExecDone) {
            tryExecDone = true;
            if (QDir::cleanPath(unescapedValue(line.sliced(valueStart, valueEnd - valueStart))) ==
                QDir::cleanPath(named))
                line.replace(valueStart, valueEnd - valueStart, escapedValue(m_program));
        }
    }
    // Without a TryExec the session would still start the program once it is purged, as for a
    // fresh entry; one the person pointed at something else stays theirs.
    // The new line ends as the Exec line does (a file written with CRLF keeps them).
    if (!tryExecDone && execLineAt >= 0)
        lines.insert(execLineAt + 1, QStringLiteral("TryExec=") + escapedValue(m_program) +
                                         (lines.at(execLineAt).endsWith(u'\r') ? QStringLiteral("\r") : QString()));
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return Followed{named, Failure{QStringLiteral("register"), m_path, out.errorString()}};
    out.write(lines.join(QLatin1Char('\n')).toUtf8());
    if (!out.commit())
        return Followed{named, Failure{QStringLiteral("register"), m_path, out.errorString()}};
    return Followed{named, std::nullopt};
}

std::optional<AutostartEntry::Failure> AutostartEntry::unregisterEntry() const
{
    QFile file(m_path);
    if (!QFileInfo(m_path).exists() && !QFileInfo(m_path).isSymLink())
        return std::nullopt;
    if (!file.remove())
        return Failure{QStringLiteral("unregister"), m_path, file.errorString()};
    return std::nullopt;
}

QString AutostartEntry::contents() const
{
    const QString id = QLatin1StringView(applicationId);
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=VellHttpUploader\n"
                          "Comment=Starts uploading at login\n"
                          "Exec=%1\n"
                          "TryExec=%3\n"
                          "Icon=%2\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execLine(), id, escapedValue(m_program));
}

QString AutostartEntry::execLine() const
{
    QStringList line;
    for (const QString &argument : execArgumentsFor(m_program))
        line << execArgument(argument);
    return line.join(QLatin1Char(' '));
}

QString AutostartEntry::execArgument(const QString &argument)
{
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || isReservedInExec(c);
    // The quoting level: inside double quotes, '"', '`', '$' and '\' take a backslash.
    QString quoted;
    if (needsQuotes)
        quoted += QLatin1Char('"');
    for (const QChar c : argument) {
        if (needsQuotes &&
            (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
            quoted += QLatin1Char('\\');
        quoted += c;
        // Field codes start with '%': a literal one is doubled.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    if (needsQuotes)
        quoted += QLatin1Char('"');
    // The string level of a desktop file value, applied after quoting: every backslash doubles
    // again (a literal one ends up as four) and line breaks and tabs become escapes.
    return escapedValue(quoted);
}

QStringList AutostartEntry::execArguments(const QString &value)
{
    QStringList arguments;
    for (const ExecToken &token : execTokens(value)) {
        if (!token.fieldCodeOnly)
            arguments << token.text;
    }
    return arguments;
}
