#pragma once

#include <QList>
#include <QString>

#include <optional>

// How an upload's progress is drawn over a row's thumbnail; stored under the station key
// "ProgressStyle" as its raw text, `ring` when nothing (or nothing known) is stored.
enum class QN7ProgressStyle { bar, reveal, ring };

// "bar", "reveal", "ring".
QString toString(QN7ProgressStyle style);
// The style of a raw text; none for any other text.
std::optional<QN7ProgressStyle> progressStyleFromString(const QString &raw);
// "Bar under thumbnail", "Dim and reveal", "Ring".
QString progressStyleTitle(QN7ProgressStyle style);
// Every style, in the settings picker's order.
QList<QN7ProgressStyle> allProgressStyles();
