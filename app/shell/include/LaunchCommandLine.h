#pragma once

#include <QString>
#include <QStringList>

// The program's command line, read once before anything else is decided: --help and --version
// answer and end the launch, an unknown option is refused, and every other argument is a file,
// made absolute, for this launch or for the copy that already runs.
class LaunchCommandLine {
public:
    enum class Outcome {
        run,    // go on: `files` are the launch's files
        answer, // print `text` on standard output and exit with status 0
        refuse, // print `text` on standard error and exit with status 2
    };

    static constexpr int refusedExitCode = 2;

    Outcome outcome = Outcome::run;
    QString text;
    QStringList files;

    // `arguments` as QCoreApplication::arguments() gives them, the program first (Qt's own
    // options already taken out); relative files are resolved against `workingFolder`, and an
    // empty one stays empty.
    static LaunchCommandLine parse(const QStringList &arguments, const QString &workingFolder);
};
