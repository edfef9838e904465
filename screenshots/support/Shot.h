#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// Helpers for the screenshot programs: where pictures go, rendering a widget offscreen into a PNG,
// and running the same scene under the light and the dark palette.
class Shot {
public:
    // Reads the output folder from the first argument (default: docs/screenshots of the source
    // tree), applies the light appearance and a fixed font so pictures do not depend on the host.
    static void init(int argc, char **argv);
    static QString outputDir();

    // Lays out, shows offscreen, lets pending events run, and saves "<name>.png".
    static bool save(QWidget *widget, const QString &name);
    // Saves an image as "<name>.png".
    static bool saveImage(const QImage &image, const QString &name);

    // Runs scene(suffix) once under the light palette (suffix "") and once under the dark one
    // (suffix "-dark").
    static void lightAndDark(const std::function<void(const QString &suffix)> &scene);

    // Spins the event loop for ms milliseconds (animations settle, workers answer).
    static void settle(int ms = 50);
};
