#pragma once

#include "VellSerializerError.h"
#include "VellTemplateEdits.h"

#include <QMap>
#include <QRectF>

// Edits template XML files in place. Only the edited spans change; every other byte (byte order
// mark, line ends, comments, attribute order, entity forms) stays as it was. Layer index k
// names the k-th layer the template reader reads (layers inside comments and layers of unknown
// kind do not count). The result must read back as a template before it replaces the
// destination, atomically. Source and destination may be the same file. Every operation
// throws SerializerError and leaves the destination untouched on failure.
namespace VellTemplateSerializer {

void saveLayerEdits(const QString &source, const QString &destination, const QMap<qint64, QRectF> &frameEdits,
                    const QMap<qint64, QString> &filepathEdits, const QMap<qint64, qint64> &zindexEdits,
                    const QMap<qint64, TextboxEdits> &textboxEdits, const QMap<qint64, StampEdits> &stampEdits);

void saveFrameEdits(const QString &source, const QString &destination, const QMap<qint64, QRectF> &edits);

void deleteLayer(const QString &source, const QString &destination, qint64 index);

// Each appends one layer directly above the layout's closing line.
void appendGraphicLayer(const QString &source, const QString &destination, const QRectF &frame, qint64 zindex,
                        const QString &filepath, bool hasMovableFrame, bool hasReplaceableContent);
void appendImageLayer(const QString &source, const QString &destination, const QRectF &frame, qint64 zindex,
                      const QString &key, const QString &filepath);
void appendTextboxLayer(const QString &source, const QString &destination, const QRectF &frame, qint64 zindex,
                        const QString &string, const QString &fontName, double fontSize, const QString &colorHex,
                        const QString &textAlignment);
void appendStampLayer(const QString &source, const QString &destination, const QRectF &frame, qint64 zindex,
                      const QString &key, const QString &stringFormat, const QString &fontName, double fontSize,
                      const QString &colorHex, const QString &textAlignment);

// Element text with "&", "<", ">" (and a carriage return, which a reader would otherwise turn
// into a line feed) written as references; none when the text holds a character XML forbids.
std::optional<QByteArray> escapedText(const QString &text);

} // namespace VellTemplateSerializer
