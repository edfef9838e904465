#pragma once

#include <QAbstractButton>

class ElidedLabel;

// A description on one line, shortened at its end, with a chevron before it; a click unfolds it
// to its full length and folds it again. It is one button for assistive tools, whose hint says
// what the next press does.
class CollapsibleDescription : public QAbstractButton {
    Q_OBJECT
public:
    explicit CollapsibleDescription(const QString &text, bool initiallyExpanded = false, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QString description() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static QString hintFor(bool expanded);

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    ElidedLabel *m_label;
    bool m_expanded = false;
};
