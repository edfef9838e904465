#include "LaunchCommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

LaunchCommandLine LaunchCommandLine::parse(const QStringList &arguments, const QString &workingFolder)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sends the photos and movies that arrive in the upload folder to the photo service."));
    // Not addHelpOption(): it also offers --help-all, whose extra part (Qt's own options) only
    // Qt's own process() can print, and that exits the program itself. The program offers the
    // one help it can show, and its manual page says the same.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Photos, movies or folders to add to the upload folder."),
                                 QStringLiteral("[files...]"));
    // "-abc" is one unknown option, never three short ones that happen to exist.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    LaunchCommandLine line;
    const QString program = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("VellHttpUploader")
                                                                          : QCoreApplication::applicationName();
    if (!parser.parse(arguments)) {
        line.outcome = Outcome::refuse;
        line.text = program + QStringLiteral(": ") + parser.errorText() + QLatin1Char('\n') + QStringLiteral("Try '") +
                    program + QStringLiteral(" --help' for more information.\n");
        return line;
    }
    if (parser.isSet(help)) {
        line.outcome = Outcome::answer;
        line.text = parser.helpText();
        // Qt's usage line names the program by the path it was started with; a person types its name.
        const QString usage = QStringLiteral("Usage: ");
        const qsizetype options = line.text.indexOf(QStringLiteral(" [options]"));
        if (line.text.startsWith(usage) && options > 0 && options < line.text.indexOf(QLatin1Char('\n')))
            line.text.replace(usage.size(), options - usage.size(), program);
        return line;
    }
    if (parser.isSet(version)) {
        line.outcome = Outcome::answer;
        line.text = program + QLatin1Char(' ') + QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return line;
    }
    const QDir base(workingFolder);
    // An empty argument stays empty: made absolute it would name the working folder.
    for (const QString &file : parser.positionalArguments())
        line.files << (file.isEmpty() ? file : QDir::cleanPath(base.absoluteFilePath(file)));
    return line;
}
