#pragma once

#include "QN7UploadHealth.h"
#include "QN7UploadItem.h"

#include <QLocale>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QN7UploadStation;

// The one-line health report under the list of waiting files: the station's verdict as a
// caption with a tint, a symbol and a tooltip, and "Retry" while the service rejects the
// account; an upload folder that cannot be listed comes before the verdict. The waiting count is taken again when the
// rows change, at most once per turn of the event loop.
class QN7ForUploadsStatus : public QWidget {
    Q_OBJECT
public:
    enum class Tint { secondary, orange, red, yellow };

    struct Status {
        QString text;
        Tint tint = Tint::secondary;
        std::optional<QString> icon;
        std::optional<QString> help; // absent: the caption is its own tooltip
        bool retry = false;
        bool operator==(const Status &) const = default;
    };

    // The line for a verdict; `waiting` is waitingCount() of the rows. Numbers grouped in the locale.
    static Status status(const QN7UploadHealth &health, int waiting, const QLocale &locale = QLocale());
    // The same, except that while the upload folder cannot be listed (`folderProblem`, the
    // queue's reason) the line says so before any verdict: what it counts is then unknown.
    static Status status(const QN7UploadHealth &health, int waiting, const std::optional<QString> &folderProblem,
                         const QLocale &locale = QLocale());
    // Rows neither movie thumbnails nor done.
    static int waitingCount(const QList<QN7UploadItem> &rows);
    static QColor color(Tint tint, const QPalette &palette);
    // A row for a status: symbol, caption on one line cut at its end, and "Retry" calling retry.
    static QWidget *statusRow(const Status &status, const std::function<void()> &retry, QWidget *parent = nullptr);

    explicit QN7ForUploadsStatus(QN7UploadStation *station, QWidget *parent = nullptr);

    const Status &shown() const { return m_shown; }
    int waiting() const { return m_waiting; }
    // How many times the rows were counted (to check that bursts are counted once).
    int recountCount() const { return m_recounts; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void scheduleRecount();
    void recount();
    void refresh();

    QN7UploadStation *m_station;
    Status m_shown;
    int m_waiting = 0;
    int m_recounts = 0;
    // The rows change hundreds of times a second while photos go through: counted once a frame.
    QTimer m_recountSoon;
    QWidget *m_row = nullptr;
};
