#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program's login item: an XDG autostart entry "$XDG_CONFIG_HOME/autostart/<id>.desktop"
// that the desktop session starts at login. The entry is written whole with QSaveFile, so a
// session never reads half an entry, and its Exec line quotes the program's path by freedesktop.org's
// Desktop Entry quoting rules (any path works: blanks, quotes, "$", "%", backslashes). The state is
// never kept here: status() reads the file each time, so a change made on disk by the user or by
// another copy is seen at the next read.
class AutostartEntry {
public:
    // The raw values of the login item status the views show; "requires approval" has no
    // counterpart on Linux and is never answered.
    enum class Status { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

    static constexpr char applicationId[] = "org.vell.VellHttpUploader";

    // Why an entry could not be written or removed.
    struct Failure {
        QString operation; // "register" or "unregister"
        QString path;      // the entry or the folder that failed
        QString reason;    // the system's words

        // For a person: "Couldn't write the autostart entry “…”: Not a directory".
        QString localizedDescription() const;
        // Every field, for the log.
        QString debugDescription() const;
        bool operator==(const Failure &) const = default;
    };

    // "$XDG_CONFIG_HOME/autostart/org.vell.VellHttpUploader.desktop".
    static QString defaultPath();

    // The entry that starts program (by default the running program) from path.
    explicit AutostartEntry(QString program = {}, QString path = {});

    const QString &path() const { return m_path; }
    const QString &program() const { return m_program; }

    // enabled: the entry exists, is not switched off (Hidden=true,
    // X-GNOME-Autostart-enabled=false) and the program its Exec names exists; notFound: it
    // exists, is not switched off, and that program does not; notRegistered otherwise.
    Status status() const;

    // Writes the entry for program(); replaces whatever entry was there. Its TryExec names the
    // program, so a session skips the entry once the program is gone.
    std::optional<Failure> registerEntry() const;

    // What followProgram() did to an entry that started another program.
    struct Followed {
        QString previous;               // the program the entry started until now
        std::optional<Failure> failure; // set when the entry could not be written again
        bool operator==(const Followed &) const = default;
    };
    // At start: an entry in force (not switched off) whose Exec starts this program's own file
    // name at another absolute path where no program can run any more (an earlier build's, or a
    // copy that has moved since) is made to start program() instead, so the next login starts the
    // program that runs now. Only that path changes, with a TryExec that names it, or a TryExec
    // naming program() added when there was none: every other key, argument, comment and group
    // stays as the person left it. Nothing when there is no entry, it is switched off, it starts
    // program() already (by its path or through a link), the program it names is still there to
    // run (another copy), or it starts something else: a wrapper such as
    // "env QT_SCALE_FACTOR=2 …" or "sh -c …", a script, or a bare name that the PATH finds.
    std::optional<Followed> followProgram() const;
    // Removes the entry; no entry is no failure.
    std::optional<Failure> unregisterEntry() const;

    // The Exec value: the program as one quoted argument; a path holding "%" is handed to
    // /bin/sh as "$0" (GLib would look for it under its escaped name and give up).
    QString execLine() const;
    // The text registerEntry() writes.
    QString contents() const;

    // One argument as an Exec line holds it: quoted when it contains a reserved character,
    // "%" doubled, and the string escapes of a desktop file value applied on top.
    static QString execArgument(const QString &argument);
    // The arguments of an Exec value as read from the file (string escapes still in place);
    // field codes such as "%F" are left out.
    static QStringList execArguments(const QString &value);

private:
    QString m_program;
    QString m_path;
};
