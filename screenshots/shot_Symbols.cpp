// The named-symbol table as one sheet: every name beside its icon, to check the mapping by eye.
#include "NamedSymbol.h"
#include "Shot.h"

#include <QApplication>
#include <QPainter>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Shot::init(argc, argv);
    Shot::lightAndDark([](const QString &suffix) {
        const QStringList names = NamedSymbol::names();
        const int cols = 3, rowH = 26, colW = 300;
        // Rounds up, so a last column that is not full still fits: 20 names in 3 columns need 22 /
        // 3 = 7 rows.
        const int rows = (names.size() + cols - 1) / cols;
        QImage img(cols * colW, rows * rowH + 8, QImage::Format_ARGB32_Premultiplied);
        const QPalette pal = QApplication::palette();
        img.fill(pal.color(QPalette::Window));
        QPainter p(&img);
        p.setFont(QApplication::font());
        for (int i = 0; i < names.size(); ++i) {
            // Names run down each column before the next begins. With 7 rows, item 9 is in column
            // 1, row 2, at x 308 and y 56.
            const int x = (i / rows) * colW + 8, y = (i % rows) * rowH + 4;
            NamedSymbol::paint(&p, QRectF(x, y + 2, 18, 18), names[i], pal.color(QPalette::WindowText));
            p.setPen(pal.color(QPalette::WindowText));
            // The text begins 26 pixels after the icon's left edge and ends where the next column
            // starts.
            p.drawText(QRect(x + 26, y, colW - 34, rowH), Qt::AlignVCenter, names[i]);
        }
        p.end();
        Shot::saveImage(img, QStringLiteral("symbols") + suffix);
    });
    return 0;
}
