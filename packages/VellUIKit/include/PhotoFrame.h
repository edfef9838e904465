#pragma once

#include <QColor>
#include <QMarginsF>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

// A photo frame: a mat of margin around the picture (with a deeper chin at the bottom for a
// polaroid), an optional border drawn inside the picture, a drop shadow under the whole, and a
// selection stroke inside the frame's edge. The grid draws its matted and polaroid cells with it;
// PhotoFramed puts any widget in one.
struct PhotoFrame {
    qreal margin = 0;
    qreal chin = 0;
    qreal cornerRadius = 0;
    qreal borderWidth = 0;
    QColor borderColor = Qt::black;
    QColor background = Qt::white;
    bool dropShadow = true;
    qreal shadowRadius = 4;
    qreal shadowYOffset = 2;
    bool selected = false;
    QColor selectionColor;
    qreal selectionWidth = 3;

    bool operator==(const PhotoFrame &) const = default;

    static PhotoFrame photoFrame(qreal margin, qreal chin, qreal cornerRadius, qreal borderWidth,
                                 const QColor &borderColor, const QColor &background, bool dropShadow,
                                 qreal shadowRadius, qreal shadowYOffset, bool selected, const QColor &selectionColor,
                                 qreal selectionWidth);
    // White mat, chin of 2.5 × margin, square corners.
    static PhotoFrame polaroidStyle(qreal margin, bool dropShadow, bool selected, const QColor &accent);
    // White mat with rounded corners.
    static PhotoFrame mattedStyle(qreal margin, qreal cornerRadius, bool dropShadow, bool selected,
                                  const QColor &accent);
    // White mat with a border around the picture and a deeper shadow.
    static PhotoFrame borderedMatStyle(qreal margin, qreal borderWidth, const QColor &borderColor, bool dropShadow,
                                       bool selected, const QColor &accent);

    // The mat around the picture: margin on top, left and right, margin + chin below.
    QMarginsF insets() const { return {margin, margin, margin, margin + chin}; }
    QRectF contentIn(const QRectF &outer) const { return outer.marginsRemoved(insets()); }
    // The frame of a picture of the given aspect fitted, frame included, into space.
    QRectF outerForPicture(const QSizeF &picture, const QRectF &space) const;

    // Shadow and mat, then drawContent in the picture's rectangle, then border and selection.
    void paint(QPainter &p, const QRectF &outer,
               const std::function<void(QPainter &, const QRectF &)> &drawContent) const;
    // The parts above and below the picture, for hosts that draw the picture themselves.
    void paintBehind(QPainter &p, const QRectF &outer) const;
    void paintOver(QPainter &p, const QRectF &outer) const;
};

// Any widget in a photo frame.
class PhotoFramed : public QWidget {
    Q_OBJECT
public:
    PhotoFramed(QWidget *content, const PhotoFrame &frame, QWidget *parent = nullptr);
    void setFrame(const PhotoFrame &frame);
    PhotoFrame frame() const { return m_frame; }
    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF outerRect() const;
    PhotoFrame m_frame;
    QWidget *m_content;
    QWidget *m_over;
};
