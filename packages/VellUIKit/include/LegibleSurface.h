#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QWidget>

// The shape of a legible surface: a card with rounded corners of a given radius, or a capsule.
class LegibleSurfaceShape {
public:
    enum class Kind { Card, Capsule };

    static LegibleSurfaceShape card(qreal cornerRadius) { return {Kind::Card, cornerRadius}; }
    static LegibleSurfaceShape capsule() { return {Kind::Capsule, 0}; }

    Kind kind() const { return m_kind; }
    qreal cornerRadius() const { return m_radius; }
    // The corner radius this shape has in rect (a capsule's is half the shorter side).
    qreal radiusIn(const QRectF &rect) const;
    QPainterPath path(const QRectF &rect) const;

    bool operator==(const LegibleSurfaceShape &) const = default;

private:
    LegibleSurfaceShape(Kind kind, qreal radius) : m_kind(kind), m_radius(radius) {}
    Kind m_kind;
    qreal m_radius;
};

// Keeps a widget readable over busy content: the content inset by padding on a translucent card
// or capsule. A translucent fill of the window colour stands for the blurred material of other
// desktops, which Qt Widgets does not draw.
class LegibleSurface : public QWidget {
    Q_OBJECT
public:
    LegibleSurface(QWidget *content, const LegibleSurfaceShape &shape, qreal padding, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    LegibleSurfaceShape shape() const { return m_shape; }
    qreal padding() const { return m_padding; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
    LegibleSurfaceShape m_shape;
    qreal m_padding;
};

// content on a legible surface (the surface takes ownership of content).
LegibleSurface *legibleOverArtwork(QWidget *content, const LegibleSurfaceShape &shape, qreal padding);
