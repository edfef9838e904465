#include "QN7UploadConfig.h"

#include <QtTest>

namespace {

QN7UploadConfig sample()
{
    QN7UploadConfig c;
    c.baseURL = QUrl("http://127.0.0.1:8080");
    c.account = "acct";
    c.locationID = "LOC";
    c.keypw = "0a1b2c3d";
    c.forUploadFolder = QUrl::fromLocalFile("/data/for Upload");
    c.doneFolder = QUrl::fromLocalFile("/data/done");
    return c;
}

} // namespace

class tst_QN7UploadConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void equalityCoversEveryField()
    {
        const QN7UploadConfig base = sample();
        QCOMPARE(base, sample());
        QList<std::function<void(QN7UploadConfig &)>> changes = {
            [](auto &c) { c.baseURL = QUrl("http://127.0.0.1:8081"); },
            [](auto &c) { c.account += "x"; },
            [](auto &c) { c.locationID += "x"; },
            [](auto &c) { c.keypw += "x"; },
            [](auto &c) { c.photoPath += "x"; },
            [](auto &c) { c.moviePath += "x"; },
            [](auto &c) { c.photoPartName += "x"; },
            [](auto &c) { c.moviePartName += "x"; },
            [](auto &c) { c.movieExtensions.removeLast(); },
            [](auto &c) { c.maxConcurrentPhotos += 1; },
            [](auto &c) { c.maxConcurrentMovies += 1; },
            [](auto &c) { c.forUploadFolder = QUrl::fromLocalFile("/other"); },
            [](auto &c) { c.doneFolder = QUrl::fromLocalFile("/other"); },
            [](auto &c) { c.retryDelaySeconds += 1; },
            [](auto &c) { c.stableSeconds += 1; },
            [](auto &c) { c.scanIntervalSeconds += 1; },
            [](auto &c) { c.minRescanSeconds += 0.1; },
            [](auto &c) { c.importCollision = QN7ImportCollision::skip; },
            [](auto &c) { c.doneCollision = QN7DoneCollision::replace; },
        };
        QCOMPARE(changes.size(), QN7UploadConfig::codingKeys().size());
        for (int i = 0; i < changes.size(); ++i) {
            QN7UploadConfig changed = base;
            changes[i](changed);
            QVERIFY2(!(changed == base), qPrintable(QN7UploadConfig::codingKeys()[i]));
        }
    }

    void endpoint_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isMovie");
        QTest::addColumn<QString>("expected");
        QTest::newRow("photo") << "http://h"
                               << "upload" << false << "http://h/upload";
        QTest::newRow("movie") << "http://h"
                               << "upload/video" << true << "http://h/upload/video";
        QTest::newRow("slashes") << "http://h"
                                 << "/upload//video/" << true << "http://h/upload/video";
        QTest::newRow("base slash") << "http://h/"
                                    << "upload" << false << "http://h/upload";
        QTest::newRow("base path") << "http://h:81/api"
                                   << "upload/video" << true << "http://h:81/api/upload/video";
        QTest::newRow("base path slash") << "http://h/api/"
                                         << "upload" << false << "http://h/api/upload";
        QTest::newRow("empty") << "http://h/api"
                               << "" << false << "http://h/api";
        QTest::newRow("only slash") << "http://h/api"
                                    << "/" << false << "http://h/api";
        QTest::newRow("encoded") << "http://h"
                                 << "up load?x" << false << "http://h/up%20load%3Fx";
    }
    void endpoint()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(bool, isMovie);
        QFETCH(QString, expected);
        QN7UploadConfig c = sample();
        c.baseURL = QUrl(base);
        (isMovie ? c.moviePath : c.photoPath) = path;
        QCOMPARE(QString::fromUtf8(c.endpoint(isMovie).toEncoded()), expected);
    }

    void policies()
    {
        QCOMPARE(importCollisionFromRawValue("Skip"), std::nullopt);
        QCOMPARE(importCollisionFromRawValue("duplicate"), QN7ImportCollision::duplicate);
        QCOMPARE(doneCollisionFromRawValue("keepboth"), std::nullopt);
        QCOMPARE(doneCollisionFromRawValue("keepBoth"), QN7DoneCollision::keepBoth);
        for (auto p : allImportCollisions())
            QCOMPARE(importCollisionFromRawValue(rawValue(p)), p);
        for (auto p : allDoneCollisions())
            QCOMPARE(doneCollisionFromRawValue(rawValue(p)), p);
        QCOMPARE(allImportCollisions().size(), 3);
        QCOMPARE(allDoneCollisions().size(), 2);
    }

    void codingRoundTripAndOrder()
    {
        const QN7UploadConfig c = sample();
        const QByteArray json = c.encode();
        qsizetype at = -1;
        for (const QString &key : QN7UploadConfig::codingKeys()) {
            const qsizetype next = json.indexOf('"' + key.toUtf8() + "\":");
            QVERIFY2(next > at, qPrintable(key));
            at = next;
        }
        QString error;
        const auto decoded = QN7UploadConfig::decode(json, &error);
        QVERIFY2(decoded, qPrintable(error));
        QCOMPARE(*decoded, c);
        // an empty URL survives too
        QN7UploadConfig blank;
        QCOMPARE(QN7UploadConfig::decode(blank.encode()), blank);
    }

    void decodingFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("replacement"); // undefined: remove the key
        QTest::newRow("missing minRescanSeconds") << "minRescanSeconds" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("missing keypw") << "keypw" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("policy case") << "importCollision" << QJsonValue("Skip");
        QTest::newRow("done policy") << "doneCollision" << QJsonValue("keepboth");
        QTest::newRow("fractional limit") << "maxConcurrentPhotos" << QJsonValue(2.5);
        QTest::newRow("limit as text") << "maxConcurrentMovies" << QJsonValue("2");
        QTest::newRow("extension not text") << "movieExtensions" << QJsonValue(QJsonArray{1});
        QTest::newRow("account number") << "account" << QJsonValue(3);
    }
    void decodingFailures()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, replacement);
        QJsonObject object = QJsonDocument::fromJson(sample().encode()).object();
        if (replacement.isUndefined())
            object.remove(key);
        else
            object.insert(key, replacement);
        QString error;
        QCOMPARE(QN7UploadConfig::decode(QJsonDocument(object).toJson(), &error), std::nullopt);
        QVERIFY2(error.contains(key), qPrintable(error));
    }

    void codingKeys()
    {
        QCOMPARE(QN7UploadConfig::codingKey("minRescanSeconds"), 16);
        QCOMPARE(QN7UploadConfig::codingKey("MinRescanSeconds"), std::nullopt);
        QCOMPARE(QN7UploadConfig::codingKey(3), std::nullopt);
    }

    void keyValueStaysOutOfLogDescription()
    {
        const QN7UploadConfig c = sample();
        QVERIFY(!c.logDescription().contains(c.keypw));
        QVERIFY(c.logDescription().contains("acct"));
    }

    void defaultBaseURL()
    {
        const QUrl &url = QN7UploadConfig::defaultBaseURL();
        QCOMPARE(url.scheme(), QStringLiteral("http"));
        QVERIFY(url.path().isEmpty());
        QVERIFY(!url.host().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_QN7UploadConfig)
#include "tst_QN7UploadConfig.moc"
