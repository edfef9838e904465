#pragma once

#include "PillTab.h"

#include <QList>
#include <QRectF>
#include <QVariant>
#include <QWidget>

#include <optional>

class QVariantAnimation;
class QTimer;

// A row of pill-shaped tabs in a capsule track, one painted widget. A tap slides the selection
// capsule to the tapped pill with a critically damped spring (about a quarter second); only when
// the capsule has arrived is the selection written, once, with the last tapped value, so that
// whatever the owner switches in response does not move while the capsule still does. Under
// reduce motion the capsule jumps and the selection is written at once.
//
// The owner changes the selection with setSelection: the capsule slides there and nothing is
// written back. selectionChanged is the control's write: emitted for a tap's commit only.
class PillTabs : public QWidget {
    Q_OBJECT

public:
    explicit PillTabs(QWidget *parent = nullptr);
    PillTabs(const QList<PillTab> &tabs, PillTabsSize size, PillTabsStyle style, QWidget *parent = nullptr);
    ~PillTabs() override;

    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant &value);
    // The value drawn as current: the one on its way while a change slides, else the selection.
    QVariant current() const { return m_shown ? *m_shown : m_selection; }

    const QList<PillTab> &tabs() const { return m_tabs; }
    void setTabs(const QList<PillTab> &tabs);
    PillTabsSize pillSize() const { return m_size; }
    void setPillSize(PillTabsSize size);
    void setPillStyle(PillTabsStyle style);

    // Each pill's rectangle in widget coordinates, in tab order.
    QList<QRectF> pillRects() const;
    // Where the selection capsule is drawn now; none when no tab carries the current value.
    std::optional<QRectF> capsuleRect() const;
    // True while the capsule is on its way.
    bool isSliding() const;

    // The pill the keyboard is on: arrows move it, Space or Return choose it. It starts on the
    // selection whenever the control takes focus.
    int focusIndex() const { return m_focusIndex; }
    // Chooses the pill at index as a tap on it does.
    void choose(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The control wrote the selection (after a tap, once the capsule arrived).
    void selectionChanged(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void changeEvent(QEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    struct Metrics;
    Metrics metrics() const;
    int indexOf(const QVariant &value) const;
    int pillAt(const QPointF &pos) const;
    void select(const QVariant &value);
    void commitSelection(const QVariant &value);
    void slideTo(const QVariant &value, bool animate);
    void updateSpinnerTimer();
    void relayout();
    void setFocusIndex(int index);
    void announceSelection(const QVariant &old);

    QList<PillTab> m_tabs;
    PillTabsSize m_size = PillTabsSize::small;
    PillTabsStyle m_style = PillTabsStyle::accent;
    QVariant m_selection;
    std::optional<QVariant> m_shown;
    // The tapped value to write when the capsule arrives.
    std::optional<QVariant> m_commitPending;
    // The capsule's rectangle when the running slide began (none: it appears in place).
    std::optional<QRectF> m_slideFrom;
    QVariantAnimation *m_slide = nullptr;
    QTimer *m_spinnerTimer = nullptr;
    int m_spinnerPhase = 0;
    int m_pressed = -1;
    int m_focusIndex = 0;
    // The size hint the layout around was last asked to lay out by.
    QSize m_askedHint;
};
