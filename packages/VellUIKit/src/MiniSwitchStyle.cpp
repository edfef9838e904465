/*
 * Turns the indicators of check boxes below a chosen root widget into switches. apply() hangs one
 * Follower on the root; it hands the shared style to the check boxes already there and, as an
 * event filter on the widgets, to those added later. The style passes everything but the check box
 * indicator and its metrics on to Fusion.
 */
#include "MiniSwitchStyle.h"

#include "MiniSwitch.h"

#include <QCheckBox>
#include <QChildEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// Follows a form's widgets: every check box that appears below it gets the style.
class Follower : public QObject {
public:
    using QObject::QObject;
    void cover(QObject *object)
    {
        if (auto *box = qobject_cast<QCheckBox *>(object)) {
            // Setting a style again would repolish the box and send it another StyleChange, and
            // cover() can meet the same box several times.
            if (box->style() != MiniSwitchStyle::shared())
                box->setStyle(MiniSwitchStyle::shared());
        }
        if (!object->isWidgetType())
            return;
        // Installing a filter that is already there only moves it to the front, so covering a
        // widget twice doesn't deliver its events twice.
        object->installEventFilter(this);
        for (QObject *child : object->children())
            cover(child);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A widget moved in whole comes with ChildAdded; one built with its parent is complete
        // only by the time it is polished.
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
            cover(static_cast<QChildEvent *>(event)->child());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

MiniSwitchStyle::MiniSwitchStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

MiniSwitchStyle *MiniSwitchStyle::shared()
{
    // setStyle() takes no ownership, so one object can serve all boxes. The QPointer turns null if
    // the style is destroyed, and the next call then makes a new one.
    static QPointer<MiniSwitchStyle> style;
    if (!style)
        style = new MiniSwitchStyle;
    return style;
}

void MiniSwitchStyle::apply(QWidget *root)
{
    // Found by name: without a meta-object of its own, findChild<Follower *> would match any child.
    const QString name = QStringLiteral("vellMiniSwitchFollower");
    auto *follower = static_cast<Follower *>(root->findChild<QObject *>(name, Qt::FindDirectChildrenOnly));
    if (!follower) {
        follower = new Follower(root);
        follower->setObjectName(name);
    }
    follower->cover(root);
}

int MiniSwitchStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    // The indicator's size must come from MiniSwitch::size(), as paint() draws at that size
    // whatever room it is given.
    case PM_IndicatorWidth:
        return MiniSwitch::size().width();
    case PM_IndicatorHeight:
        return MiniSwitch::size().height();
    case PM_CheckBoxLabelSpacing:
        return 6;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void MiniSwitchStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    MiniSwitch::Look look;
    look.on = option->state & State_On;
    look.enabled = option->state & State_Enabled;
    look.focused = option->state & State_HasFocus;
    look.pressed = option->state & State_Sunken;
    MiniSwitch::paint(painter, option->rect, look, option->palette);
}
