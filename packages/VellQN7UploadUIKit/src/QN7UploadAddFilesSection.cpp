/*
 * Shows the station's drop zone in a titled section; the constructor casts the section's content
 * back to the zone type it passed in, so the two must match.
 */
#include "QN7UploadAddFilesSection.h"

#include "QN7DropZone.h"

QN7UploadAddFilesSection::QN7UploadAddFilesSection(QN7UploadStation *station, QWidget *parent)
    : QN7Section(QStringLiteral("Add Files"), new QN7DropZone(station), nullptr, parent)
{
    m_zone = static_cast<QN7DropZone *>(content());
}
