/*
 * Paints a seed-dependent test picture in memory and writes it as a JPEG, making missing folders
 * first.
 */
#include "FixturePhoto.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

void writeFixturePhoto(const QString &path, const QColor &from, const QColor &to, int seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 480, 320);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(255, 255, 255, 90));
    p.setPen(Qt::NoPen);
    // For seeds from 0 up the centre stays within 120 to 359: seed 7 gives 120 + 259 % 240 = 139.
    p.drawEllipse(QPointF(120 + seed * 37 % 240, 160), 70, 70);
    p.end();
    QImageWriter writer(path, "jpeg");
    writer.setQuality(85);
    writer.write(image);
}
