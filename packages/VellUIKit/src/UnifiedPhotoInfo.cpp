/*
 * Reads a photo's sidecar property list into labelled rows for display, grouped as extra,
 * composite and colour rows. plistInfo loads the file, takes the composite settings from a nested
 * dictionary or, without one, from the top level, and passes their text entries to the row
 * builders. Fixed tables set which adjustment and colour keys are shown, under which label and in
 * what order. Values that aren't text give no row.
 */
#include "UnifiedPhotoInfo.h"

#include "PropertyList.h"

#include <algorithm>

namespace {

struct LabelledKey {
    const char *key;
    const char *label;
};

constexpr LabelledKey colorTable[] = {
    {"autoEnhance", "Auto Enhance"}, {"subjectOnly", "Subject Only"}, {"brightness", "Brightness"},
    {"contrast", "Contrast"},        {"saturation", "Saturation"},    {"warmth", "Warmth"},
    {"shadows", "Shadows"},          {"highlights", "Highlights"},
};

constexpr LabelledKey adjustmentTable[] = {
    {"adjustment_scale", "Scale"},
    {"adjustment_offsetX", "Offset X"},
    {"adjustment_offsetY", "Offset Y"},
};

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// An empty dictionary passes, since there is no value to fail the test.
bool isTextDictionary(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = value.toMap();
    // A QMap iterator dereferences to the value, so isText sees values and not keys.
    return std::all_of(map.cbegin(), map.cend(), isText);
}

// A non-empty text value; the label takes its plural form when the value lists several.
void appendTextRow(QList<UnifiedPhotoInfo::Row> &rows, const QVariantMap &sidecar, const char *key,
                   const char *singular, const char *plural = nullptr)
{
    const QVariant value = sidecar.value(QLatin1StringView(key));
    if (!isText(value) || value.toString().isEmpty())
        return;
    const QString text = value.toString();
    // A comma marks a list: "a,b" under "email" is labelled Emails, "a" Email. A key without a
    // plural form keeps its one label.
    const char *label = plural && text.contains(u',') ? plural : singular;
    rows.append({QString::fromLatin1(label), text});
}

// One row per table key present, in the table's order, whatever the order of the keys stored.
template <size_t N>
void appendTableRows(QList<UnifiedPhotoInfo::Row> &rows, const QMap<QString, QString> &settings,
                     const LabelledKey (&table)[N])
{
    // An empty text still gets a row here, unlike in appendTextRow; only a missing key is left
    // out.
    for (const LabelledKey &entry : table) {
        const auto found = settings.constFind(QLatin1StringView(entry.key));
        if (found != settings.constEnd())
            rows.append({QString::fromLatin1(entry.label), *found});
    }
}

} // namespace

UnifiedPhotoInfo::SidecarRows UnifiedPhotoInfo::plistInfo(const QString &sidecarPath)
{
    const std::optional<QVariantMap> sidecar = PropertyList::readDictionaryFile(sidecarPath);
    // A file that can't be read gives the same empty result as a sidecar with nothing to show.
    if (!sidecar)
        return {};

    SidecarRows rows;
    appendTextRow(rows.extraRows, *sidecar, "email", "Email", "Emails");
    appendTextRow(rows.extraRows, *sidecar, "code", "Code", "Codes");
    appendTextRow(rows.extraRows, *sidecar, "account", "Account");
    appendTextRow(rows.extraRows, *sidecar, "locationid", "Location");

    const QVariant composite = sidecar->value(QStringLiteral("compositeMetaData"));
    // Once the nested dictionary exists, even empty, the top level is not searched for composite
    // settings. Colour rows come from the nested form only.
    if (composite.typeId() == QMetaType::QVariantMap) {
        const QVariantMap metadata = composite.toMap();
        rows.compositeRows = compositeRowsFrom(textEntries(metadata));
        const QVariant colors = metadata.value(QStringLiteral("colorSettings"));
        // Colours are all or nothing: one value that isn't text drops the group, while composite
        // entries are filtered one by one.
        if (isTextDictionary(colors))
            rows.colorRows = colorRowsFrom(textEntries(colors.toMap()));
    } else {
        rows.compositeRows = compositeRowsFrom(textEntries(*sidecar));
    }
    return rows;
}

QList<UnifiedPhotoInfo::Row> UnifiedPhotoInfo::compositeRowsFrom(const QMap<QString, QString> &settings)
{
    const QString subfolder = settings.value(QStringLiteral("template_subfolder"));
    // The subfolder decides whether a template is shown at all: without it, a title or adjustments
    // alone give no rows.
    if (subfolder.isEmpty())
        return {};
    const auto title = settings.constFind(QStringLiteral("template_title"));
    // The subfolder stands in only when the title key is absent; an empty title stays empty.
    QList<Row> rows{{QStringLiteral("Template"), title != settings.constEnd() ? *title : subfolder}};
    appendTableRows(rows, settings, adjustmentTable);
    return rows;
}

QList<UnifiedPhotoInfo::Row> UnifiedPhotoInfo::colorRowsFrom(const QMap<QString, QString> &settings)
{
    QList<Row> rows;
    appendTableRows(rows, settings, colorTable);
    return rows;
}

QMap<QString, QString> UnifiedPhotoInfo::textEntries(const QVariantMap &dictionary)
{
    QMap<QString, QString> texts;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        if (isText(it.value()))
            texts.insert(it.key(), it.value().toString());
    }
    return texts;
}
