#include "MainWindow.h"

#include "AppPresence.h"
#include "CloseOrQuit.h"
#include "NamedSymbol.h"
#include "NetworkStatusLight.h"
#include "PageFlip.h"
#include "SettingsSide.h"
#include "SettingsStore.h"
#include "SmallWindowTitle.h"
#include "QN7UploadStatusLight.h"
#include "UploadStatusIcon.h"
#include "UploadStatusLightView.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

MainWindow::MainWindow(QN7UploadStation *station, NetworkStatus *network,
                       std::function<QWidget *(QWidget *parent)> makeUploadPage, SettingsStore *store, QWidget *parent)
    : QMainWindow(parent)
    , m_station(station)
    , m_store(store ? store : &SettingsStore::shared())
{
    setObjectName(QStringLiteral("main"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(minimumWidth, minimumHeight);
    resize(fittedSize(QSize(idealWidth, idealHeight), screen()->availableGeometry()));

    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("mainToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->toggleViewAction()->setVisible(false);
    m_title = new SmallWindowTitle(QString(), toolbar);
    toolbar->addWidget(m_title);
    auto *spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    auto *trailing = new QWidget(toolbar);
    auto *row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(6);
    m_uploadIcon = new UploadStatusIcon(
        station, 20, [this] { openSettings(); }, trailing);
    m_networkLight = new NetworkStatusLight(network, 20, trailing);
    m_pageButton = new QToolButton(trailing);
    m_pageButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pageButton->setAutoRaise(true);
    row->addWidget(m_uploadIcon);
    row->addSpacing(4);
    row->addWidget(m_networkLight);
    row->addWidget(m_pageButton);
    toolbar->addWidget(trailing);
    addToolBar(Qt::TopToolBarArea, toolbar);
    connect(m_pageButton, &QToolButton::clicked, this, &MainWindow::switchPages);

    // The pages after the toolbar: Tab goes through the toolbar first, then the page, as it reads.
    m_pages = new PageFlip(this);
    m_uploadPage = makeUploadPage ? makeUploadPage(m_pages) : new QWidget(m_pages);
    m_settings = new SettingsSide(station, m_store, m_pages);
    m_pages->addWidget(m_uploadPage);
    m_pages->addWidget(m_settings);
    setCentralWidget(m_pages);
    // The upload light's button joins the window after the rest of the toolbar; Tab reaches it
    // first, as it stands first in the toolbar.
    if (QWidget *uploadButton = m_uploadIcon->light()->view()->button())
        QWidget::setTabOrder(m_networkLight->previousInFocusChain(), uploadButton);

    // Read once per window; switching pages never writes it back.
    m_showingSettings = m_store->boolValue(QStringLiteral("VellHttpUploaderShowSettings"), false);
    m_pages->setCurrentIndex(m_showingSettings ? 1 : 0);
    showPage(m_showingSettings);
    AppPresence::setMainWindow(this);
}

QSize MainWindow::fittedSize(QSize wanted, const QRect &available)
{
    // The frame and title bar the window system adds are not known before the window is shown:
    // leave room for them, so that the whole window, its bottom edge included, is on screen.
    const int width = qMin(wanted.width(), available.width() - decorationWidth);
    const int height = qMin(wanted.height(), available.height() - decorationHeight);
    return {qMax(width, int(minimumWidth)), qMax(height, int(minimumHeight))};
}

void MainWindow::openSettings()
{
    if (!m_showingSettings)
        showPage(true);
}

void MainWindow::switchPages()
{
    showPage(!m_showingSettings);
}

void MainWindow::showPage(bool settings)
{
    m_showingSettings = settings;
    m_pages->flipTo(settings ? 1 : 0);
    const QString title = settings ? QStringLiteral("Settings") : QStringLiteral("VellHttpUploader");
    // The taskbar and the window switcher show the window's title: the program's name stays in it.
    setWindowTitle(settings ? QStringLiteral("Settings — VellHttpUploader") : title);
    m_title->setTitle(title);
    m_pageButton->setText(settings ? QStringLiteral("Uploads") : QStringLiteral("Settings"));
    paintPageButtonIcon();
    m_pageButton->setToolTip(settings ? QStringLiteral("Back to Uploads") : QStringLiteral("Settings"));
    // Read by its help text: the first settings section is titled "Uploads" as well, and two
    // controls of one name cannot be told apart by ear.
    m_pageButton->setAccessibleName(m_pageButton->toolTip());
    // The hidden page takes no clicks and is left out for assistive tools, but keeps its state.
    m_uploadPage->setEnabled(!settings);
    m_settings->setEnabled(settings);
}

void MainWindow::paintPageButtonIcon()
{
    QPalette active = palette();
    active.setCurrentColorGroup(QPalette::Active);
    m_pageButton->setIcon(
        NamedSymbol::icon(m_showingSettings ? QStringLiteral("icloud.and.arrow.up") : QStringLiteral("gearshape"),
                          active.color(QPalette::WindowText)));
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The symbol is drawn in the look's text colour: a live switch draws it again.
    if (event->type() == QEvent::PaletteChange)
        paintPageButtonIcon();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (CloseOrQuit::isQuitting() || property("vellCloseConfirmed").toBool()) {
        event->accept();
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    // Ask once the close request has returned: a modal dialog inside the window system's close
    // handling would nest event loops in it.
    QMetaObject::invokeMethod(
        this, [this] { CloseOrQuit::showDialog(this); }, Qt::QueuedConnection);
}
