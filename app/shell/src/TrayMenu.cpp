/*
 * Builds a menu with an upload switch, a line of counts, an open entry and a quit entry. Clicks go
 * out to the station, the caller's callback or CloseOrQuit; what is shown comes back by signals,
 * wantsRunningChanged for the tick and countsChanged for the counts.
 */
#include "TrayMenu.h"

#include "CloseOrQuit.h"
#include "MenuCountSnapshot.h"
#include "QN7UploadStation.h"

TrayMenu::TrayMenu(QN7UploadStation *station, MenuCountSnapshot *snapshot, std::function<void()> bringForward,
                   QWidget *parent)
    : QMenu(parent)
    , m_station(station)
    , m_snapshot(snapshot)
{
    m_uploading = addAction(QStringLiteral("Uploading"));
    m_uploading->setCheckable(true);
    m_uploading->setChecked(station->wantsRunning());
    // triggered comes from a click and not from setChecked, so the handler below can correct the
    // tick without toggling the station again.
    connect(m_uploading, &QAction::triggered, this, [this] { m_station->setRunning(!m_station->wantsRunning()); });
    connect(station, &QN7UploadStation::wantsRunningChanged, this,
            [this] { m_uploading->setChecked(m_station->wantsRunning()); });

    m_count = addAction(QString());
    m_count->setEnabled(false);
    showCount();
    connect(snapshot, &MenuCountSnapshot::countsChanged, this, &TrayMenu::showCount);
    // Opening the menu asks for fresh counts; a change then reaches the open menu through
    // showCount.
    connect(this, &QMenu::aboutToShow, snapshot, &MenuCountSnapshot::refresh);

    addSeparator();
    m_open = addAction(QStringLiteral("Open VellHttpUploader"));
    connect(m_open, &QAction::triggered, this, [bringForward = std::move(bringForward)] {
        if (bringForward)
            bringForward();
    });
    addSeparator();
    // No question: in-flight files stay in forUpload and go next time.
    m_quit = addAction(QStringLiteral("Quit VellHttpUploader"));
    connect(m_quit, &QAction::triggered, this, [] { CloseOrQuit::quit(); });
}

QString TrayMenu::countLine(const FolderCounts &counts, const QLocale &locale)
{
    if (counts.unreadable)
        return QStringLiteral("Can't read forUpload");
    // With 3 waiting and 1 failed this gives "3 waiting · 1 failed in forUpload"; with none
    // failed, "3 waiting in forUpload".
    QString line = locale.toString(counts.waiting) + QStringLiteral(" waiting");
    if (counts.failed > 0)
        line += QStringLiteral(" · ") + locale.toString(counts.failed) + QStringLiteral(" failed");
    return line + QStringLiteral(" in forUpload");
}

QString TrayMenu::countLine(int waiting, const QLocale &locale)
{
    return countLine(FolderCounts{waiting, 0, false}, locale);
}

void TrayMenu::showCount()
{
    m_count->setText(countLine(m_snapshot->counts()));
}
