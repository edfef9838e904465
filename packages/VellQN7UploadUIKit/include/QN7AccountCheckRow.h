#pragma once

#include "QN7AccountCheck.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;
class QTimer;

// One line saying what the service last said about the account and location: a coloured symbol,
// a short text (with the event's name when the service gave one, selectable so it can be
// copied) and a small button that asks again. Follows the check's state and isChecking. For
// screen readers the symbol is named by the state and the row's text is the row's and the
// button's description.
class QN7AccountCheckRow : public QWidget {
    Q_OBJECT
public:
    explicit QN7AccountCheckRow(QN7AccountCheck *check, QWidget *parent = nullptr);

    // The state in a word, the symbol's accessible name: "Valid", "Not recognised", ...
    static QString stateWord(QN7AccountCheck::State::Kind kind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend struct QN7AccountCheckRowTesting;

    // What the row shows.
    QString text() const;
    QString symbolName() const; // empty while checking
    bool showsSpinner() const;

    void refresh();
    void updateButton();

    QPointer<QN7AccountCheck> m_check;
    QLabel *m_symbol;
    QLabel *m_text;
    QToolButton *m_button;
    QTimer *m_spin;
    int m_spinStep = 0;
    bool m_busy = false;
    bool m_hovering = false;
    QString m_symbolName;
};
