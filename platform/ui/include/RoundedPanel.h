#pragma once

#include <QPainter>
#include <QWidget>

#include <optional>

// A widget that draws a rounded rectangle behind its children in colours of its palette: a
// search field's tinted well, a capsule behind a busy sign, a list's outlined frame.
class RoundedPanel : public QWidget {
public:
    struct Look {
        QPalette::ColorRole fill = QPalette::Base;
        qreal fillAlpha = 1.0;
        std::optional<QPalette::ColorRole> outline; // a 1-pixel line, when set
        qreal radius = 8;                           // negative: half the height (a capsule)
    };

    explicit RoundedPanel(const Look &look, QWidget *parent = nullptr) : QWidget(parent), m_look(look) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(m_look.fill);
        fill.setAlphaF(fill.alphaF() * m_look.fillAlpha);
        p.setBrush(fill);
        QRectF r = QRectF(rect());
        if (m_look.outline) {
            p.setPen(QPen(palette().color(*m_look.outline), 1));
            r.adjust(0.5, 0.5, -0.5, -0.5);
        } else {
            p.setPen(Qt::NoPen);
        }
        const qreal radius = m_look.radius < 0 ? r.height() / 2 : m_look.radius;
        p.drawRoundedRect(r, radius, radius);
    }

private:
    Look m_look;
};
