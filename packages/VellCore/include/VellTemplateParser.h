#pragma once

#include "VellParseError.h"
#include "VellTemplate.h"

#include <QHash>

// Reads a template XML file into a VellTemplate, event by event. One object serves one file:
// it accumulates, so a second parse would append the second file's layers.
class VellTemplateParser {
public:
    VellTemplateParser() = default;

    // Throws VellParseError.
    VellTemplate parse(const QString &path);
    // The same over bytes already in memory; never cannotOpen.
    VellTemplate parseData(const QByteArray &data);

    // The event handler operations.
    void startElement(const QString &name, const QHash<QString, QString> &attributes);
    void characters(QStringView text);
    void endElement(const QString &name);

    // For each layer read, in order: the reader's offset just past its start tag (UTF-16 units
    // of the decoded text, a byte order mark not counted), so an editor can prove that the
    // element it changes is the one read as that layer.
    const QList<qint64> &layerTagEnds() const { return m_layerTagEnds; }

private:
    void resetLayer(const QHash<QString, QString> &attributes);
    void finishLayer();

    QSizeF m_size{0, 0};
    QList<VellLayer> m_layers;
    QList<qint64> m_layerTagEnds;
    qint64 m_lastTagEnd = -1;
    qint64 m_layerTagEnd = -1;

    std::optional<QString> m_layerType;
    QRectF m_layerFrame;
    qint64 m_layerZindex = 0;
    std::optional<QString> m_filepath, m_key, m_string, m_fontName;
    double m_fontSize = 0;
    std::optional<VellColor> m_color;
    VellGravity m_gravity = VellGravity::fill;
    bool m_hasMovableFrame = false;
    bool m_hasReplaceableContent = false;
    std::optional<QString> m_textAlignment;
    bool m_hideExtension = false;
    bool m_hideImageNumber = false;
    std::optional<QString> m_prefixString;
    bool m_excludeFromPrintToFile = false;
    bool m_excludeFromPrintToPrinter = false;
    double m_rotation = 0;
    bool m_autorotate = false;
    double m_textOpacity = 1.0;

    double m_pendingShadowBlur = 0;
    std::optional<VellColor> m_pendingShadowColor;
    QSizeF m_pendingShadowOffset{0, 0};
    std::optional<VellShadowAttrs> m_shadow;
    bool m_pendingBorderClipsContent = false;
    std::optional<VellColor> m_pendingBorderColor;
    double m_pendingBorderWidth = 0;
    std::optional<VellBorderAttrs> m_border;
    std::optional<VellColor> m_pendingBackgroundColor;
    std::optional<VellBackgroundAttrs> m_background;

    QString m_currentText;
};
