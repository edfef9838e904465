#pragma once

#include <QString>
#include <QWidget>

class QPainter;

// A list's group header band: the text, and an orange warning after " · " when there is one, in
// a small medium-weight caption on an opaque band (rows scroll under it when it is pinned).
class QN7ListGroupHeader : public QWidget {
    Q_OBJECT

public:
    explicit QN7ListGroupHeader(QWidget *parent = nullptr);

    void setTexts(const QString &text, const QString &warning);
    QString text() const { return m_text; }
    QString warning() const { return m_warning; }

    static void paint(QPainter *painter, const QRect &rect, const QString &text, const QString &warning,
                      const QPalette &palette, const QFont &baseFont);
    static int height(const QFont &baseFont);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    QString m_warning;
};
