#include "VersionFooter.h"

#include "AppVersionInfo.h"
#include "TextStyle.h"

VersionFooter::VersionFooter(QWidget *parent)
    : QLabel(text(), parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setContentsMargins(0, 6, 0, 6);
    setFont(textStyleFont(TextStyle::caption2));
    QPalette p = palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.45);
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
}

QString VersionFooter::text()
{
    const AppVersionInfo &info = AppVersionInfo::current();
    return (QStringList{info.appName()} + info.aboutLines()).join(QStringLiteral(" · "));
}
