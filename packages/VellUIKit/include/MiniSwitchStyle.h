#pragma once

#include <QProxyStyle>

// The toggle style of settings forms: check boxes drawn as small switches (MiniSwitch), with the
// same label, state and keyboard handling. A style set on a widget does not reach its children,
// so apply() sets it on every check box below a form, now and as they are added.
class MiniSwitchStyle : public QProxyStyle {
    Q_OBJECT
public:
    MiniSwitchStyle();

    // The one instance the forms share (made on first use, main thread).
    static MiniSwitchStyle *shared();
    // Gives every check box at or below root this style, also those added later.
    static void apply(QWidget *root);

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
