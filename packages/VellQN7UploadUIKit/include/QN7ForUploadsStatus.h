#pragma once

#include "QN7UploadHealth.h"
#include "QN7UploadItem.h"

#include <QLocale>
#include <QWidget>

#include <functional>
#include <optional>

class QN7UploadStation;

// The one-line health report under the list of waiting files: the station's verdict as a
// caption with a tint, a symbol and a tooltip, and "Retry" while the service rejects the
// account; an upload folder that cannot be listed comes before the verdict. Its numbers are the
// station's published counts, read when the station publishes them.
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

    // The line for a verdict and the counts published with it; numbers grouped in the locale.
    // While the upload folder cannot be listed (`folderProblem`, the queue's reason, or the
    // counts' own flag) the line says so before any verdict: what it counts is then unknown.
    static Status status(const QN7UploadHealth &health, const QN7UploadCounts &counts,
                         const std::optional<QString> &folderProblem = std::nullopt, const QLocale &locale = QLocale());
    static QColor color(Tint tint, const QPalette &palette);
    // A row for a status: symbol, caption on one line cut at its end, and "Retry" calling retry.
    static QWidget *statusRow(const Status &status, const std::function<void()> &retry, QWidget *parent = nullptr);

    explicit QN7ForUploadsStatus(QN7UploadStation *station, QWidget *parent = nullptr);

    const Status &shown() const { return m_shown; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    QN7UploadStation *m_station;
    Status m_shown;
    QWidget *m_row = nullptr;
};
