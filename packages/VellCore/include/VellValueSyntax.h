#pragma once

#include "VellColor.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The text forms of values in template, canvas and package files. Reading and writing never
// depend on the user's locale: a decimal point is always ".".
namespace VellValueSyntax {

// A whole text of: optional sign, digits, optional fraction, optional exponent. No blanks, no
// leftovers; values that overflow to infinity do not read.
std::optional<double> number(QStringView text);
// Optional "+" or "-", decimal digits only, within the signed 64-bit range.
std::optional<qint64> integer(QStringView text);
// "yes", "true" or "1" in any letter case.
bool boolean(QStringView text);
// Two numbers, after removing blanks and braces and dropping empty pieces between commas:
// "{100, 200}", "100,200", "{100,,200}".
std::optional<QSizeF> size(QStringView text);
// Four numbers in the same manner: "{{x, y}, {width, height}}".
std::optional<QRectF> rect(QStringView text);
// "#RRGGBB" or "#RRGGBBAA" (the "#" and surrounding blanks optional), hexadecimal digits only.
std::optional<VellColor> colorFromHex(QStringView text);

// Integers below 1e9 in magnitude as plain decimals, anything else as "%.15g" unless that would
// read back as infinity (next to the largest double), then the shortest text that reads back
// exactly; none for a value that is not finite.
std::optional<QString> numberText(double value);
// "{{x, y}, {width, height}}" of the normalised rectangle, each value rounded half away from
// zero; none when a value is not finite or its rounded value leaves the 64-bit range.
std::optional<QString> frameText(const QRectF &rect);
// "#RRGGBBAA" in upper case from the colour's own components (grey and alpha for two
// components, "#000000FF" for any count other than two or at least four); none when a
// component is not finite.
std::optional<QString> colorText(const VellColor &color);
inline QString flagText(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace VellValueSyntax
