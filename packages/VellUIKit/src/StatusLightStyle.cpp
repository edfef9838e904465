/*
 * Hands a light's style down the widget tree through a dynamic property: a container stores a
 * StatusLightStyle, and inForce climbs from a widget to the nearest ancestor that carries one. The
 * presets are built once, on first use, and shared by reference. Setting or clearing a style tells
 * the lights in and below the container to read theirs again.
 */
#include "StatusLightStyle.h"

#include "StatusLight.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char *kProperty = "vellStatusLightStyle";

// Every light below the container re-reads its style; each repaints only when its own changed.
void restyleLightsBelow(QWidget *container)
{
    if (auto *own = qobject_cast<StatusLight *>(container))
        own->styleInForceChanged();
    const auto lights = container->findChildren<StatusLight *>();
    for (StatusLight *light : lights)
        light->styleInForceChanged();
}
} // namespace

const StatusLightStyle &StatusLightStyle::standard()
{
    static const StatusLightStyle style;
    return style;
}

const StatusLightStyle &StatusLightStyle::neon()
{
    static const StatusLightStyle style = [] {
        StatusLightStyle s;
        s.readyColor = QColor::fromRgbF(57 / 255.0f, 1.0f, 20 / 255.0f, 1.0f);
        return s;
    }();
    return style;
}

const StatusLightStyle &StatusLightStyle::plain()
{
    static const StatusLightStyle style = standard().withoutAnimations();
    return style;
}

StatusLightStyle StatusLightStyle::withoutAnimations() const
{
    StatusLightStyle s = *this;
    s.busyRing = false;
    s.problemThrob = false;
    s.colorFade = false;
    return s;
}

StatusLightStyle StatusLightStyle::inForce(const QWidget *widget)
{
    // The widget itself is asked first, and the nearest style wins whole, without merging. A null
    // widget skips the loop and gets the standard style.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kProperty);
        if (v.isValid())
            return v.value<StatusLightStyle>();
    }
    return standard();
}

void StatusLightStyle::set(QWidget *container, const StatusLightStyle &style)
{
    const QVariant old = container->property(kProperty);
    // A container with no style must still store one equal to the standard: it shields the lights
    // below from a style further up.
    if (old.isValid() && old.value<StatusLightStyle>() == style)
        return;
    container->setProperty(kProperty, QVariant::fromValue(style));
    restyleLightsBelow(container);
}

void StatusLightStyle::clear(QWidget *container)
{
    if (!container->property(kProperty).isValid())
        return;
    // An invalid QVariant removes a dynamic property, so lookups climb past this container again.
    container->setProperty(kProperty, QVariant());
    restyleLightsBelow(container);
}
