#pragma once

#include "QN7Progress.h"
#include "QN7ProgressStyle.h"

#include <QPalette>
#include <QRectF>

#include <optional>

class QPainter;

// Upload progress drawn over a row's thumbnail in one of the three styles; a paint function
// for delegates, which hand in the file's latest progress.
class QN7ThumbnailProgress {
public:
    // 0 while not uploading, with no report or with no size; sent / total, at most 1, else.
    static double fraction(bool isUploading, const std::optional<QN7Progress> &progress);

    // The ring style's two circles over a region: the white one's diameter is 0.62 of the
    // shorter side, the accent one's 2.25 less.
    struct RingGeometry {
        double outer = 0;
        double inner = 0;
        bool operator==(const RingGeometry &) const = default;
    };
    static RingGeometry ringGeometry(const QSizeF &region);

    // Draws nothing while not uploading. The overlay is clipped to the thumbnail's rounded
    // square (radius 5).
    static void paint(QPainter *painter, const QRectF &thumbnail, QN7ProgressStyle style, bool isUploading,
                      double fraction, const QPalette &palette);
};
