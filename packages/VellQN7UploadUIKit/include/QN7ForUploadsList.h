#pragma once

#include "QN7ProgressStyle.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QListView;
class QStackedWidget;
class QTimer;
class QBoxLayout;
class QToolButton;
class QN7ForUploadsModel;
class QN7ItemProgress;
class QN7ListGroupHeader;
class QN7RowSizes;
class QN7Thumbnail;
class QN7UploadItemRow;
class QN7UploadStation;

// The forUpload list: every file waiting in the upload folder or being sent, grouped with what
// sends on top, the group header pinned over the top of the list while it scrolls, and a footer
// with the station's status line, the counts of photos, movies and files, "Rescan" and a button
// that opens the upload folder. A model and one delegate, never a widget per row; a progress
// report repaints its own row only, and one 1 s timer repaints the visible countdowns.
//
// Rows come and go hundreds of times a second while photos go through. The model follows the
// queue once a frame (its row signals then come together, and the view lays out once for all of
// them), and the rows' progress, pictures and sizes are repainted together once a frame, on the
// window's FrameClock; the view itself is a plain list view whose rows are always where it says.
class QN7ForUploadsList : public QWidget {
    Q_OBJECT

public:
    explicit QN7ForUploadsList(QN7UploadStation *station, QWidget *parent = nullptr);
    ~QN7ForUploadsList() override;

    // What a failed row's retry waits for while the station keeps its queue stopped ("paused",
    // held for the account, no server); none while it runs.
    static std::optional<QString> retryHold(const QN7UploadStation &station);

    // Present: the list area is exactly this high; absent: at most 240.
    void setListHeight(std::optional<int> height);
    std::optional<int> listHeight() const { return m_listHeight; }
    // The list area takes whatever height its parent gives it (at least minimum) and scrolls
    // inside it, the footer below; a later setListHeight ends this.
    void fillAvailableHeight(int minimum);
    // Thumbnails and progress style follow the station's settings; these override them.
    void setShowThumbnails(bool on);
    void setProgressStyle(QN7ProgressStyle style);
    // The station's status line goes first in the footer; the list makes one over its station,
    // this replaces it.
    void setStatusLine(QWidget *statusLine);
    QWidget *statusLine() const { return m_statusLine; }

    QN7ForUploadsModel *model() const { return m_model; }
    QListView *view() const { return m_view; }
    QN7ListGroupHeader *pinnedHeader() const { return m_pinned; }
    QLabel *summaryLabel() const { return m_summary; }
    // The counts, "Rescan" and the folder button, below the list.
    QWidget *footer() const { return m_footer; }
    bool isShowingEmptyText() const;
    QN7RowSizes *sizes() const { return m_sizes; }

Q_SIGNALS:
    // The footer's bottom edge in window coordinates, whenever it moves.
    void captionBottomChanged(int y);

public:
    // The footer's bottom edge in window coordinates, now.
    int captionBottom() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();
    void readSettings();
    void modelChanged();
    void updatePinnedHeader();
    void updateSummary();
    void watchProgress(const QString &path);
    void announceProgress(int row);
    void pruneOffscreen();
    void tickCountdowns();
    void showContextMenu(const QPoint &pos);
    void applyHeight();
    // Repaints the row showing path at the next frame, with the others asked for meanwhile.
    void repaintRowSoon(const QString &path);
    void repaintDueRows();

    QPointer<QN7UploadStation> m_station;
    // Null until the constructor makes them: the event filter sees events from the view before
    // the footer exists.
    QN7ForUploadsModel *m_model = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_empty = nullptr;
    QListView *m_view = nullptr;
    QN7ListGroupHeader *m_pinned = nullptr;
    QN7Thumbnail *m_thumbnails = nullptr;
    QN7RowSizes *m_sizes = nullptr;
    QN7UploadItemRow *m_delegate = nullptr;
    QWidget *m_footer = nullptr;
    QBoxLayout *m_footerLayout = nullptr;
    QLabel *m_summary = nullptr;
    QToolButton *m_folderButton = nullptr;
    QWidget *m_statusLine = nullptr;
    QTimer *m_countdown = nullptr;
    QTimer *m_prune = nullptr;
    // The pinned header and the summary follow the rows at most once a frame.
    QTimer *m_pinTimer = nullptr;
    QTimer *m_repaintTimer = nullptr;
    QSet<QString> m_dueRows;
    QList<QPersistentModelIndex> m_dueIndexes;
    bool m_repaintAll = false;
    std::optional<int> m_listHeight;
    std::optional<int> m_fillMinimum;
    std::optional<bool> m_showThumbnailsOverride;
    std::optional<QN7ProgressStyle> m_styleOverride;
    QHash<QString, QSharedPointer<QN7ItemProgress>> m_watched;
    int m_lastCaptionBottom = -1;
};
