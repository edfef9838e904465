#include "UploadStatusIcon.h"

#include "Appearance.h"
#include "QN7UploadStatusLight.h"
#include "ToolbarLightStyle.h"

#include <QEvent>
#include <QVBoxLayout>

UploadStatusIcon::UploadStatusIcon(QN7UploadStation *station, qreal diameter, std::function<void()> onOpenSettings,
                                   QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    UploadStatusLight::Action open{QStringLiteral("Open Settings"), QStringLiteral("gearshape"), std::move(onOpenSettings)};
    m_light = new QN7UploadStatusLight(station, QStringLiteral("icloud.and.arrow.up"), QStringLiteral("Cloud"), diameter,
                                       QColor(Qt::transparent), std::nullopt, QStringLiteral("upload"), open);
    layout->addWidget(m_light);
    applyStyle();
}

QColor UploadStatusIcon::busyCountColor(const QPalette &palette)
{
    return Appearance::isDark(palette) ? QColor(255, 214, 10) : QColor::fromRgbF(0.72f, 0.48f, 0.0f, 1.0f);
}

void UploadStatusIcon::applyStyle()
{
    StatusLightStyle style = toolbarLightStyle();
    style.badgePosition = StatusLightBadgePosition::below;
    style.busyCountColor = busyCountColor(palette());
    StatusLightStyle::set(this, style);
}

void UploadStatusIcon::changeEvent(QEvent *event)
{
    // The busy count follows the look without rebuilding the light; an unchanged style repaints
    // nothing.
    if (event->type() == QEvent::PaletteChange)
        applyStyle();
    QWidget::changeEvent(event);
}
