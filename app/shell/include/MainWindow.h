#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>

class NetworkStatus;
class NetworkStatusLight;
class PageFlip;
class QN7UploadStation;
class QToolButton;
class SettingsSide;
class SettingsStore;
class SmallWindowTitle;
class UploadStatusIcon;

// The main window: the upload page and the settings page in one place, flipped by the toolbar's
// page button; the toolbar also holds the small title, the upload status light and the network
// light. It is deleted when closed and built anew when opened again, starting on the page the
// settings ask for. Every close (title-bar button, keyboard, window menu) asks whether to close
// the window, quit, or quit and start again.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // makeUploadPage builds the front page for the station.
    MainWindow(QN7UploadStation *station, NetworkStatus *network,
               std::function<QWidget *(QWidget *parent)> makeUploadPage, SettingsStore *store = nullptr,
               QWidget *parent = nullptr);

    bool showingSettings() const { return m_showingSettings; }
    // Opens the settings page; does nothing when it shows already.
    void openSettings();
    // Flips to the other page.
    void switchPages();

    QToolButton *pageButton() const { return m_pageButton; }
    UploadStatusIcon *uploadStatusIcon() const { return m_uploadIcon; }
    NetworkStatusLight *networkLight() const { return m_networkLight; }
    SettingsSide *settingsSide() const { return m_settings; }
    QWidget *uploadPage() const { return m_uploadPage; }
    PageFlip *pages() const { return m_pages; }

    static constexpr int minimumWidth = 560;
    static constexpr int minimumHeight = 422;
    static constexpr int idealWidth = 680;
    static constexpr int idealHeight = 780;
    // Room left on the screen for the window's frame and title bar.
    static constexpr int decorationWidth = 16;
    static constexpr int decorationHeight = 40;
    // The size a window wanting `wanted` opens at on a screen whose free area (without panels) is
    // `available`: never larger than that area, never smaller than the minimum.
    static QSize fittedSize(QSize wanted, const QRect &available);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showPage(bool settings);
    void paintPageButtonIcon();

    QN7UploadStation *m_station;
    SettingsStore *m_store;
    bool m_showingSettings = false;
    PageFlip *m_pages;
    QWidget *m_uploadPage;
    SettingsSide *m_settings;
    SmallWindowTitle *m_title;
    UploadStatusIcon *m_uploadIcon;
    NetworkStatusLight *m_networkLight;
    QToolButton *m_pageButton;
};
