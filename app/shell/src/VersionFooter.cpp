/*
 * A centred, wrapping label whose text, the app's name and its about lines, can be selected with
 * the mouse.
 */
#include "VersionFooter.h"

#include "AppVersionInfo.h"
#include "PaletteInk.h"
#include "SystemColors.h"
#include "TextStyle.h"

VersionFooter::VersionFooter(QWidget *parent) : QLabel(text(), parent)
{
    // Keeps QLabel from guessing that the text is rich text.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setContentsMargins(0, 6, 0, 6);
    setFont(textStyleFont(TextStyle::caption2));
    // Tertiary: faint, but still readable as secondary text in either look.
    PaletteInk::follow(this, [](const QPalette &p) {
        const QColor window = p.color(QPalette::Window);
        return SystemColors::legible(SystemColors::withOpacity(p.color(QPalette::WindowText), 0.45), window, 3.0);
    });
}

QString VersionFooter::text()
{
    // Name A with lines B and C gives "A · B · C".
    const AppVersionInfo &info = AppVersionInfo::current();
    return (QStringList{info.appName()} + info.aboutLines()).join(QStringLiteral(" · "));
}
