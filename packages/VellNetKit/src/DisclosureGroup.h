#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

// A collapsible group: a header row (chevron, title, a trailing label) that toggles a content
// area below it. The expanded state is the owner's; the group reports clicks and shows what it
// is told.
class DisclosureGroup : public QWidget {
    Q_OBJECT
public:
    DisclosureGroup(const QString &title, QWidget *parent = nullptr);

    QToolButton *toggle() const { return m_toggle; }
    QLabel *trailing() const { return m_trailing; }
    QVBoxLayout *contentLayout() const { return m_contentLayout; }
    QWidget *content() const { return m_content; }

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    QToolButton *m_toggle;
    QLabel *m_trailing;
    QWidget *m_content;
    QVBoxLayout *m_contentLayout;
    bool m_expanded = false;
};
