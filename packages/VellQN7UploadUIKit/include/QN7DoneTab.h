#pragma once

#include "DoneUploadEntry.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class DoneUploadRow;
class DoneVisibleEntries;
class QLabel;
class QListView;
class QMenu;

class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QN7DoneSelection;
class QN7Thumbnail;
class QN7UploadStation;

// The doneUploads tab: the files the station has sent and moved into the done folder, newest
// first, in a virtualised list (one delegate, uniform row heights) narrowed to the chosen
// account; a footer that sums up the folder; in selection mode a bar that selects the visible
// rows, puts them back into forUpload or moves them to the Trash behind a confirmation; outside
// it a context menu per row. The selection lives in the section's QN7DoneSelection.
class QN7DoneTab : public QWidget {
    Q_OBJECT

public:
    // Above this many entries Upload Again asks first.
    static constexpr int againWithoutAsking = 20;
    static constexpr int maximumListHeight = 240;

    struct Options {
        bool showsAccount = false;
        // The account label the list is narrowed to; none or empty for every account.
        std::function<std::optional<QString>()> accountFilter;
    };

    QN7DoneTab(QN7UploadStation *station, QN7DoneSelection *selection, Options options, QWidget *parent = nullptr);
    ~QN7DoneTab() override;

    // ---- rules ----
    // An import of dropped files or a Move to Trash runs.
    bool isBusy() const;
    std::optional<QString> accountFilter() const;
    QList<DoneUploadEntry> visibleEntries() const;
    QList<DoneUploadEntry> selectedEntries() const;
    QList<DoneUploadEntry> againEntries() const;
    QString accountLabel(const DoneUploadEntry &entry) const;
    std::optional<QUrl> thumbnailURL(const DoneUploadEntry &entry) const;
    QUrl doneFileURL(const DoneUploadEntry &entry) const;

    // Applies a changed account filter or done index to the list.
    void refilter();
    // Exactly this high when given; at most maximumListHeight otherwise.
    void setListHeight(std::optional<int> height);
    // The list takes whatever height its parent gives it (at least minimum) and scrolls inside
    // it, the footer below; a later setListHeight ends this.
    void fillAvailableHeight(int minimum);
    // The footer's bottom edge in window coordinates.
    int footerBottom() const;

    // ---- actions ----
    void selectAllOrNone();
    void uploadAgainChosen();
    // Brings up the Move to Trash confirmation for the entries.
    void askMoveToTrash(const QList<DoneUploadEntry> &entries);
    // The menu of a row outside selection mode; the caller pops it up and owns it.
    QMenu *rowMenu(const DoneUploadEntry &entry, QWidget *parent);
    // The open confirmation (Move to Trash or Upload Again), if any.
    QMessageBox *confirmation() const { return m_confirmation; }

    // The list view itself (the screenshots and the benchmark scroll it).
    QListView *listView() const { return m_list; }

Q_SIGNALS:
    void footerMoved();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend struct QN7DoneTabTesting;

    void buildBar();
    void buildFooter();
    // Brings the bar, the footer's texts and the empty-list text in line with the done list, the
    // selection and the work in progress.
    void showState();
    void rowClicked(const QModelIndex &index);
    void showRowMenu(const QPoint &pos);
    void confirm(const QString &title, const QString &message, const QString &action,
                 const QList<DoneUploadEntry> &entries, bool trash);
    void runConfirmed(const QList<DoneUploadEntry> &entries, bool trash);
    QList<QUrl> urls(const QList<DoneUploadEntry> &entries) const;

    QN7UploadStation *m_station;
    QN7DoneSelection *m_selection;
    Options m_options;
    DoneVisibleEntries *m_visible = nullptr;
    DoneUploadRow *m_row = nullptr;
    QN7Thumbnail *m_thumbnails = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QStackedWidget *m_area = nullptr;
    QWidget *m_bar = nullptr;
    QWidget *m_barButtons = nullptr;
    QWidget *m_barProgress = nullptr;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_again = nullptr;
    QPushButton *m_trash = nullptr;
    QProgressBar *m_removeBar = nullptr;
    QLabel *m_moving = nullptr;
    QWidget *m_footer = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_breakdown = nullptr;
    QPushButton *m_select = nullptr;
    QPushButton *m_refresh = nullptr;
    QToolButton *m_folder = nullptr;
    QString m_topBeforeReset;
    // The proxy has filtered by an account since the last refilter.
    bool m_filtered = true;
    QPointer<QMessageBox> m_confirmation;
};
