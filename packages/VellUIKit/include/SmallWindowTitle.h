#pragma once

#include <QWidget>

// A window's title as the first item of its toolbar: one line in a small semibold font, 16 px from
// the toolbar's leading edge, shortened with "…" when the toolbar is narrow. The text is plain.
class SmallWindowTitle : public QWidget {
    Q_OBJECT
public:
    explicit SmallWindowTitle(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // The text as drawn in the current width.
    QString shownText() const;

    static constexpr int leadingInset = 16;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
};
