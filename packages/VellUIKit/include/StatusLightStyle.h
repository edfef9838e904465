#pragma once

#include <QColor>
#include <QMetaType>

#include <optional>

class QWidget;

// Where a status light draws its count: a pill near a corner, the bare number under the light,
// or nowhere. The alert pill ignores it.
enum class StatusLightBadgePosition { topTrailing, bottomTrailing, below, hidden };

// The look of every status light. A container widget carries one (set()); each light inside
// reads the nearest one above it, whole, and the standard look where none is set.
struct StatusLightStyle {
    QColor readyColor = QColor(Qt::white);
    QColor busyColor = QColor(255, 204, 0);
    QColor problemColor = QColor(255, 59, 48);
    QColor attentionColor = QColor(255, 149, 0);
    QColor fill = QColor(0, 0, 0, qRound(0.45 * 255));
    QColor badgeText = QColor(Qt::black);
    bool busyRing = true;
    bool problemThrob = true;
    bool colorFade = true;
    bool shadow = true;
    double minimumBusyDisplay = 0.6; // seconds
    StatusLightBadgePosition badgePosition = StatusLightBadgePosition::topTrailing;
    std::optional<QColor> busyCountColor;

    bool operator==(const StatusLightStyle &) const = default;

    static const StatusLightStyle &standard();
    static const StatusLightStyle &neon();
    static const StatusLightStyle &plain();
    StatusLightStyle withoutAnimations() const;

    // The style in force at a widget: its own, else the nearest ancestor's, else standard().
    static StatusLightStyle inForce(const QWidget *widget);
    // Gives the container (and every light inside that has no nearer style) this style. Lights
    // whose style in force does not change are not touched.
    static void set(QWidget *container, const StatusLightStyle &style);
    static void clear(QWidget *container);
};

Q_DECLARE_METATYPE(StatusLightStyle)
