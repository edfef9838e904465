/*
 * Turns the viewer's lines into coloured text in a plain text widget. showLines compares version
 * numbers, not contents, and on a change rebuild joins the lines into one string and inserts it
 * slice by slice, as runs divides it. Colours are read during a rebuild, so setColors alone leaves
 * the shown text as it is; the caller has to pass a new version afterwards.
 */
#include "LogTextView.h"

#include "ScaledFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

LogTextView::LogTextView(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_error(Qt::red)
    , m_info(Qt::blue)
    , m_debug(Qt::gray)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Text built through a cursor would otherwise pile up in the undo stack at every rebuild.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Monospaced at the small size of the surrounding font.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont small = scaledFont(QApplication::font(), 0.85);
    // pixelSize() is -1 for a font sized in points, so the size is copied in whichever unit the
    // source font uses.
    if (small.pixelSize() > 0)
        font.setPixelSize(small.pixelSize());
    else
        font.setPointSizeF(small.pointSizeF());
    setFont(font);
    document()->setDocumentMargin(8);
    // The viewer's background shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void LogTextView::setColors(const QColor &error, const QColor &info, const QColor &debug)
{
    m_error = error;
    m_info = info;
    m_debug = debug;
}

void LogTextView::showLines(const QList<LogLine> &lines, int version)
{
    // The first version passed must differ from the initial -1, or nothing is shown.
    if (version == m_lastVersion)
        return;
    m_lastVersion = version;
    rebuild(lines);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// Counts one extra unit per line for its line feed, so the lengths add up to the size of rebuild's
// text. Error lines "ab" and "c" followed by an Info line "d" give {Error, 5} and {Info, 2}, which
// rebuild cuts at 0 and 5.
QList<LogTextView::Run> LogTextView::runs(const QList<LogLine> &lines)
{
    QList<Run> out;
    for (const LogLine &line : lines) {
        const qsizetype length = line.text.size() + 1;
        if (!out.isEmpty() && out.last().level == line.level)
            out.last().length += length;
        else
            out.append(Run{line.level, length});
    }
    return out;
}

void LogTextView::rebuild(const QList<LogLine> &lines)
{
    ++m_rebuilds;
    qsizetype size = 0;
    for (const LogLine &line : lines)
        size += line.text.size() + 1;
    QString text;
    text.reserve(size);
    for (const LogLine &line : lines) {
        text.append(line.text);
        text.append(u'\n');
    }

    QTextDocument *doc = document();
    doc->clear();
    QTextCursor cursor(doc);
    // One edit block around the insertions lets the layout catch up once instead of after every
    // run.
    cursor.beginEditBlock();
    qsizetype at = 0;
    for (const Run &run : runs(lines)) {
        QTextCharFormat format;
        switch (run.level) {
        case LogLine::Level::Error:
            format.setForeground(m_error);
            break;
        case LogLine::Level::Info:
            format.setForeground(m_info);
            break;
        case LogLine::Level::Debug:
            format.setForeground(m_debug);
            break;
        case LogLine::Level::Plain:
            break; // the palette's text colour, light or dark
        }
        cursor.insertText(text.sliced(at, run.length), format);
        at += run.length;
    }
    cursor.endEditBlock();
}
