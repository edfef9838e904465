/*
 * Gives the program's path, APPIMAGE first: inside an AppImage, applicationFilePath points into
 * its temporary mount.
 */
#include "RunningProgram.h"

#include <QCoreApplication>

namespace RunningProgram {

QString path()
{
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    if (!appImage.isEmpty())
        return appImage;
    return QCoreApplication::applicationFilePath();
}

} // namespace RunningProgram
