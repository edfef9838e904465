#pragma once

#include "QN7UploadConfig.h"
#include "QN7UploadQueue.h"
#include "TestHttpServer.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A queue test's ground: a temporary forUpload and doneUpload, the scriptable HTTP server on
// 127.0.0.1 and the queue's log lines. Tests derive from it and add what they need.
struct QueueFixture {
    QTemporaryDir dir;
    QString up = dir.filePath("forUpload");
    QString done = dir.filePath("doneUpload");
    TestHttpServer server;
    QStringList lines;
    std::unique_ptr<QN7UploadQueue> queue;

    QueueFixture();
    // Uploads to the server, no stability wait, short scan and retry intervals.
    QN7UploadConfig config() const;
    // A new queue on c that logs into lines.
    QN7UploadQueue &make(const QN7UploadConfig &c);

    // How many lines start with prefix.
    int count(const QString &prefix) const;
    bool logged(const QString &line) const;
};
