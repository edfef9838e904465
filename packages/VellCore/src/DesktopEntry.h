#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// An installed application's desktop entry, as far as starting it needs: the "[Desktop Entry]"
// group of "<id>.desktop" in $XDG_DATA_HOME/applications, then in each $XDG_DATA_DIRS folder's
// "applications" (the first file found wins). Entries are outside text: read within a size limit,
// and never handed to a shell.
struct DesktopEntry {
    QString path;
    QString exec;
    QString name;
    QString icon;
    QString workingDirectory; // "Path"

    // None when the id is no plain name ("/" in it, or a leading "."), no file is found, or the
    // first one found is hidden, has no Exec or is not of Type Application.
    static std::optional<DesktopEntry> find(const QString &id);
    static std::optional<DesktopEntry> read(const QString &path);

    // Exec split into program and arguments by the Desktop Entry rules (double quotes with
    // backslash escapes, %% a percent sign, field codes expanded); the arguments stand where %F,
    // %U, %f or %u stands, else after the command. None when Exec does not parse.
    std::optional<QStringList> commandLine(const QStringList &arguments) const;
    // The program of the command line as a path that exists and may be run; none otherwise.
    std::optional<QString> program() const;
};
