#pragma once

#include "UploaderModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QN7UploadStation;

// The small panel that tells, near the tray icon, that the uploader started with its window
// hidden: a header, whether uploading runs (and for which account and location), and how many
// files wait and were done today. An arrow points at the tray item; it sits on top when the
// panel hangs below the item and at the bottom when the panel stands above it. The lines follow
// the station while the panel shows. It never takes focus or clicks.
class LaunchBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 330;
    static constexpr int panelHeight = 87;
    static constexpr int arrowWidth = 18;
    static constexpr int arrowHeight = 8;

    LaunchBubble(qreal arrowX, bool arrowUp, QN7UploadStation *station, std::function<FolderCounts()> counts,
                 QWidget *parent = nullptr);

    qreal arrowX() const { return m_arrowX; }
    bool arrowUp() const { return m_arrowUp; }
    // The three lines as they read now: header, run line, counts line.
    QStringList lines() const;
    // The run line is the positive kind (a green checkmark) while uploading runs.
    bool runLinePositive() const;

public Q_SLOTS:
    // The waiting count moved: repaint with the new count.
    void refresh() { update(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintStatusRow(QPainter &p, const QRectF &row, bool positive, const QString &text) const;

    qreal m_arrowX;
    bool m_arrowUp;
    QPointer<QN7UploadStation> m_station;
    std::function<FolderCounts()> m_counts;
};
