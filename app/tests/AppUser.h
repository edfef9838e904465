#pragma once

// One private user for the built program: a home and every XDG folder in a temporary folder,
// no display (offscreen), and settings that point at the test's local service with uploading on
// and every network check at 127.0.0.1.

#include "LoopbackNetwork.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>

struct AppUser {
    QTemporaryDir root;
    QProcessEnvironment env;

    QString home() const { return root.filePath(QStringLiteral("home")); }
    QString uploadFolder() const { return home() + QStringLiteral("/Public/VellHttpUploader/forUpload"); }
    QString doneFolder() const { return home() + QStringLiteral("/Public/VellHttpUploader/doneUpload"); }
    QString logFile() const { return root.filePath(QStringLiteral("state/Vell/VellHttpUploader.log")); }
    QString settingsFile() const { return root.filePath(QStringLiteral("config/VellHttpUploader/settings.json")); }

    bool setUp(const TestHttpServer &server, const QJsonObject &settings)
    {
        if (!root.isValid())
            return false;
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        for (const char *name : {"config", "data", "cache", "state", "runtime"}) {
            const QString folder = root.filePath(QString::fromLatin1(name));
            if (!QDir().mkpath(folder))
                return false;
            env.insert(QStringLiteral("XDG_%1_%2")
                           .arg(QString::fromLatin1(name).toUpper(),
                                QLatin1StringView(qstrcmp(name, "runtime") ? "HOME" : "DIR")),
                       folder);
        }
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // No alert may wait for a click: without a display the single-instance guard shows none.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return writeSettings(server, settings);
    }

    // The machine's desktop is left out: the program's tray and window depend on the desktop only
    // through the test's own services.
    void leaveOutTheDesktop()
    {
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    }

    // The program draws on the test's own X server, with nothing of the machine's desktop.
    void onTestDisplay(const QString &display)
    {
        leaveOutTheDesktop();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

    // Replaces the settings: the service, the run switch and the network monitor's probes kept on
    // this machine, then `settings`.
    bool writeSettings(const TestHttpServer &server, const QJsonObject &settings) const
    {
        QJsonObject all = LoopbackNetwork::settingsJson();
        all.insert(QStringLiteral("prefUploadSet_qn7_BaseURL"), server.url().toString());
        all.insert(QStringLiteral("prefUploadSet_qn7_IsRunning"), true);
        for (auto it = settings.begin(); it != settings.end(); ++it)
            all.insert(it.key(), it.value());
        QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
        QFile file(settingsFile());
        const QByteArray bytes = QJsonDocument(all).toJson();
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Starts `program` (the built program unless named) as this user in its root folder, with
    // `environment`; a test that crashes or is killed takes the program with it.
    void launch(QProcess &app, const QProcessEnvironment &environment,
                const QString &program = QStringLiteral(VELL_APP_BINARY), const QStringList &arguments = {}) const
    {
        app.setProcessEnvironment(environment);
        app.setWorkingDirectory(root.path());
        app.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        app.start(program, arguments);
    }

    void start(QProcess &app) const
    {
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(VELL_APP_BINARY));
    }
};
