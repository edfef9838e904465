#pragma once

#include <QAbstractButton>
#include <QColor>

// A rounded toggle for one log level: filled in its colour with a check mark when on, outlined
// with a crossed eye when off. The colour is fixed; the viewer's style does not change it.
class LevelChip : public QAbstractButton {
    Q_OBJECT
public:
    LevelChip(const QString &title, const QColor &color, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;
    QColor m_color;
};
