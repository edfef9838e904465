#pragma once

#include "LogLine.h"
#include "LogViewerStyle.h"

#include <QPointer>
#include <QWidget>

class LevelChip;
class LogTextView;
class QDialog;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

// Shows the process's current log file (or a file the caller names): lines coloured by level,
// filtered by level chips and a search text, copied, shown in the file manager, reloaded, the
// whole file on request, and this program's log files deleted after a confirmation. Reading and
// filtering run in the background on copies; each result is applied only while its request is
// still the latest.
class LogViewerView : public QWidget {
    Q_OBJECT
public:
    // overridePath: the file to show; empty means the file sink's current log file.
    explicit LogViewerView(const QString &overridePath = QString(), QWidget *parent = nullptr);
    ~LogViewerView() override;

    // The viewer in a dialog titled "Logs"; "Done" is its default button and closes it.
    static QDialog *makeDialog(const QString &overridePath = QString(), QWidget *parent = nullptr);

    void setLogViewerStyle(const LogViewerStyle &style);

    void reload();
    void loadWholeLog();
    void copyFilteredLines();
    // Asks first; "Delete Logs" deletes.
    void confirmDelete();
    void deleteLogFiles();
    void share();

    // What the view shows, for hosts and tests.
    const QList<LogLine> &filteredLines() const { return m_filteredLines; }
    int filterVersion() const { return m_filterVersion; }
    bool isLoading() const { return m_isLoading; }
    bool isTail() const { return m_isTail; }
    bool isDeleting() const { return m_deleting; }
    qint64 totalLines() const { return m_totalLines; }
    QString countText() const;
    QString tailNoticeText() const;
    // Times refilter() ran, reads applied and reads dropped as stale.
    int refilterCount() const { return m_refilters; }
    int appliedReads() const { return m_appliedReads; }
    int droppedReads() const { return m_droppedReads; }

    // The log files that share and delete act on (the file sink's, by exact name).
    static QStringList sinkLogFiles();

Q_SIGNALS:
    void doneRequested();
    void linesApplied();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildUi();
    void refilter();
    void applyRead(int generation, const struct LogFileContents &contents);
    void applyFilter(int generation, const QList<LogLine> &lines);
    void updateUi();
    void applyStyle();
    void placeLoadingIndicator();
    void setJustCopied();

    QString m_overridePath;
    LogViewerStyle m_style;
    QList<LogLine> m_rawLines;
    QList<LogLine> m_filteredLines;
    int m_filterVersion = 0;
    bool m_isLoading = false;
    bool m_isTail = false;
    bool m_wantsWholeLog = false;
    qint64 m_totalLines = 0;
    int m_loadGeneration = 0;
    int m_filterGeneration = 0;
    bool m_deleting = false;
    bool m_haveSinkFiles = false; // as of the latest reload
    int m_refilters = 0;
    int m_appliedReads = 0;
    int m_droppedReads = 0;
    int m_copyResets = 0;

    QToolButton *m_copy = nullptr;
    QToolButton *m_share = nullptr;
    QToolButton *m_reload = nullptr;
    QToolButton *m_delete = nullptr;
    QPushButton *m_done = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clearSearch = nullptr;
    LevelChip *m_errors = nullptr;
    LevelChip *m_info = nullptr;
    LevelChip *m_debug = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_tailRow = nullptr;
    QLabel *m_tailText = nullptr;
    QPushButton *m_loadWhole = nullptr;
    QStackedWidget *m_content = nullptr;
    LogTextView *m_text = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_loading = nullptr;
    QTimer *m_searchWait = nullptr;
    QPointer<QMessageBox> m_confirm;
};
