#include "SteadyBoxLayout.h"

namespace {
// What a box layout computes its children's places from, nested box layouts item by item (their
// own totals are cached and not yet brought up to date when a child asks). False when a nested
// layout is of another kind.
bool readInputs(const QBoxLayout *box, QList<SteadyBoxLayout::Input> &out)
{
    SteadyBoxLayout::Input own;
    own.kind = 1;
    own.direction = int(box->direction());
    own.spacing = box->spacing();
    own.margins = box->contentsMargins();
    own.alignment = int(box->alignment());
    own.enabled = box->isEnabled();
    out << own;
    for (int i = 0; i < box->count(); ++i) {
        QLayoutItem *item = box->itemAt(i);
        if (QLayout *nested = item->layout()) {
            const auto *nestedBox = qobject_cast<const QBoxLayout *>(nested);
            if (!nestedBox)
                return false;
            SteadyBoxLayout::Input place;
            place.kind = 2;
            place.stretch = box->stretch(i);
            place.alignment = int(item->alignment());
            out << place;
            if (!readInputs(nestedBox, out))
                return false;
            continue;
        }
        SteadyBoxLayout::Input in;
        in.hint = item->sizeHint();
        in.minimum = item->minimumSize();
        in.maximum = item->maximumSize();
        in.expanding = int(item->expandingDirections());
        in.empty = item->isEmpty();
        in.stretch = box->stretch(i);
        in.alignment = int(item->alignment());
        if (item->hasHeightForWidth())
            in.heightForWidth = item->heightForWidth(item->geometry().width());
        out << in;
    }
    return true;
}
} // namespace

SteadyBoxLayout::SteadyBoxLayout(Direction direction, QWidget *parent) : QBoxLayout(direction, parent) {}

void SteadyBoxLayout::invalidate()
{
    QList<Input> now;
    const bool readable = readInputs(this, now);
    // Laid out (its rect is cleared when a request passes), by the same inputs: every child
    // keeps its place, and the child that asked repaints itself.
    if (readable && m_known && geometry().isValid() && now == m_inputs) {
        ++m_kept;
        return;
    }
    m_inputs = std::move(now);
    m_known = readable;
    QBoxLayout::invalidate();
}
