#pragma once

#include "LogLine.h"

#include <QColor>
#include <QPlainTextEdit>

// The viewer's text area: read-only, selectable, monospaced, each line coloured by its level.
// It rebuilds only when the viewer hands it a new version of its lines, with one format per run
// of equal levels. Plain lines carry no colour of their own, so they follow the palette.
class LogTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogTextView(QWidget *parent = nullptr);

    void setColors(const QColor &error, const QColor &info, const QColor &debug);
    // Rebuilds when version differs from the one shown; otherwise nothing happens at all.
    void showLines(const QList<LogLine> &lines, int version);

    int rebuildCount() const { return m_rebuilds; }
    int shownVersion() const { return m_lastVersion; }

    struct Run {
        LogLine::Level level;
        qsizetype length; // UTF-16 units, line feeds included
        bool operator==(const Run &) const = default;
    };
    static QList<Run> runs(const QList<LogLine> &lines);

private:
    void rebuild(const QList<LogLine> &lines);

    QColor m_error, m_info, m_debug;
    int m_lastVersion = -1;
    int m_rebuilds = 0;
};
