#pragma once

#include "QN7AccountCheckRow.h"

// What the tests read off the row and the button they click. Not part of its interface: the
// program only places the row.
struct QN7AccountCheckRowTesting {
    // The text as plain words.
    static QString text(const QN7AccountCheckRow &row) { return row.text(); }
    // The symbol's name; empty while checking.
    static QString symbolName(const QN7AccountCheckRow &row) { return row.symbolName(); }
    static bool showsSpinner(const QN7AccountCheckRow &row) { return row.showsSpinner(); }
    static QToolButton *recheckButton(const QN7AccountCheckRow &row) { return row.m_button; }
};
