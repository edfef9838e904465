#pragma once

#include <QList>

// An sRGB colour as its own component values. Most colours carry red, green, blue and alpha; a
// grey colour carries grey and alpha; a colour may carry none at all. Equality compares the
// components exactly, so two colours that differ only in alpha are different.
class VellColor {
public:
    VellColor() = default;

    static VellColor rgba(double red, double green, double blue, double alpha = 1.0);
    static VellColor grey(double white, double alpha = 1.0);
    static VellColor fromComponents(QList<double> components);
    static VellColor opaqueBlack() { return rgba(0, 0, 0, 1); }
    static VellColor opaqueWhite() { return rgba(1, 1, 1, 1); }

    const QList<double> &components() const { return m_components; }

    bool operator==(const VellColor &) const = default;

private:
    QList<double> m_components;
};
