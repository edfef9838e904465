#include "AppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace AppIcon {

QList<int> sizes()
{
    return {16, 22, 24, 32, 48, 64, 128, 256};
}

QIcon icon()
{
    // Drawn here rather than handed to QIcon as an SVG file, which would need Qt's SVG icon
    // plug-in at run time; the renderer is linked in.
    QSvgRenderer renderer(QStringLiteral(":/app/org.vell.VellHttpUploader.svg"));
    QIcon icon;
    if (!renderer.isValid())
        return icon;
    for (const int side : sizes()) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(0, 0, side, side));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace AppIcon
