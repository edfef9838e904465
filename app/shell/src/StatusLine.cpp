#include "StatusLine.h"

#include "FrameClock.h"
#include "PaletteInk.h"
#include "SystemColors.h"
#include "TextStyle.h"

#include "ByteCount.h"
#include "QN7UploadQueue.h"
#include "QN7UploadStation.h"
#include "UploaderModel.h"

#include <QTimer>

namespace {
const QString kDot = QStringLiteral(" · ");
}

StatusLine::Text StatusLine::compose(const Inputs &in, const QLocale &locale)
{
    using Kind = QN7UploadHealth::Kind;
    QStringList parts;
    Tone tone = Tone::secondary;
    // Files being sent are named apart only where the line says "Sending"; elsewhere they are
    // among the waiting, as the footer and the tray count them.
    bool sendingNamed = false;
    if (in.folderUnreadable) {
        // What the last good listing counted may be long gone: no "Idle", no counts of files.
        parts << QStringLiteral("Can't read forUpload — waiting unknown");
        tone = Tone::orange;
    } else if (in.wantsRunning) {
        if (in.health == Kind::noServer) {
            parts << QStringLiteral("No server set — enter the server address in Settings");
            tone = Tone::orange;
        } else if (in.sending >= 1) {
            parts << QStringLiteral("Sending ") + locale.toString(in.sending);
            if (in.bytesPerSecond > 0)
                parts << ByteCount::text(qint64(in.bytesPerSecond), locale) + QStringLiteral("/s");
            tone = Tone::green;
            sendingNamed = true;
        } else if (in.waiting == 0 && in.failed == 0) {
            parts << QStringLiteral("Idle — watching forUpload");
        } else if (in.health == Kind::accountInvalid) {
            // Held or failing for good: "Starting…" would stay on screen forever.
            parts << QStringLiteral("Held — account / location not recognised");
        } else if (in.health == Kind::failing || in.health == Kind::unreachable) {
            parts << QStringLiteral("Can't reach server — retrying");
        } else {
            parts << QStringLiteral("Starting…");
        }
    } else {
        parts << QStringLiteral("Paused — files wait in forUpload");
        tone = Tone::orange;
    }
    if (!in.folderUnreadable) {
        parts << locale.toString(in.waiting + (sendingNamed ? 0 : in.sending)) + QStringLiteral(" waiting");
        // Failed files apart, as the upload light and the station count them.
        if (in.failed > 0)
            parts << locale.toString(in.failed) + QStringLiteral(" failed");
    }
    if (in.doneLoaded)
        parts << locale.toString(in.todayCount) + QStringLiteral(" done today");
    return {parts.join(kDot), tone};
}

StatusLine::StatusLine(QN7UploadStation *station, QWidget *parent) : QLabel(parent), m_station(station)
{
    setTextFormat(Qt::PlainText);
    setFont(textStyleFont(TextStyle::caption));
    connect(&m_soon, &QTimer::timeout, this, &StatusLine::recompute);
    // The counts are the station's one publication (at most once a frame): the line takes it
    // as it goes out, so it never shows a count the footer, the tab and the light do not. "Done
    // today" is part of it: a file just sent is never counted both as waiting and as done.
    connect(station, &QN7UploadStation::countsChanged, this, &StatusLine::recompute);
    connect(station, &QN7UploadStation::healthChanged, this, &StatusLine::recompute);
    connect(station, &QN7UploadStation::wantsRunningChanged, this, &StatusLine::recompute);
    connect(station->queue(), &QN7UploadQueue::bytesPerSecondChanged, this, &StatusLine::schedule);
    // The tone's colour, made readable on the window of the look in force, now and after a switch.
    PaletteInk::follow(this, [this](const QPalette &p) {
        const QColor tint = m_tone == Tone::green    ? SystemColors::green(p)
                            : m_tone == Tone::orange ? SystemColors::orange(p)
                                                     : SystemColors::secondary(p);
        return SystemColors::legible(tint, p.color(QPalette::Window));
    });
    recompute();
}

void StatusLine::schedule()
{
    // The speed changes often: the line is set at most once a frame for it (a new text lays
    // out the page's footer again and repaints it).
    FrameClock::startAtNextFrame(&m_soon);
}

void StatusLine::recompute()
{
    if (!m_station)
        return;
    m_soon.stop();
    const QN7UploadCounts &counts = m_station->counts();
    Inputs in;
    in.wantsRunning = m_station->wantsRunning();
    in.sending = counts.sending;
    in.waiting = counts.waitingWith(false);
    in.failed = counts.failed;
    in.folderUnreadable = counts.folderUnreadable;
    in.bytesPerSecond = m_station->queue()->bytesPerSecond();
    in.doneLoaded = counts.doneLoaded;
    in.todayCount = counts.doneToday;
    in.health = m_station->health().kind();
    const Text t = compose(in);
    const bool toneChanged = t.tone != m_tone;
    m_tone = t.tone;
    setText(t.text);
    if (toneChanged)
        PaletteInk::refresh(this);
}
