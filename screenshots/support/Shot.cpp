/*
 * Gives the pictures a repeatable look and turns widgets or finished images into PNG files. init()
 * has to run first, once the QApplication exists, since it sets the font and fills the shared
 * output folder that saveImage() reads. save() lays a widget out, waits in settle() and passes the
 * grab on to saveImage().
 */
#include "Shot.h"

#include "Appearance.h"
#include "ReduceMotion.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace {
QString g_out;
}

void Shot::init(int argc, char **argv)
{
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VELL_SOURCE_DIR "/docs/screenshots");
    QDir().mkpath(g_out);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    // Pictures show the settled state, not a frame of an animation.
    ReduceMotion::setEnabled(true);
    // Captured before the first apply(), while the palette is still the system's own.
    Appearance::captureSystemPalette();
    Appearance::apply(Appearance::Mode::Light);
}

QString Shot::outputDir()
{
    return g_out;
}

void Shot::settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Shot::save(QWidget *widget, const QString &name)
{
    widget->ensurePolished();
    if (!widget->isVisible())
        widget->show();
    widget->adjustSize();
    settle();
    return saveImage(widget->grab().toImage(), name);
}

bool Shot::saveImage(const QImage &image, const QString &name)
{
    const QString path = QDir(g_out).filePath(name + QStringLiteral(".png"));
    const bool ok = image.save(path, "PNG");
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

void Shot::lightAndDark(const std::function<void(const QString &)> &scene)
{
    Appearance::apply(Appearance::Mode::Light);
    scene(QString());
    Appearance::apply(Appearance::Mode::Dark);
    scene(QStringLiteral("-dark"));
    // Ends on light again, so whatever runs next starts from the look init() set.
    Appearance::apply(Appearance::Mode::Light);
}
