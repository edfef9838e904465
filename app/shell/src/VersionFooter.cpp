#include "VersionFooter.h"

#include "AppVersionInfo.h"

VersionFooter::VersionFooter(QWidget *parent)
    : QLabel(text(), parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setContentsMargins(0, 6, 0, 6);
    QFont f = font();
    if (f.pixelSize() > 0)
        f.setPixelSize(qMax(9, qRound(f.pixelSize() * 0.8)));
    else
        f.setPointSizeF(f.pointSizeF() * 0.8);
    setFont(f);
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
