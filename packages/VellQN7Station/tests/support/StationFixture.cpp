#include "StationFixture.h"

#include <QDir>

QString StationFixture::key(const QString &suffix)
{
    return QStringLiteral("prefUploadSet_qn7_") + suffix;
}

QN7UploadPrefs StationFixture::prefs()
{
    return QN7UploadPrefs::forSet("qn7", &store);
}

void StationFixture::useLocalService()
{
    store.setValue(key("ForUploadFolder"), up);
    store.setValue(key("DoneFolder"), done);
    store.setValue(key("BaseURL"), server.url().toString());
    QDir().mkpath(up);
}

QN7UploadStation::LogFunction StationFixture::logger()
{
    return [this](QN7UploadLogLevel level, const QString &line) { lines << toString(level) + " " + line; };
}

QN7UploadStation &StationFixture::make(bool checksAccount)
{
    station.reset();
    station = std::make_unique<QN7UploadStation>(prefs(), "qn7", checksAccount, logger());
    return *station;
}

bool StationFixture::logged(const QString &line) const
{
    return lines.contains(line);
}

int StationFixture::count(const QString &prefix) const
{
    return int(linesStarting(prefix).size());
}

QStringList StationFixture::linesStarting(const QString &prefix) const
{
    QStringList out;
    for (const QString &l : lines)
        if (l.startsWith(prefix))
            out << l;
    return out;
}
