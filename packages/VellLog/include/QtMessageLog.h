#pragma once

#include <QtGlobal>

// Hands Qt's own messages (qDebug, qInfo, qWarning, qCritical, and qFatal before it aborts) to
// the log facade under the category "qt", so that a log file a user sends in shows what Qt
// said. The facade's console sink keeps them on the console. A message raised while one is
// being logged (a sink that makes Qt warn) goes to the handler that was there before, never
// round again.
class QtMessageLog {
public:
    static constexpr char category[] = "qt";

    // Installs the handler once; later calls do nothing.
    static void install();
    // Puts back the handler that was there before install().
    static void uninstall();
    static bool isInstalled();

private:
    friend struct QtMessageLogTesting;

    // The handler install() hands to Qt.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
};
