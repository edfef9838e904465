#pragma once

#include <QAbstractButton>
#include <QWidget>

// A disclosure group whose whole label row, not only the arrow, folds and unfolds it; the chevron
// sits at the leading or the trailing end of the row.
class TappableDisclosureGroup : public QWidget {
    Q_OBJECT
public:
    enum class ChevronPlacement { Leading, Trailing };

    TappableDisclosureGroup(const QString &label, QWidget *content, ChevronPlacement placement, bool expanded = false,
                            QWidget *parent = nullptr);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    ChevronPlacement placement() const { return m_placement; }
    QAbstractButton *header() const { return m_header; }
    QWidget *content() const { return m_content; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    ChevronPlacement m_placement;
    QAbstractButton *m_header;
    QWidget *m_content;
};
