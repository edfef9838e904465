/*
 * Supplies the colours, labels, fonts and date formats the network views have in common. A tint is
 * turned into a fixed colour when a label is made, so the label also records its tint, and its
 * symbol if it has one, as properties. After a palette change retint() reads them back and applies
 * them again. Labels therefore have to be coloured through setTint() or setSymbol() for later
 * retinting to reach them.
 */
#include "NetworkViewParts.h"

#include "NamedSymbol.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLayout>

QColor networkTintColor(NetworkTint tint, const QPalette &palette)
{
    // The look is judged by the palette itself: a window darker than its text counts as dark.
    const bool dark = palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
    switch (tint) {
    case NetworkTint::primary:
        return palette.color(QPalette::WindowText);
    case NetworkTint::secondary: {
        const QColor text = palette.color(QPalette::WindowText);
        const QColor window = palette.color(QPalette::Window);
        // Takes 60 percent of the text colour and 40 of the window's. Black text on white gives (0
        // * 60 + 255 * 40) / 100 = 102 per channel, a dark grey.
        const auto mix = [](int a, int b) { return (a * 60 + b * 40) / 100; };
        return QColor(mix(text.red(), window.red()), mix(text.green(), window.green()),
                      mix(text.blue(), window.blue()));
    }
    case NetworkTint::green:
        return dark ? QColor(0x3f, 0xc8, 0x5c) : QColor(0x1a, 0x7f, 0x37);
    case NetworkTint::orange:
        return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xb8, 0x5c, 0x00);
    case NetworkTint::red:
        return dark ? QColor(0xff, 0x5a, 0x4f) : QColor(0xcf, 0x22, 0x2e);
    }
    return palette.color(QPalette::WindowText);
}

namespace {
// The colours of an enabled widget: a tint worked out while the widget sits on a disabled page
// would keep the dimmed colours once the page is enabled again.
QPalette activeColours(const QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setCurrentColorGroup(QPalette::Active);
    return palette;
}
} // namespace

namespace NetworkViewParts {

QLabel *textLabel(const QString &text, QWidget *parent, NetworkTint tint)
{
    auto *label = new QLabel(parent);
    // Set before the text, so the label never gets to guess the format from the content.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    setTint(label, tint);
    return label;
}

void setTint(QLabel *label, NetworkTint tint)
{
    QPalette palette = label->palette();
    // Taken from the parent because the label's own palette already holds its last tint; a
    // secondary colour mixed from that would fade further with each retint.
    const QColor color = networkTintColor(tint, activeColours(label->parentWidget() ? label->parentWidget() : label));
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
    label->setProperty("tint", static_cast<int>(tint));
}

void makeSelectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

QLabel *symbolLabel(const QString &name, NetworkTint tint, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    setSymbol(label, name, tint, side);
    return label;
}

void setSymbol(QLabel *label, const QString &name, NetworkTint tint, int side)
{
    const QColor color = networkTintColor(tint, activeColours(label->parentWidget() ? label->parentWidget() : label));
    label->setPixmap(NamedSymbol::pixmap(name, side, color, label->devicePixelRatioF()));
    // retint() later reads the side back from the label's width, so the size has to stay fixed to
    // it.
    label->setFixedSize(side, side);
    label->setProperty("symbol", name);
    label->setProperty("tint", static_cast<int>(tint));
}

void retint(QWidget *root)
{
    // Searches all levels below root, but root itself is not included.
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const QVariant tint = label->property("tint");
        if (!tint.isValid())
            continue;
        const QString symbol = label->property("symbol").toString();
        // Symbols have to be drawn again in the new colour, while text needs only a new palette.
        if (symbol.isEmpty())
            setTint(label, static_cast<NetworkTint>(tint.toInt()));
        else
            setSymbol(label, symbol, static_cast<NetworkTint>(tint.toInt()), label->width());
    }
}

int symbolSide(const QFont &font)
{
    return QFontMetrics(font).ascent() + 1;
}

QFont headline(const QFont &base)
{
    QFont font = base;
    font.setBold(true);
    return font;
}

QFont callout(const QFont &base)
{
    QFont font = base;
    // A font sized in pixels reports -1 here and keeps its size. A 12 point font becomes 11.28.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.94);
    return font;
}

QFont caption(const QFont &base)
{
    QFont font = base;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

QFont monospaced(const QFont &base)
{
    // Only the point size comes from base; its family and weight are not carried over.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF());
    return font;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

void clearLayout(QLayout *layout)
{
    // takeAt() hands the item over to the caller, so it has to be deleted here.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Deleted at once and not later, so this must not be called from within a handler of one
        // of these widgets.
        if (QWidget *widget = item->widget())
            delete widget;
        // Emptied before the item is deleted, because a nested layout is its own item and goes
        // with it.
        if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

namespace {

// Takes the runs of one field letter (at least minRun long) out of a Qt date-time format,
// leaving quoted literals alone, and tidies the separators left behind.
QString withoutField(const QString &format, QChar field, int minRun)
{
    // With "dddd, MMMM d, yyyy", field d and minRun 3, the run of four is dropped and the single d
    // stays. That leaves ", MMMM d, yyyy", and trimming the front gives "MMMM d, yyyy".
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            // A doubled quote, which stands for a literal one, flips this twice and so changes
            // nothing.
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (!quoted && i + run < format.size() && format.at(i + run) == c)
            ++run;
        if (!quoted && c == field && run >= minRun) {
            i += run;
            continue;
        }
        out += format.mid(i, run);
        i += run;
    }
    // A field removed from directly between two commas leaves them side by side.
    out.replace(QStringLiteral(",,"), QStringLiteral(","));
    out = out.simplified();
    while (!out.isEmpty() && (out.front() == u',' || out.front() == u' '))
        out.remove(0, 1);
    while (!out.isEmpty() && (out.back() == u',' || out.back() == u' '))
        out.chop(1);
    return out;
}

} // namespace

QString timeText(const QTime &time, const QLocale &locale)
{
    // A minimum of 1 removes the zone however many letters it has: "h:mm:ss AP t" becomes "h:mm:ss
    // AP".
    return locale.toString(time, withoutField(locale.timeFormat(QLocale::LongFormat), u't', 1));
}

QString dateText(const QDate &date, const QLocale &locale)
{
    // Runs of three or more are the weekday; d and dd are the day of the month and must stay.
    QString format = withoutField(locale.dateFormat(QLocale::LongFormat), u'd', 3);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format);
}

} // namespace NetworkViewParts
