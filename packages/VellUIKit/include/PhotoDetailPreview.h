#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

// The detail view's ready-made photo: the image fitted on a white mat with a soft shadow, or,
// without an image, a grey 4:3 placeholder with a photo symbol. It never decodes: the host hands
// it a decoded image. It paints from a copy scaled to its size in device pixels, made once per
// size, so a large photo is not resampled at every paint.
class PhotoDetailPreview : public QWidget {
    Q_OBJECT
public:
    explicit PhotoDetailPreview(const QImage &thumbnail = {}, QWidget *parent = nullptr);

    QImage thumbnail() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }

    // Called after each paint that drew the image (not the placeholder); for measuring.
    void setPaintedHook(std::function<void()> hook) { m_paintedHook = std::move(hook); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintImage(QPainter &p);
    void paintPlaceholder(QPainter &p);

    QImage m_image;
    QImage m_scaled;
    QSize m_scaledFor;
    std::function<void()> m_paintedHook;
};
