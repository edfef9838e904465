#pragma once

#include "StatusLightHold.h"
#include "StatusLightState.h"
#include "StatusLightStyle.h"

#include <QColor>
#include <QElapsedTimer>
#include <QMarginsF>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <optional>

class QPainter;

// A small round light: a named symbol on a disc, coloured by one of four states, with an
// optional count badge, an optional alert badge, a turning ring while busy and a slow pulse while
// in trouble. It is given plain values only and knows nothing of what it reports.
//
// paint() draws a light into any painter (the tray icon draws the same light into its pixmaps);
// the widget holds a busy state on screen for the style's minimum time, fades colour changes and
// runs a frame timer only while the ring turns or the light pulses. Ring and pulse phases come
// from wall-clock time, so every light on screen moves in step; its frames come at the frame
// boundaries of the window's FrameClock, so the lights and the lists repaint in one pass.
class StatusLight : public QWidget {
    Q_OBJECT
public:
    using State = StatusLightState;

    // Frame intervals while the ring turns (and while a change fades) and while the light pulses.
    // The ring turns a full circle in 1.1 s: 30 frames a second keep it smooth at this size for
    // half the work of 60. A pulse lasts 1.25 s and swings the light's size by 13 % and its
    // opacity by 0.38: at 15 frames a second a frame moves the edge of a 20 px light by a third
    // of a pixel, and a light left in trouble (a window left open without a network) costs half
    // as much for as long as it stays.
    static constexpr int ringFrameMs = 33;
    static constexpr int pulseFrameMs = 66;

    // Everything paint() draws apart from the time.
    struct Face {
        QString systemImage;
        State state = State::ready;      // the state shown
        int badge = 0;                   // 0 or less: no count
        int alert = 0;                   // 0 or less: no alert pill
        std::optional<QColor> fill;      // absent: the style's fill
        std::optional<QColor> readyTint; // absent: the style's ready colour
        StatusLightStyle style;
        bool reduceMotion = false;
        // While a change fades: the colour drawn instead of the state's, and the ring's opacity
        // (absent: the ring shows exactly while busy).
        std::optional<QColor> color;
        std::optional<qreal> ringOpacity;
        // What lies behind the light (a widget's window colour). Given, the state's colour is
        // darkened or lightened where it would not stand out: the symbol and the rings by 3:1
        // from what is behind them, the count beneath by 4.5:1. Absent, the colours are drawn as
        // they are.
        std::optional<QColor> backdrop;
    };

    // Draws the light with its disc in `disc`; wallSeconds sets the ring's turn and the pulse.
    static void paint(QPainter *painter, const QRectF &disc, const Face &face, double wallSeconds);
    // Room the ring, shadow, pulse and badges need around a disc of this diameter.
    static QMarginsF margins(qreal diameter, const StatusLightStyle &style, int badge);
    // Seconds since 1 January 2001 00:00 UTC, the time paint() takes.
    static double wallSeconds();

    static QColor stateColor(State shown, const std::optional<QColor> &readyTint, const StatusLightStyle &style);
    static QColor countColor(State shown, const std::optional<QColor> &readyTint, const StatusLightStyle &style);
    // "7", "99", "99+".
    static QString pillText(int count);
    // The number shown below the light: grouped in the user's locale, never capped.
    static QString belowText(int count);
    // Whether the ring turns / the light pulses for this face (both need frames).
    static bool ringTurns(const Face &face);
    static bool throbs(const Face &face);

    explicit StatusLight(QWidget *parent = nullptr);
    StatusLight(const QString &systemImage, State state, qreal diameter, QWidget *parent = nullptr);

    void setSystemImage(const QString &name);
    void setState(State state);
    void setDiameter(qreal diameter);
    void setFill(const std::optional<QColor> &fill);
    void setBadge(int badge);
    void setReadyTint(const std::optional<QColor> &tint);
    void setAlert(int alert);

    State state() const { return m_state; }
    State shownState() const { return m_hold.shown(); }
    qreal diameter() const { return m_diameter; }
    int badge() const { return m_badge; }
    int alert() const { return m_alert; }
    const StatusLightStyle &lightStyle() const { return m_style; }
    // Where the disc lies inside the widget.
    QRectF discRect() const;
    // What the widget would draw now (the fades applied).
    Face face() const;
    // The frame timer's interval while it runs, else 0.
    int frameInterval() const { return m_frames.isActive() ? m_frameMs : 0; }

    // Re-reads the style in force; called by StatusLightStyle::set() on the containers above.
    void styleInForceChanged();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyState();
    void shownMayHaveChanged(State before, const QColor &colorBefore);
    void scheduleHoldEnd();
    void updateFrames();
    void relayout();
    qreal fadeProgress() const;

    QString m_systemImage;
    State m_state = State::ready;
    qreal m_diameter = 22;
    std::optional<QColor> m_fill;
    std::optional<QColor> m_readyTint;
    int m_badge = 0;
    int m_alert = 0;
    StatusLightStyle m_style;
    bool m_onScreen = false;
    StatusLightHold m_hold;
    QTimer m_holdTimer;
    QTimer m_frames;
    int m_frameMs = 0;
    // The fade of the last colour or state change.
    QElapsedTimer m_fadeClock;
    QColor m_fadeFrom;
    bool m_fadeRingFrom = false;
};
