#pragma once

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include "QN7UploadHealth.h"

class QN7UploadStation;

// The upload page's one-line status: what is being sent and how fast, what waits, and how many
// files went today, coloured by whether uploading runs.
class StatusLine : public QLabel {
    Q_OBJECT
public:
    enum class Tone { secondary, green, orange };

    struct Inputs {
        bool wantsRunning = false;
        int sending = 0;
        int waiting = 0;               // not being sent, not done, and not failed
        int failed = 0;                // failed, waiting for their retry
        bool folderUnreadable = false; // the counts are unknown
        double bytesPerSecond = 0;
        bool doneLoaded = false;
        int todayCount = 0;
        QN7UploadHealth::Kind health = QN7UploadHealth::Kind::idle;
        bool operator==(const Inputs &) const = default;
    };
    struct Text {
        QString text;
        Tone tone = Tone::secondary;
        bool operator==(const Text &) const = default;
    };

    // The line for a snapshot; numbers in the given locale.
    static Text compose(const Inputs &inputs, const QLocale &locale = QLocale());

    explicit StatusLine(QN7UploadStation *station, QWidget *parent = nullptr);

    Tone tone() const { return m_tone; }

private:
    void schedule();
    void recompute();

    QPointer<QN7UploadStation> m_station;
    Tone m_tone = Tone::secondary;
    QTimer m_soon;
};
