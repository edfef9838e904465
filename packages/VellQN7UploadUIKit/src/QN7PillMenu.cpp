/*
 * A pill-shaped button that shows the current choice and opens a menu of options, headed by an
 * entry whose value is the empty string. Picking an entry goes through setSelection(), the same
 * path as a call from the owner, which rebuilds the menu, updates the pill and emits
 * selectionChanged(). sizeHint() and paintEvent() rely on the same paddings and chevron size, so
 * they must change together.
 */
#include "QN7PillMenu.h"

#include "AccessibleViews.h"
#include "NamedSymbol.h"
#include "SystemColors.h"
#include "TextStyle.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>

namespace {
constexpr int kPadAcross = 8;
constexpr int kPadUpDown = 3;
constexpr int kGap = 4;
int chevronSide(const QFont &base)
{
    // The chevron's box is a square as high as this font's ascent, so it grows with the base font.
    return QFontMetrics(textStyleFont(TextStyle::caption2, base, QFont::DemiBold)).ascent();
}
} // namespace

QN7PillMenu::QN7PillMenu(const QString &allTitle, const QStringList &options, QWidget *parent)
    : QToolButton(parent)
    , m_allTitle(allTitle)
    , m_options(options)
{
    // The shown choice is the value; the owner names the menu by what it chooses.
    AccessibleViews::setValue(this, QString());
    setPopupMode(QToolButton::InstantPopup);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // setMenu() does not take ownership; the menu is deleted because the button is its parent.
    setMenu(new QMenu(this));
    rebuildMenu();
}

void QN7PillMenu::setSelection(const QString &selection)
{
    // An unchanged value stops here, so a handler that writes the same selection back does not
    // signal again.
    if (selection == m_selection)
        return;
    m_selection = selection;
    rebuildMenu();
    updateGeometry();
    update();
    Q_EMIT selectionChanged(selection);
}

void QN7PillMenu::setOptions(const QStringList &options)
{
    if (options == m_options)
        return;
    // The selection stays as it is and no signal goes out; an entry is checked if its value
    // matches.
    m_options = options;
    rebuildMenu();
}

void QN7PillMenu::rebuildMenu()
{
    QMenu *m = menu();
    m->clear();
    auto *group = new QActionGroup(m);
    auto add = [&](const QString &title, const QString &value) {
        QAction *a = m->addAction(title);
        a->setCheckable(true);
        a->setChecked(value == m_selection);
        a->setData(value);
        group->addAction(a);
        // The value is captured by copy, because the reference passed to the lambda does not
        // outlive the rebuild.
        connect(a, &QAction::triggered, this, [this, value] { setSelection(value); });
    };
    add(m_allTitle, QString());
    for (const QString &o : std::as_const(m_options))
        add(o, o);
    AccessibleViews::setValue(this, shownText());
}

QSize QN7PillMenu::sizeHint() const
{
    const QFontMetrics fm(textStyleFont(TextStyle::caption, font()));
    // A text 40 wide with a chevron 9 wide gives 16 + 40 + 4 + 9 = 69.
    return QSize(kPadAcross * 2 + fm.horizontalAdvance(shownText()) + kGap + chevronSide(font()),
                 kPadUpDown * 2 + fm.height());
}

void QN7PillMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(SystemColors::withOpacity(SystemColors::secondary(pal), 0.12));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QFont f = textStyleFont(TextStyle::caption, font());
    const QFontMetrics fm(f);
    p.setFont(f);
    p.setPen(SystemColors::primary(pal));
    const int side = chevronSide(font());
    // The sum from sizeHint() turned round: 69 wide leaves 69 - 16 - 4 - 9 = 40 for the text, and
    // a narrower pill elides it.
    const QRect text(kPadAcross, 0, width() - 2 * kPadAcross - kGap - side, height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(shownText(), Qt::ElideRight, text.width()));
    // QRect::right() is the last pixel inside, hence the 1: text from 8 with width 40 has right()
    // 47, so the chevron starts at 52.
    NamedSymbol::paint(&p, QRectF(text.right() + 1 + kGap, (height() - side) / 2.0, side, side),
                       QStringLiteral("chevron.down"), SystemColors::primary(pal));
}
