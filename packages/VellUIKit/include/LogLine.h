#pragma once

#include <QByteArrayView>
#include <QString>

// One line of a log file as the viewer shows it, with the level read from its tag.
struct LogLine {
    enum class Level { Error, Info, Debug, Plain };

    QString text;
    Level level = Level::Plain;

    LogLine() = default;
    // The level comes from the text's tag.
    explicit LogLine(const QString &text);
    LogLine(QString text, Level level) : text(std::move(text)), level(level) {}

    // The tag right after the 23-character timestamp (bytes 23 to 27) decides; failing that, the
    // first of " [E] ", " [D] ", " [I] " found anywhere; else plain.
    static Level levelOf(QByteArrayView utf8);

    bool operator==(const LogLine &) const = default;
};
