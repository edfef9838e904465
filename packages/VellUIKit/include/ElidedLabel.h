#pragma once

#include <QLabel>

// A one-line plain-text label that shortens its text to its width (at the tail, in the middle …)
// and shows the whole text as its tool tip; with Qt::ElideNone it wraps the full text instead.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, Qt::TextElideMode mode = Qt::ElideRight, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_full; }
    void setElideMode(Qt::TextElideMode mode);

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    QString m_full;
    Qt::TextElideMode m_mode;
};
