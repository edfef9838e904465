#pragma once

#include "QN7HalfPairFlag.h"
#include "QN7ProgressStyle.h"
#include "QN7QueueRow.h"
#include "QN7RowTextCache.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QN7Thumbnail;
class QN7RowSizes;
class QN7UploadQueue;

// One line of the forUpload list, as the list view's delegate: the thumbnail (with the upload's
// progress over it) or a narrow kind symbol, the name, the code and size, and the status text
// coloured by state, with a thin progress line while sending and a countdown to the next try
// when failed. The texts are plain functions so that they can be checked on their own.
class QN7UploadItemRow : public QStyledItemDelegate {
    Q_OBJECT

public:
    QN7UploadItemRow(QN7UploadQueue *queue, QN7Thumbnail *thumbnails, QN7RowSizes *sizes, QObject *parent = nullptr);

    void setShowsThumbnail(bool on) { m_showsThumbnail = on; }
    void setProgressStyle(QN7ProgressStyle style) { m_style = style; }
    // Why failed rows are not tried again now (uploads paused or held), as the end of their line
    // instead of a countdown to a try that will not come; none while the queue runs.
    void setRetryHold(const std::optional<QString> &why) { m_retryHold = why; }
    const std::optional<QString> &retryHold() const { return m_retryHold; }
    // Called for every row painted with the path whose progress it showed.
    void setOnProgressPainted(std::function<void(const QString &path)> f) { m_onProgressPainted = std::move(f); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int rowHeight = 38; // a 32-point thumbnail and the 6 points between rows
    static constexpr int headerHeight = 22;

    // ---- texts ----
    static QString statusText(const QN7UploadItem &item, std::optional<QN7HalfPairFlag> flag,
                              const std::optional<QN7Progress> &progress, const QLocale &locale = QLocale());
    // round(100 × min(sent / total, 1)), halves away from zero; 0 without a size.
    static qint64 percent(const QN7Progress &progress);
    // "retrying: M — next try in 13s" or "retrying: M — retrying now".
    static QString retryCountdown(const QString &message, const QDateTime &nextAttempt, const QDateTime &now);
    // The status line's text at now: for a failed row what its retry waits for while `hold` is
    // given ("retrying: M — paused"), else the countdown when it has a next try; otherwise the
    // status text.
    static QString statusLine(const QN7UploadItem &item, std::optional<QN7HalfPairFlag> flag,
                              const std::optional<QN7Progress> &progress, const QDateTime &now,
                              const QLocale &locale = QLocale(), const std::optional<QString> &hold = std::nullopt);
    // The status as a screen reader says it: "Sending, 53 percent", "retrying: HTTP 500 — next
    // try in 28s", "incomplete — can't make a thumbnail", "waiting".
    static QString spokenStatus(const QN7UploadItem &item, std::optional<QN7HalfPairFlag> flag,
                                const std::optional<QN7Progress> &progress, const QDateTime &now,
                                const QLocale &locale = QLocale(), const std::optional<QString> &hold = std::nullopt);
    // What a list row shows: its name, its code line and its status line, as drawn now.
    struct Texts {
        QString name;
        QString code;
        QString status;
    };
    Texts texts(const QModelIndex &index, const QLocale &locale = QLocale()) const;
    // spokenStatus of the row at index (a list row of QN7ForUploadsModel) with its live progress.
    QString spokenStatus(const QModelIndex &index) const;
    // The file name, or for a paired movie "clip.MP4 + .jpg".
    static QString nameText(const QN7QueueRow &row);
    // The request's progress counted in the file's own bytes, the size its code line shows: the
    // request carries the form's headers and data.xml besides the file (and a movie's thumbnail),
    // so its byte counts run a little above the file's, and one file would show two sizes. The
    // share sent stays the request's. Unchanged while the file's size is not known.
    static QN7Progress fileProgress(const QN7Progress &request, std::optional<qint64> fileSize);
    // "code IMG", then " · 2.4 MB" once the size is known.
    static QString codeLine(const QString &code, std::optional<qint64> size, const QLocale &locale = QLocale());
    // The paired thumbnail, a movie's "<movie>.jpg", else the file itself.
    static QString thumbnailPath(const QN7QueueRow &row);
    static QString kindSymbol(QN7ItemKind kind);
    static QColor statusColor(const QN7UploadItem &item, std::optional<QN7HalfPairFlag> flag, const QPalette &palette);

private:
    // What a list row shows beside its texts: its queue row, its half-pair flag and its live
    // progress (the request's, as the queue reports it).
    struct Live {
        QN7QueueRow row;
        std::optional<QN7HalfPairFlag> flag;
        std::optional<QN7Progress> progress;
    };
    Live live(const QModelIndex &index) const;
    // The file's size with its paired thumbnail, once read.
    std::optional<qint64> fileSize(const QN7QueueRow &row) const;
    Texts texts(const QN7QueueRow &row, std::optional<QN7HalfPairFlag> flag, const std::optional<QN7Progress> &progress,
                const QLocale &locale) const;

    QPointer<QN7UploadQueue> m_queue;
    QN7Thumbnail *m_thumbnails;
    QN7RowSizes *m_sizes;
    bool m_showsThumbnail = true;
    QN7ProgressStyle m_style = QN7ProgressStyle::ring;
    std::function<void(const QString &)> m_onProgressPainted;
    std::optional<QString> m_retryHold;
    static constexpr int nameSlot = 0;
    static constexpr int captionSlot = 1;
    mutable QN7RowTextCache m_texts;
};
