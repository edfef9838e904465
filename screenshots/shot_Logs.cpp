// The log console over a memory sink with mixed levels, and the log viewer in tail mode, empty,
// and forced dark inside a light window. Fixture files only; nothing reads the real logs.
#include "Appearance.h"
#include "Log.h"
#include "LogConsoleView.h"
#include "LogViewerView.h"
#include "MemoryLogSink.h"
#include "RotatingFileLogSink.h"
#include "Shot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QVBoxLayout>

namespace {

// Plain pointers to string literals, which live for the whole run. sampleEntry() decodes them as
// UTF-8, which the arrows and the × in the messages need.
struct Sample {
    LogLevel level;
    const char *category;
    const char *message;
};

const Sample samples[] = {
    {LogLevel::Info, "app", "VellHttpUploader 0.1.0 started"},
    {LogLevel::Debug, "station", "settings read: 3 s scan interval, 4 uploads at a time"},
    {LogLevel::Info, "upload", "QN7 OK IMG_0412.jpg → done/IMG_0412.jpg"},
    {LogLevel::Info, "upload", "QN7 OK IMG_0413.jpg → done/IMG_0413.jpg"},
    {LogLevel::Debug, "net", "path satisfied: wlan0 (Wi-Fi), not metered"},
    {LogLevel::Error, "upload", "QN7 FAIL IMG_0414.jpg: HTTP 503 Service Unavailable"},
    {LogLevel::Info, "account", "account check: accepted, event \"Summer Gala\""},
    {LogLevel::Debug, "queue", "pass: 12 listed, 2 waiting, 0 sending"},
    {LogLevel::Error, "net", "internet check failed: captive portal at 192.168.4.1"},
    {LogLevel::Info, "upload", "QN7 OK MVI_0415.mp4 + MVI_0415.jpg → done/MVI_0415.mp4"},
    {LogLevel::Info, "log", "log level set to Verbose (all)"},
    {LogLevel::Debug, "thumbs", "thumbnail made for MVI_0416.mp4 (320×180)"},
};

// Entries are 1.733 s apart from a fixed start, so the times are the same at every run. Entry 1 is
// at 09:41:01.733 and entry 6199, the last one written to the file, at 12:40:02.867, still on the
// same day.
LogEntry sampleEntry(const Sample &s, int i)
{
    const QDateTime t = QDateTime(QDate(2026, 12, 16), QTime(9, 41, 0)).addMSecs(qint64(i) * 1733);
    return LogEntry{t, s.level, QString::fromUtf8(s.category), QString::fromUtf8(s.message), QString(), 0};
}

void saveSized(QWidget *w, const QSize &size, const QString &name, bool waitForLines = false)
{
    w->resize(size);
    w->show();
    Shot::settle(400);
    // Pass true only for a widget that contains a child named loadingIndicator, since the result
    // of the search is used directly. The wait ends when the indicator is hidden, or after 100 ×
    // 50 ms = 5 s, and the shot is then taken either way.
    if (waitForLines) {
        for (int i = 0; i < 100 && w->findChild<QWidget *>(QStringLiteral("loadingIndicator"))->isVisible(); ++i)
            Shot::settle(50);
        Shot::settle(300);
    }
    Shot::saveImage(w->grab().toImage(), name);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VellHttpUploader"));
    Shot::init(argc, argv);
    // A fixed folder, so the path in the console's count line is the same at every run.
    QDir dir(QDir::temp().filePath(QStringLiteral("vell-shot-logs")));
    // Clears what an earlier run may have left behind, so that old log files do not end up in the
    // shots.
    dir.removeRecursively();
    dir.mkpath(QStringLiteral("."));

    // The viewer's share and delete act on the file sink's files: give it one.
    const QString logs = dir.filePath(QStringLiteral("Logs"));
    auto sink = std::make_shared<RotatingFileLogSink>(logs, QStringLiteral("VellHttpUploader"), 5'000'000, 5);
    // The path is asked of the sink rather than put together here, so the lines written below land
    // in the file the sink counts as its first. The console is given the same path.
    const QString current = sink->fileURL(0);
    {
        QFile f(current);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < 6200; ++i)
            f.write(sampleEntry(samples[i % std::size(samples)], i).formattedLine().toUtf8() + '\n');
    }
    Log::shared().setSinks({sink});
    const QString empty = dir.filePath(QStringLiteral("empty.log"));
    // Opening for writing creates the file. The temporary object closes it again at the end of the
    // statement, leaving it at zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);

    Shot::lightAndDark([&](const QString &suffix) {
        // Made anew for each appearance; a shared one would hold every sample twice in the second
        // pass.
        MemoryLogSink memory(500);
        for (int i = 0; i < int(std::size(samples)); ++i)
            memory.append(sampleEntry(samples[i], i));
        Log::shared().setMinimumLevel(LogLevel::Debug);
        LogConsoleView console(&memory, current);
        saveSized(&console, QSize(860, 340), QStringLiteral("logs-console") + suffix);

        LogViewerView tail;
        saveSized(&tail, QSize(760, 480), QStringLiteral("logs-viewer-tail") + suffix, true);

        LogViewerView none(empty);
        saveSized(&none, QSize(760, 380), QStringLiteral("logs-viewer-empty") + suffix, true);
    });

    // Forced dark inside a light window.
    Appearance::apply(Appearance::Mode::Light);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *viewer = new LogViewerView(QString(), &window);
    LogViewerStyle style;
    style.colorScheme = LogViewerStyle::ColorScheme::Dark;
    style.errorColor = QColor(0xff, 0x6b, 0x6b);
    style.infoColor = QColor(0x6c, 0xb6, 0xff);
    viewer->setLogViewerStyle(style);
    layout->addWidget(viewer);
    saveSized(&window, QSize(808, 528), QStringLiteral("logs-viewer-forced-dark"), true);

    // The log lets go of the sink first and then this function does, so that neither still holds
    // it when its folder is removed.
    Log::shared().setSinks({});
    sink.reset();
    dir.removeRecursively();
    return 0;
}
