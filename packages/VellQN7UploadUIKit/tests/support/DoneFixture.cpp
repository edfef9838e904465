/*
 * Builds a throwaway folder tree with its settings, index and station for tests, and takes it down
 * again. A test records owners, calls scanned() and then compares the model or filesIn() with what
 * it expects.
 */
#include "DoneFixture.h"

#include "TestFiles.h"

#include <QTest>
#include <QUuid>

DoneFixture::DoneFixture(const QStringList &doneFiles)
{
    // The random name keeps fixtures that share one HOME apart.
    root = QDir::home().filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    up = root + "/forUpload";
    done = root + "/doneUpload";
    QDir().mkpath(up);
    QDir().mkpath(done);
    for (const QString &name : doneFiles)
        TestFiles::write(done + "/" + name, QByteArray(1000, 'x'));
    store = std::make_unique<SettingsStore>(root + "/settings.json");
    store->setValue(key("ForUploadFolder"), up);
    store->setValue(key("DoneFolder"), done);
    store->setValue(key("BaseURL"), QStringLiteral("http://127.0.0.1:9"));
    store->setValue(key("Account"), QStringLiteral("alice"));
    store->setValue(key("LocationID"), QStringLiteral("L1"));
    // The lambda writes into this fixture's lines, so index and station must not outlive it.
    const auto log = [this](QN7UploadLogLevel level, const QString &line) { lines << toString(level) + " " + line; };
    index = std::make_shared<QN7DoneIndex>(QUrl::fromLocalFile(root + "/DoneIndex-qn7.json"), log);
    station = std::make_unique<QN7UploadStation>(QN7UploadPrefs::forSet("qn7", store.get()), "qn7", index, false, log);
}

DoneFixture::~DoneFixture()
{
    // The members' own order would destroy lines before station and index, whose log callback
    // appends to it.
    station.reset();
    index.reset();
    QDir(root).removeRecursively();
}

void DoneFixture::record(const QString &fileName, const QString &account, const QString &location)
{
    index->setRecord(QN7DoneRecord{"qn7", account, location, QDateTime::currentDateTimeUtc()}, fileName);
}

bool DoneFixture::scanned(int entries)
{
    station->refreshDone(true);
    // An unread folder has no entries either, so isLoaded() is what makes scanned(0) wait.
    return QTest::qWaitFor([&] { return station->done()->isLoaded() && station->done()->entries().size() == entries; },
                           20000);
}

QStringList DoneFixture::filesIn(const QString &folder) const
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}
