#include "UploadStatusIcon.h"

#include "Appearance.h"
#include "QN7UploadStatusLight.h"
#include "StatusLight.h"
#include "ToolbarLightStyle.h"

#include <QEvent>
#include <QMarginsF>

#include <cmath>
#include <QVBoxLayout>

UploadStatusIcon::UploadStatusIcon(QN7UploadStation *station, qreal diameter, std::function<void()> onOpenSettings,
                                   QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    UploadStatusLight::Action open{QStringLiteral("Open Settings"), QStringLiteral("gearshape"),
                                   std::move(onOpenSettings)};
    m_light = new QN7UploadStatusLight(station, QStringLiteral("icloud.and.arrow.up"), QStringLiteral("Cloud"),
                                       diameter, QColor(Qt::transparent), std::nullopt, QStringLiteral("upload"), open);
    layout->addWidget(m_light, 0, Qt::AlignTop | Qt::AlignHCenter);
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
    QPalette active = palette();
    active.setCurrentColorGroup(QPalette::Active);
    style.busyCountColor = busyCountColor(active);
    StatusLightStyle::set(this, style);
    // The count below the light needs room; taken always, the toolbar keeps its height when a
    // count appears or goes, and the page under it stays where it is. The disc stays centred.
    const QMarginsF withCount = StatusLight::margins(m_diameter, style, 1);
    const qreal half = std::max(withCount.top(), withCount.bottom());
    setFixedHeight(int(std::ceil(2 * half + m_diameter)));
    layout()->setContentsMargins(0, int(std::lround(half - withCount.top())), 0, 0);
}

void UploadStatusIcon::changeEvent(QEvent *event)
{
    // The busy count follows the look without rebuilding the light; an unchanged style repaints
    // nothing.
    if (event->type() == QEvent::PaletteChange)
        applyStyle();
    QWidget::changeEvent(event);
}
