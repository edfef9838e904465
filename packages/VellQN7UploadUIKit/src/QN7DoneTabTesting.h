#pragma once

#include "QN7DoneTab.h"

// The tab's parts, for the tests that click its buttons and read its texts as a person would.
// Not part of its interface: the program reaches the tab only through its own functions.
struct QN7DoneTabTesting {
    static QLabel *emptyLabel(const QN7DoneTab &tab) { return tab.m_empty; }
    static QLabel *captionLabel(const QN7DoneTab &tab) { return tab.m_caption; }
    static QLabel *breakdownLabel(const QN7DoneTab &tab) { return tab.m_breakdown; }
    static QWidget *selectionBar(const QN7DoneTab &tab) { return tab.m_bar; }
    static QPushButton *selectAllButton(const QN7DoneTab &tab) { return tab.m_selectAll; }
    static QPushButton *againButton(const QN7DoneTab &tab) { return tab.m_again; }
    static QPushButton *trashButton(const QN7DoneTab &tab) { return tab.m_trash; }
    static QProgressBar *removeBar(const QN7DoneTab &tab) { return tab.m_removeBar; }
    static QLabel *movingLabel(const QN7DoneTab &tab) { return tab.m_moving; }
    static QPushButton *selectButton(const QN7DoneTab &tab) { return tab.m_select; }
    static QWidget *footer(const QN7DoneTab &tab) { return tab.m_footer; }
};
