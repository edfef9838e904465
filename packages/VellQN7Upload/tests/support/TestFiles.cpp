/*
 * Reads and writes whole files for tests, and picks out the records in a folder by looking at
 * their bytes rather than their names.
 */
#include "TestFiles.h"

#include "QN7MoveRecordSpares.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

void TestFiles::write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed check leaves this function only, so the caller's next statements still run.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray TestFiles::read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList TestFiles::moveRecordsIn(const QString &folder)
{
    QStringList records;
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names)
        if (!QN7MoveRecordSpares::isSpare(read(folder + QLatin1Char('/') + name)))
            records << name;
    return records;
}
