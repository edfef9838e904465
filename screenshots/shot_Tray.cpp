// The tray icon's images in a strip (idle, paused, offline, unreadable, the sending frames, the
// pulse frames, badges 7 and 1,234), the tray menu and the launch bubble under its tray item,
// light and dark.
#include "LaunchBubble.h"
#include "MenuCountSnapshot.h"
#include "QN7UploadStation.h"
#include "Shot.h"
#include "TrayIcon.h"
#include "TrayMenu.h"
#include "UploaderModel.h"

#include <QApplication>
#include <QPainter>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Shot::init(argc, argv);
    using K = TrayIcon::Kind;
    struct Cell {
        TrayIcon::Image image;
        QString badge;
        QString caption;
    };
    QList<Cell> cells{{{K::idle, 0}, {}, "idle"},
                      {{K::paused, 0}, {}, "paused"},
                      {{K::offline, 0}, {}, "offline"},
                      {{K::unreadable, 0}, {}, "unreadable"}};
    for (int f = 0; f < TrayIcon::sendingFrameCount; ++f)
        cells.append({{K::sending, f}, {}, QStringLiteral("send %1").arg(f)});
    cells.append({{K::runningPulse, 0}, {}, "pulse 0-4"});
    cells.append({{K::runningPulse, 1}, {}, "pulse 5-9"});
    cells.append({{K::pausedPulse, 0}, {}, "paused pulse"});
    cells.append({{K::pausedPulse, 1}, {}, "paused pulse"});
    cells.append({{K::idle, 0}, TrayIcon::badgeText(7), "7 waiting"});
    cells.append({{K::idle, 0}, TrayIcon::badgeText(1234), "1,234 waiting"});

    Shot::lightAndDark([&](const QString &suffix) {
        const int side = 32, cellW = 84, rowH = 80;
        // Each image on a light and on a dark panel: the host's panel colour is unknown.
        QImage strip(cells.size() * cellW, 2 * rowH + 24, QImage::Format_ARGB32_Premultiplied);
        const QPalette pal = QApplication::palette();
        strip.fill(pal.color(QPalette::Window));
        QPainter p(&strip);
        const QList<QColor> panels{QColor(0xE8, 0xE8, 0xE8), QColor(0x2B, 0x2B, 0x2B)};
        for (int i = 0; i < cells.size(); ++i) {
            for (int row = 0; row < panels.size(); ++row) {
                const QRect panel(i * cellW + 4, row * rowH + 4, cellW - 8, rowH - 8);
                p.fillRect(panel, panels[row]);
                const QImage img = TrayIcon::render(cells[i].image, side, cells[i].badge);
                p.drawImage(panel.center() - QPoint(side / 2, side / 2), img);
            }
            p.setPen(pal.color(QPalette::WindowText));
            p.drawText(QRect(i * cellW, 2 * rowH, cellW, 24), Qt::AlignCenter, cells[i].caption);
        }
        p.end();
        Shot::saveImage(strip, QStringLiteral("tray-icons") + suffix);

        MenuCountSnapshot snapshot([] { return 1234; });
        TrayMenu menu(&UploaderModel::shared().firstStation(), &snapshot, {});
        UploaderModel::shared().firstStation().setRunning(true);
        Shot::save(&menu, QStringLiteral("tray-menu") + suffix);
        // A failed file counted apart, as the window counts it.
        MenuCountSnapshot failed([] { return FolderCounts{3, 1, false}; });
        TrayMenu failedMenu(&UploaderModel::shared().firstStation(), &failed, {});
        Shot::save(&failedMenu, QStringLiteral("tray-menu-failed") + suffix);

        // The bubble on a desktop: a panel along the top with the tray item, the bubble hanging
        // below it (running) or, for a panel along the bottom, standing above it (paused).
        QN7UploadStation &station = UploaderModel::shared().firstStation();
        for (const bool running : {true, false}) {
            station.setRunning(running);
            const int itemX = running ? 196 : 300;
            LaunchBubble bubble(itemX - 12 + 11, running, &station, [] { return FolderCounts{1234, 0, false}; });
            bubble.setAttribute(Qt::WA_DontShowOnScreen);
            bubble.show();
            Shot::settle();
            const QPixmap panel = bubble.grab();
            QImage desk(354, 28 + 2 + LaunchBubble::panelHeight + 12, QImage::Format_ARGB32_Premultiplied);
            desk.fill(QColor(0x5B, 0x7A, 0x99));
            QPainter d(&desk);
            const int barY = running ? 0 : desk.height() - 28;
            d.fillRect(QRect(0, barY, desk.width(), 28), QColor(0x2B, 0x2B, 0x2B));
            d.drawImage(QPoint(itemX, barY + 3),
                        TrayIcon::render({running ? K::idle : K::paused, 0}, 22, TrayIcon::badgeText(1234)));
            d.drawPixmap(QPoint(12, running ? 30 : barY - 2 - LaunchBubble::panelHeight), panel);
            d.end();
            Shot::saveImage(desk, QStringLiteral("tray-bubble-") + (running ? "running" : "paused") + suffix);
            bubble.hide();
        }
    });
    return 0;
}
