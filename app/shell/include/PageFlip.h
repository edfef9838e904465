#pragma once

#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>

class QVariantAnimation;

// Two pages in one place; switching squeezes the shown page's picture to nothing about the
// vertical axis while the next one widens in its place (0.35 s, eased), or cuts straight over
// under reduce motion. The pages stay alive, so a page keeps its state while the other shows.
class PageFlip : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageFlip(QWidget *parent = nullptr);

    static constexpr int durationMs = 350;
    void flipTo(int index);
    bool isFlipping() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_animation;
    QPixmap m_from;
    QPixmap m_to;
    qreal m_progress = 1.0;
    QWidget *m_cover = nullptr;
};
