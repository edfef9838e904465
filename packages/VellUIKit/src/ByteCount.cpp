/*
 * Formats sizes in decimal units, so 1500 bytes read as 1.5 kB in an English locale.
 */
#include "ByteCount.h"

QString ByteCount::text(qint64 bytes, const QLocale &locale)
{
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}
