#pragma once

#include <QWidget>

// The orange "RAW" capsule with its 8-point margin; it lets every click through to the photo.
class RawBadge : public QWidget {
    Q_OBJECT
public:
    explicit RawBadge(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    static constexpr int kMargin = 8;

protected:
    void paintEvent(QPaintEvent *event) override;
};
