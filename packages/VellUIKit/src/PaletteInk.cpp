/*
 * Gives one colour role of a widget a colour computed from the palette around it, and computes it
 * anew when the palette, parent or style changes. follow() attaches a PaletteInk as a child of the
 * widget, which therefore owns it; refresh() recomputes on demand.
 */
#include "PaletteInk.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

PaletteInk::PaletteInk(QWidget *widget, Ink ink, QPalette::ColorRole role)
    : QObject(widget)
    , m_widget(widget)
    , m_ink(std::move(ink))
    , m_role(role)
{
    widget->installEventFilter(this);
}

void PaletteInk::follow(QWidget *widget, Ink ink, QPalette::ColorRole role)
{
    // Two inks for one role would overwrite each other, so the earlier one goes first. Inks for
    // other roles stay.
    for (PaletteInk *old : widget->findChildren<PaletteInk *>(QString(), Qt::FindDirectChildrenOnly))
        if (old->m_role == role)
            delete old;
    (new PaletteInk(widget, std::move(ink), role))->apply();
}

void PaletteInk::refresh(QWidget *widget)
{
    for (PaletteInk *ink : widget->findChildren<PaletteInk *>(QString(), Qt::FindDirectChildrenOnly))
        ink->apply();
}

// The colour is computed from the surroundings and not from the widget's own palette, which
// already holds the last computed ink and would feed it back.
QPalette PaletteInk::inherited(const QWidget *widget)
{
    if (const QWidget *parent = widget->parentWidget(); parent && !widget->isWindow())
        return parent->palette();
    return QApplication::palette(widget);
}

void PaletteInk::apply()
{
    // setPalette() below sends a PaletteChange, which eventFilter() answers with apply(); the flag
    // stops that recursion.
    if (m_applying)
        return;
    m_applying = true;
    // The active colours: a page disabled while it is hidden must not hand its dimmed colours
    // to the text it shows later.
    QPalette base = inherited(m_widget);
    base.setCurrentColorGroup(QPalette::Active);
    const QColor ink = m_ink(base);
    QPalette p = m_widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, m_role, ink);
    // Disabled text keeps the look's own dimmed colour.
    p.setColor(QPalette::Disabled, m_role, inherited(m_widget).color(QPalette::Disabled, m_role));
    m_widget->setPalette(p);
    m_applying = false;
}

bool PaletteInk::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange ||
                                event->type() == QEvent::StyleChange))
        apply();
    return QObject::eventFilter(watched, event);
}
