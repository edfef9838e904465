#pragma once

#include "DoneUploadEntry.h"
#include "DoneUploadsBreakdown.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The texts of the done list: caption, breakdown, buttons, progress and the two confirmations.
// Counts in the user's locale (grouping separators), byte counts through ByteCount.
namespace QN7DoneTexts {

// "3 today · 120 in folder", "0 today · showing 500 of 1,200", or "Reading doneUpload…".
QString caption(bool loaded, int shown, int total, int today);
// "12 photos · 1 movie · 1 unpaired · 15 files · 4 customers".
QString breakdown(const DoneUploadsBreakdown &counts);
// "m.mp4 + .jpg" for a movie with its thumbnail (the thumbnail's own extension, lower-cased:
// "C.MP4 + .jpeg"), else the file name.
QString rowName(const DoneUploadEntry &entry);
// "code A1", with " · " and the account label when there is one.
QString codeLine(const DoneUploadEntry &entry, const QString &accountLabel);
// The short time alone for a date in today's calendar day, else the abbreviated date and the
// short time.
QString dateText(const QDateTime &date, const QDateTime &now = QDateTime::currentDateTime());
// "photo", "film" or "photo.on.rectangle".
QString kindSymbol(QN7ItemKind kind);
// A photo, or a movie with its thumbnail: half a pair cannot go on its own.
bool isAgainEligible(const DoneUploadEntry &entry);

QString selectAllButton(bool allSelected);
QString againButton(int count);
QString againTooltip(int eligible, int selected);
QString trashButton(int count);
QString moving(int completed, int total);

QString trashTitle(const QList<DoneUploadEntry> &entries);
QString trashMessage(const QList<DoneUploadEntry> &entries);
QString againTitle(int count);
QString againMessage(const QList<DoneUploadEntry> &entries);

} // namespace QN7DoneTexts
