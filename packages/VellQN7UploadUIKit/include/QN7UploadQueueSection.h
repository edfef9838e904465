#pragma once

#include "QN7Section.h"

#include <QPointer>
#include <QTimer>

#include <optional>

class PillTabs;
class QStackedWidget;
class QN7DoneSelection;
class QN7DoneTab;
class QN7ForUploadsList;
class QN7PillMenu;
class QN7QueueRateText;
class QN7UploadStation;

// What the station does with files, one list at a time under two pill tabs: "forUploads" (the
// files waiting or being sent) and "doneUploads" (the files sent). It keeps the chosen tab in the
// settings, the done list's selection, and the list height that makes the shown list's footer
// end at a given bottom edge. It holds no upload state: it reads the station and calls it.
class QN7UploadQueueSection : public QN7Section {
    Q_OBJECT

public:
    static constexpr int minimumFillHeight = 152;

    struct Options {
        // Done rows show the account and location they were sent for.
        bool showsAccount = false;
        // The account label the done list is narrowed to when there is no account selection.
        std::optional<QString> accountFilter;
        // The window y down to which the shown list's footer reaches; none keeps the lists'
        // own limit.
        std::optional<int> fillBottom;
        // Present: the done tab offers an account menu starting at this choice ("" for all).
        std::optional<QString> accountSelection;
        bool showsTitle = false;
    };

    QN7UploadQueueSection(QN7UploadStation *station, const Options &options, QWidget *parent = nullptr);
    ~QN7UploadQueueSection() override;

    static QString forUploadsTitle(std::optional<int> rows);
    static QString doneUploadsTitle(bool loaded, int total);
    // The next list height: the footer lands on fillBottom, never below 152, and a change of
    // half a point or less is ignored. None when nothing changes.
    static std::optional<double> nextFillHeight(double fillHeight, std::optional<double> fillBottom,
                                                std::optional<double> captionBottom);

    QString listTab() const;
    void setFillBottom(std::optional<int> y);
    // The shown list takes the height the section is given and scrolls inside it, its footer
    // below; for a page that gives the section its spare height through its layout.
    void fillAvailableHeight();
    std::optional<QString> accountSelection() const { return m_accountSelection; }
    void setAccountSelection(const QString &label);

    PillTabs *tabs() const { return m_tabs; }
    QN7DoneTab *doneTab() const { return m_done; }
    QN7ForUploadsList *forUploadsList() const { return m_forUploads; }
    QN7DoneSelection *selection() const { return m_selection; }
    QN7PillMenu *accountMenu() const { return m_accountMenu; }
    QWidget *shownList() const;
    int fillHeight() const { return int(m_fillHeight); }

Q_SIGNALS:
    void accountSelectionChanged(const QString &label);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyTab();
    // The focus, when it is on a control of the lists that is not shown, goes to the tabs.
    void keepFocusShown();
    void updateTitles();
    void updateAccountMenu();
    void updateFillHeight(int captionBottom);

    QN7UploadStation *m_station;
    Options m_options;
    std::optional<QString> m_accountSelection;
    QN7DoneSelection *m_selection;
    PillTabs *m_tabs = nullptr;
    QN7QueueRateText *m_rate = nullptr;
    QN7PillMenu *m_accountMenu = nullptr;
    QStackedWidget *m_lists = nullptr;
    QN7ForUploadsList *m_forUploads = nullptr;
    QN7DoneTab *m_done = nullptr;
    QString m_shownTab;
    double m_fillHeight = 240;
    bool m_shownOnce = false;
};
