/*
 * Tests how dropped files become an import plan: which files travel together, under which names,
 * and which are refused. Most cases are rows of plan_data; for each one plan calls the planner and
 * compares the units, the refusals and the log lines. The two render functions turn units and
 * refusals into text, so the expected strings depend on their format. The other tests take single
 * parts: the source and kind of planned files, the search for a free number, the sets of taken
 * names, the folder's name list, the progress fraction and the error values.
 */
#include "QN7ImportPlanner.h"
#include "QN7ImportProgress.h"
#include "QN7ImportError.h"

#include <QTemporaryDir>
#include <QtTest>

// Test columns store their values through the meta type system, so the enum has to be declared, at
// global scope, before a column uses it.
Q_DECLARE_METATYPE(QN7ImportCollision)

namespace {

// Lower case and without dots; names are matched regardless of case, so Clip.MP4 is a movie too.
const QStringList movieExts{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};

// A bare name is put in /drop, while an absolute path stays as it is. That lets a row drop two
// files of one name, such as /x/a.jpg and /y/a.jpg. The files are not created: planning works from
// the names.
QList<QUrl> drop(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path.startsWith(u'/') ? path : QStringLiteral("/drop/") + path));
    return urls;
}

// "~" marks a unit planned under replace that renumbers when busy; "dropped->name" a file placed
// under another name; "*" a file that replaces a waiting one. Units are separated by " ; ".
QString render(const QList<QN7ImportPlanner::PlannedUnit> &units)
{
    QStringList out;
    for (const auto &unit : units) {
        QStringList files;
        for (const auto &file : unit.files) {
            QString text = file.droppedName();
            if (file.name != file.droppedName())
                text += QStringLiteral("->") + file.name;
            if (file.replacing)
                text += u'*';
            files.append(text);
        }
        // Files of one unit are joined by commas, so "~clip.mp4*,clip.mp4.jpg" is a single unit
        // whose movie replaces a waiting file and whose thumbnail doesn't.
        out.append((unit.renumberIfBusy ? QStringLiteral("~") : QString()) + files.join(u','));
    }
    return out.join(QStringLiteral(" ; "));
}

// Empty lists leave no trace, so "" means nothing was refused. The labels come in this fixed
// order, not in the order things happened. The fields left out here, such as imported and
// replaced, are checked directly in plan.
QString render(const QN7ImportResult &r)
{
    QStringList out;
    const auto add = [&](const char *label, const QStringList &list) {
        if (!list.isEmpty())
            out.append(QLatin1String(label) + u'[' + list.join(u',') + u']');
    };
    add("skipped", r.skipped);
    add("notMedia", r.notMedia);
    add("lone", r.skippedLoneHalf);
    add("busy", r.busyFellBackToDuplicate);
    for (const QN7ImportResult::Failure &f : r.failed)
        out.append(QStringLiteral("failed[%1: %2]").arg(f.name, f.reason));
    return out.join(u' ');
}

} // namespace

class tst_QN7ImportPlanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Values are streamed in the order of the columns. waiting and done are names already in the
    // two folders, busy those being uploaded; units, refusals and log are what is expected.
    void plan_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("waiting");
        QTest::addColumn<QStringList>("done");
        QTest::addColumn<QStringList>("busy");
        QTest::addColumn<QN7ImportCollision>("policy");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("refusals");
        QTest::addColumn<QStringList>("log");

        const QStringList none;
        const auto skip = QN7ImportCollision::skip;
        const auto replace = QN7ImportCollision::replace;
        const auto dup = QN7ImportCollision::duplicate;
        const QString alreadyIn = QStringLiteral("QN7 import skipped (already in forUpload): ");
        const auto lone = [](const QString &n) {
            return QStringLiteral(
                       "QN7 import skipped %1: its name is taken — drop the movie and its thumbnail together")
                .arg(n);
        };
        const auto keptBoth = [](const QString &n) {
            return QStringLiteral("QN7 import: %1 is uploading right now — kept both instead of replacing").arg(n);
        };

        // The thumbnail is dropped first, yet the movie leads the unit.
        QTest::newRow("pair is one unit, movie first")
            << QStringList{"clip.mp4.jpg", "clip.mp4"} << none << none << none << dup << "clip.mp4,clip.mp4.jpg"
            << "" << none;
        // Each thumbnail joins its movie's unit, so the pairs come first. The photos keep the
        // order they were dropped in, b before a, and aren't sorted by name.
        QTest::newRow("kinds ordered movies, photos, thumbnails; drop order kept within a kind")
            << QStringList{"b.jpg", "z.mov.jpeg", "clip.mp4.jpg", "clip.mp4", "a.jpg", "z.mov"} << none << none << none
            << dup << "clip.mp4,clip.mp4.jpg ; z.mov,z.mov.jpeg ; b.jpg ; a.jpg"
            << "" << none;
        QTest::newRow("not media counts nowhere")
            << QStringList{"notes.txt", "a.png"} << none << none << none << dup << "a.png"
            << "notMedia[notes.txt]" << QStringList{"QN7 import skipped (not a photo/movie): notes.txt"};
        // Both thumbnails belong to the same movie, x.mp4, so they form one unit even though it
        // wasn't dropped.
        QTest::newRow("thumbnail without its movie stands alone, with its sibling thumbnail")
            << QStringList{"x.mp4.jpg", "x.mp4.jpeg"} << none << none << none << dup << "x.mp4.jpg,x.mp4.jpeg"
            << "" << none;
        // A name in the done folder doesn't count as taken here, even under skip. The done folder
        // matters once a number is being chosen.
        QTest::newRow("only the done folder holds it: own name")
            << QStringList{"a.jpg"} << none << QStringList{"a.jpg"} << none << skip << "a.jpg"
            << "" << none;

        // Names the listing never lists: refused with the reason, whatever the policy.
        const QString unclean =
            QStringLiteral("its name is not valid UTF-8 or holds a control character, so it would never be uploaded");
        const QString hidden = QStringLiteral("its name begins with “.”, so it is hidden and would never be uploaded");
        // The result keeps the name as it was dropped, while the log escapes the newline so that
        // the message stays on one line.
        QTest::newRow("name with a newline")
            << QStringList{"a\nb.jpg", "c.jpg"} << none << none << none << dup << "c.jpg"
            << "failed[a\nb.jpg: " + unclean + "]" << QStringList{"QN7 import FAILED a\\nb.jpg: " + unclean};
        // The byte FF never occurs in UTF-8, so fromUtf8 puts U+FFFD in its place. That character
        // is what marks the name as undecodable.
        QTest::newRow("undecodable name (replacement character)")
            << QStringList{QString::fromUtf8("bad\xFF.jpg")} << none << none << none << dup << ""
            << QString("failed[bad\uFFFD.jpg: " + unclean + "]")
            << QStringList{QString("QN7 import FAILED bad\uFFFD.jpg: " + unclean)};
        // Duplicate would normally number a taken name; the refusal shows that the hidden check
        // comes before the collision check.
        QTest::newRow("hidden ..jpg, even when its name is taken")
            << QStringList{"..jpg"} << QStringList{"..jpg"} << none << none << dup << ""
            << "failed[..jpg: " + hidden + "]" << QStringList{"QN7 import FAILED ..jpg: " + hidden};
        // The refused thumbnail takes no part in the pairing, so the movie is planned alone under
        // its own name.
        QTest::newRow("hidden thumbnail leaves its movie a lone half")
            << QStringList{"clip.mp4", ".clip.mp4.jpg"} << none << none << none << replace << "clip.mp4"
            << "failed[.clip.mp4.jpg: " + hidden + "]" << QStringList{"QN7 import FAILED .clip.mp4.jpg: " + hidden};

        // skip
        QTest::newRow("skip: waiting name, other case")
            << QStringList{"img_1.JPG", "b.jpg"} << QStringList{"IMG_1.jpg"} << none << none << skip << "b.jpg"
            << "skipped[img_1.JPG]" << QStringList{alreadyIn + "img_1.JPG"};
        // Skip judges each half by itself: the waiting movie is refused while its thumbnail, whose
        // name is free, still goes in.
        QTest::newRow("skip: waiting movie, its thumbnail goes alone")
            << QStringList{"clip.mp4", "clip.mp4.jpg"} << QStringList{"clip.mp4"} << none << none << skip
            << "clip.mp4.jpg"
            << "skipped[clip.mp4]" << QStringList{alreadyIn + "clip.mp4"};
        QTest::newRow("skip: waiting thumbnail, its movie goes alone")
            << QStringList{"clip.mp4", "clip.mp4.jpg"} << QStringList{"clip.mp4.jpg"} << none << none << skip
            << "clip.mp4"
            << "skipped[clip.mp4.jpg]" << QStringList{alreadyIn + "clip.mp4.jpg"};
        // Nothing is waiting. The first a.jpg takes the name by being planned, and that is enough
        // for the second to be skipped.
        QTest::newRow("skip: same photo name from two folders")
            << QStringList{"/x/a.jpg", "/y/a.jpg"} << none << none << none << skip << "a.jpg"
            << "skipped[a.jpg]" << QStringList{alreadyIn + "a.jpg"};
        // The name isn't in waiting, but being uploaded makes it taken as well.
        QTest::newRow("skip: busy name") << QStringList{"a.jpg"} << none << none << QStringList{"a.jpg"} << skip << ""
                                         << "skipped[a.jpg]" << QStringList{alreadyIn + "a.jpg"};
        // clip.mp4 is itself free, but the thumbnail being uploaded has the same pair key, which
        // keeps the movie out.
        QTest::newRow("skip: partner of a busy thumbnail")
            << QStringList{"clip.mp4"} << none << none << QStringList{"clip.mp4.jpg"} << skip << ""
            << "skipped[clip.mp4]" << QStringList{alreadyIn + "clip.mp4"};

        // duplicate
        QTest::newRow("duplicate: numbered name keeps the dropped case")
            << QStringList{"img_1.JPG"} << QStringList{"IMG_1.jpg"} << none << none << dup << "img_1.JPG->img_1-1.JPG"
            << "" << none;
        // 1 is passed over because img_1-1.jpg is in the done folder, so the copy becomes
        // img_1-2.JPG.
        QTest::newRow("duplicate: numbered name avoids the done folder")
            << QStringList{"img_1.JPG"} << QStringList{"IMG_1.jpg"} << QStringList{"img_1-1.jpg"} << none << dup
            << "img_1.JPG->img_1-2.JPG"
            << "" << none;
        // The old -3 is removed before counting starts at 1, which gives a-1.jpg and not
        // a-3-1.jpg.
        QTest::newRow("duplicate: number suffix is replaced, not extended")
            << QStringList{"a-3.jpg"} << QStringList{"a-3.jpg"} << none << none << dup << "a-3.jpg->a-1.jpg"
            << "" << none;
        // For a.jpg, 1 is busy, so it becomes a-2. The second file loses its -1 and starts from a
        // again: 1 is busy, 2 was just planned and 3 is done as A-3.JPG, which leaves a-4.
        QTest::newRow("duplicate: numbered names avoid waiting, busy, planned and done")
            << QStringList{"/x/a.jpg", "/y/a-1.jpg"} << QStringList{"a.jpg"} << QStringList{"A-3.JPG"}
            << QStringList{"a-1.jpg"} << dup << "a.jpg->a-2.jpg ; a-1.jpg->a-4.jpg"
            << "" << none;
        // Only the movie's name is taken, yet both files move to 1. The halves are matched by
        // name, so numbering one alone would part them.
        QTest::newRow("duplicate: pair takes one number")
            << QStringList{"clip.mp4", "clip.mp4.jpg"} << QStringList{"clip.mp4"} << none << none << dup
            << "clip.mp4->clip-1.mp4,clip.mp4.jpg->clip-1.mp4.jpg"
            << "" << none;
        // A number would give the movie another pair key and cut it off from a thumbnail under the
        // old name, so a lone half is refused instead.
        QTest::newRow("duplicate: lone movie that needs a number is skipped")
            << QStringList{"clip.mp4"} << QStringList{"clip.mp4"} << none << none << dup << ""
            << "lone[clip.mp4]" << QStringList{lone("clip.mp4")};
        QTest::newRow("duplicate: lone thumbnail that needs a number is skipped")
            << QStringList{"clip.mp4.jpg"} << QStringList{"CLIP.mp4.jpg"} << none << none << dup << ""
            << "lone[clip.mp4.jpg]" << QStringList{lone("clip.mp4.jpg")};
        QTest::newRow("duplicate: same photo name from two folders")
            << QStringList{"/x/a.jpg", "/y/a.jpg"} << none << none << none << dup << "a.jpg ; a.jpg->a-1.jpg"
            << "" << none;
        // The second x.mp4 doesn't join the first one's unit. Alone it would need a number, and a
        // lone half can't have one.
        QTest::newRow("duplicate: same movie name from two folders, the second is a lone half")
            << QStringList{"/x/x.mp4", "/y/x.mp4"} << none << none << none << dup << "x.mp4"
            << "lone[x.mp4]" << QStringList{lone("x.mp4")};
        // x.mp4.jpg is taken, so the two thumbnails need a number. 1 would attach them to the
        // waiting x-1.mp4, a different movie, so both get 2.
        QTest::newRow("duplicate: thumbnails whose movie waits skip numbers of waiting movies")
            << QStringList{"x.mp4.jpg", "x.mp4.jpeg"} << QStringList{"x.mp4.jpg", "x-1.mp4"} << none << none << dup
            << "x.mp4.jpg->x-2.mp4.jpg,x.mp4.jpeg->x-2.mp4.jpeg"
            << "" << none;

        // replace
        // Names are exact: a waiting namesake that differs in case is another file.
        QTest::newRow("replace: waiting file of the same name is replaced")
            << QStringList{"IMG_1.jpg"} << QStringList{"IMG_1.jpg"} << none << none << replace << "~IMG_1.jpg*"
            << "" << none;
        // Marked ~ but without *: the photo keeps its name and no waiting file is replaced.
        QTest::newRow("replace: namesake differing in case stays, the photo goes beside it")
            << QStringList{"img_1.JPG"} << QStringList{"IMG_1.jpg"} << none << none << replace << "~img_1.JPG"
            << "" << none;
        QTest::newRow("replace: of two waiting namesakes only the exact one is replaced")
            << QStringList{"a.jpg"} << QStringList{"A.JPG", "a.jpg"} << none << none << replace << "~a.jpg*"
            << "" << none;
        // A photo may sit beside a namesake in another case, but a pair may not: CLIP.MP4 and
        // clip.mp4 have the same pair key, so the thumbnail would belong to both movies.
        QTest::newRow("replace: pair whose movie waits under another case is kept as a copy")
            << QStringList{"clip.mp4", "clip.mp4.jpg"} << QStringList{"CLIP.MP4"} << none << none << replace
            << "clip.mp4->clip-1.mp4,clip.mp4.jpg->clip-1.mp4.jpg"
            << "" << none;
        // Only the movie has a waiting namesake, so only it carries the *; its thumbnail is simply
        // added.
        QTest::newRow("replace: pair whose movie waits")
            << QStringList{"clip.mp4", "clip.mp4.jpg"} << QStringList{"clip.mp4"} << none << none << replace
            << "~clip.mp4*,clip.mp4.jpg"
            << "" << none;
        // A file being uploaded must not be swapped out underneath, so replace falls back to a
        // numbered copy and reports the dropped name as busy.
        QTest::newRow("replace: name uploading right now falls back to a numbered copy")
            << QStringList{"a.jpg"} << QStringList{"a.jpg"} << none << QStringList{"a.jpg"} << replace
            << "a.jpg->a-1.jpg"
            << "busy[a.jpg]" << QStringList{keptBoth("a.jpg")};
        // The pair shares the number 1, but the busy list and the log name each file separately.
        QTest::newRow("replace: busy pair falls back with one number")
            << QStringList{"clip.mp4", "clip.mp4.jpg"} << QStringList{"clip.mp4", "clip.mp4.jpg"} << none
            << QStringList{"clip.mp4", "clip.mp4.jpg"} << replace << "clip.mp4->clip-1.mp4,clip.mp4.jpg->clip-1.mp4.jpg"
            << "busy[clip.mp4,clip.mp4.jpg]" << QStringList{keptBoth("clip.mp4"), keptBoth("clip.mp4.jpg")};
        // The movie's name isn't busy, its thumbnail's is. The fallback would need a number, which
        // a lone half can't take, so it is reported as lone and not as busy.
        QTest::newRow("replace: busy lone half is skipped, not kept both")
            << QStringList{"clip.mp4"} << QStringList{"clip.mp4"} << none << QStringList{"clip.mp4.jpg"} << replace
            << ""
            << "lone[clip.mp4]" << QStringList{lone("clip.mp4")};
        // Replace applies to waiting files, not to ones from the same drop. Otherwise the second
        // a.jpg would overwrite the first.
        QTest::newRow("replace: name planned earlier in the drop is numbered")
            << QStringList{"/x/a.jpg", "/y/a.jpg"} << none << none << none << replace << "a.jpg ; a.jpg->a-1.jpg"
            << "" << none;
    }

    void plan()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, waiting);
        QFETCH(QStringList, done);
        QFETCH(QStringList, busy);
        QFETCH(QN7ImportCollision, policy);
        QFETCH(QString, units);
        QFETCH(QString, refusals);
        QFETCH(QStringList, log);

        QN7ImportPlanner::Input input{drop(dropped), waiting, done, busy, policy, movieExts};
        // Starts empty; the planner adds its refusals to it and returns the units separately.
        QN7ImportResult result;
        QStringList lines;
        const auto plan = QN7ImportPlanner::plan(input, result, [&](const QString &line) { lines.append(line); });
        QCOMPARE(render(plan), units);
        QCOMPARE(render(result), refusals);
        QCOMPARE(lines, log);
        // Planning decides; it places nothing and records no outcome of the run (its refusals,
        // failed ones included, are all in `refusals`).
        QVERIFY(result.imported.isEmpty() && result.renamed.isEmpty() && result.replaced.isEmpty() &&
                !result.cancelled);
    }

    // The halves come from different folders and the thumbnail is dropped first. They still pair
    // up by name, and each keeps its own source and spelling. The call also shows that the log
    // function may be left out.
    void planKeepsSourcesAndKinds()
    {
        QN7ImportPlanner::Input input{
            drop({"/a/Clip.MP4.jpg", "/b/Clip.MP4"}), {}, {}, {}, QN7ImportCollision::duplicate, movieExts};
        QN7ImportResult result;
        const auto plan = QN7ImportPlanner::plan(input, result);
        // A failed check ends the test here, before plan[0] is read from an empty list.
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].files[0], (QN7ImportPlanner::PlannedFile{QUrl::fromLocalFile("/b/Clip.MP4"),
                                                                  QN7ItemKind::movie, "Clip.MP4", false}));
        QCOMPARE(plan[0].files[1], (QN7ImportPlanner::PlannedFile{QUrl::fromLocalFile("/a/Clip.MP4.jpg"),
                                                                  QN7ItemKind::movieThumbnail, "Clip.MP4.jpg", false}));
    }

    void freeNumberedName_data()
    {
        QTest::addColumn<QStringList>("items"); // name:kind, kind m (movie), t (thumbnail), p (photo)
        QTest::addColumn<QStringList>("waiting");
        QTest::addColumn<QStringList>("busy");
        QTest::addColumn<qint64>("expected");
        // Without files there is nothing to collide, so the first number is returned; the waiting
        // a-1.jpg doesn't matter.
        QTest::newRow("empty unit") << QStringList{} << QStringList{"a-1.jpg"} << QStringList{} << qint64(1);
        QTest::newRow("free at once") << QStringList{"a.jpg:p"} << QStringList{"a.jpg"} << QStringList{} << qint64(1);
        // A lone movie must not land beside a stranger's thumbnail. 1 is ruled out by the .jpg and
        // 2 by the .JPEG, in whatever case, so 3 is the first free number.
        QTest::newRow("lone movie skips waiting jpg thumbnail")
            << QStringList{"x.mp4:m"} << QStringList{"x-1.mp4.jpg", "X-2.MP4.JPEG"} << QStringList{} << qint64(3);
        // This movie brings its own thumbnail, x-1.mp4.jpg, so the waiting x-1.mp4.jpeg doesn't
        // rule out 1.
        QTest::newRow("movie with thumbnail ignores lone partners")
            << QStringList{"x.mp4:m", "x.mp4.jpg:t"} << QStringList{"x-1.mp4.jpeg"} << QStringList{} << qint64(1);
        QTest::newRow("lone thumbnail skips waiting movie")
            << QStringList{"x.mp4.jpg:t"} << QStringList{"x-1.mp4"} << QStringList{} << qint64(2);
        // The same .jpeg does rule out 1 when it is busy: its pair key x-1.mp4 is blocked even for
        // a complete pair whose own names are free.
        QTest::newRow("busy partner pair key")
            << QStringList{"x.mp4:m", "x.mp4.jpg:t"} << QStringList{} << QStringList{"x-1.mp4.jpeg"} << qint64(2);
        // 1 fails on the movie and 2 on the thumbnail; 3 is the first number that suits both.
        QTest::newRow("every file of the unit must be free")
            << QStringList{"x.mp4:m", "x.mp4.jpg:t"} << QStringList{"x-1.mp4", "x-2.mp4.jpg"} << QStringList{}
            << qint64(3);
    }

    void freeNumberedName()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, waiting);
        QFETCH(QStringList, busy);
        QFETCH(qint64, expected);
        QList<QN7ImportPlanner::NamedKind> unit;
        for (const QString &item : items) {
            // The kind follows the colon; a letter other than m or t gives a photo.
            const QStringList parts = item.split(u':');
            const QN7ItemKind kind = parts[1] == u"m"   ? QN7ItemKind::movie
                                     : parts[1] == u"t" ? QN7ItemKind::movieThumbnail
                                                        : QN7ItemKind::photo;
            unit.append({parts[0], kind});
        }
        // The done set is left empty here; numbers taken in the done folder are covered by the
        // duplicate rows of plan_data.
        const auto names = QN7ImportPlanner::ImportNames::make(waiting, {}, busy, movieExts);
        QCOMPARE(QN7ImportPlanner::freeNumberedName(unit, names), expected);
    }

    void importNames()
    {
        const auto names = QN7ImportPlanner::ImportNames::make(
            {"A.jpg", "Sub"}, {"D.JPG"}, {"Clip.MP4", "clip.mp4.JPG", "p.jpg", "notes.txt"}, movieExts);
        // waiting maps the lower-case name to its spelling on disk. Replace needs that spelling to
        // tell an exact namesake from one that differs in case; for done and busy the lower-case
        // name is enough.
        QCOMPARE(names.waiting.value("a.jpg"), QString("A.jpg"));
        QVERIFY(names.waiting.contains("sub"));
        QCOMPARE(names.done, (QSet<QString>{"d.jpg"}));
        QCOMPARE(names.busy, (QSet<QString>{"clip.mp4", "clip.mp4.jpg", "p.jpg", "notes.txt"}));
        // The movie and its thumbnail fall together into one key. p.jpg is a photo and notes.txt
        // isn't media, so neither adds one.
        QCOMPARE(names.busyPairKeys, (QSet<QString>{"clip.mp4"}));
        QVERIFY(names.planned.isEmpty());
    }

    void folderNamesListsEverythingAtTopLevel()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("sub/deeper"));
        // The hidden file and the folder sub are expected in the result, since they occupy names
        // too; inner.jpg lies a level deeper and must not appear.
        for (const char *name : {".hidden.jpg", "A.jpg", "sub/inner.jpg"}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QStringList names = QN7ImportPlanner::folderNames(dir.path());
        names.sort();
        QCOMPARE(names, (QStringList{".hidden.jpg", "A.jpg", "sub"}));
        QVERIFY(QN7ImportPlanner::folderNames(dir.filePath("missing")).isEmpty());
        // QDir takes an empty path as the current folder, so the planner has to treat it
        // separately to return nothing.
        QVERIFY(QN7ImportPlanner::folderNames(QString()).isEmpty());
    }

    void progressFraction_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("completed");
        QTest::addColumn<double>("fraction");
        QTest::newRow("no total") << 0 << 0 << 0.0;
        // A total of zero or less gives 0.0, so there is no division by zero and no negative
        // fraction.
        QTest::newRow("negative total") << -1 << 3 << 0.0;
        QTest::newRow("three of four") << 4 << 3 << 0.75;
        // 3 of 2 comes out as 1.5; code that needs at most 1 has to limit it itself.
        QTest::newRow("not clamped") << 2 << 3 << 1.5;
    }

    void progressFraction()
    {
        QFETCH(int, total);
        QFETCH(int, completed);
        QFETCH(double, fraction);
        QCOMPARE(QN7ImportProgress({total, completed, std::nullopt}).fraction(), fraction);
    }

    void errorTexts()
    {
        QCOMPARE(QN7ImportError::alreadyImporting().description(), QString("Still adding files — wait or cancel"));
        QVERIFY(QN7ImportError::alreadyImporting() == QN7ImportError::alreadyImporting());
        QVERIFY(!(QN7ImportError::alreadyImporting() == QN7ImportError::uploadFolderUnavailable("/x", "File exists")));
        // Equal values must hash alike, or a QSet or QHash would not find an error that compares
        // equal.
        QCOMPARE(qHash(QN7ImportError::alreadyImporting()), qHash(QN7ImportError::alreadyImporting()));
    }
};

// As no window is needed, a QCoreApplication is enough. The include below brings in the
// meta-object code for the class defined above.
QTEST_GUILESS_MAIN(tst_QN7ImportPlanner)
#include "tst_QN7ImportPlanner.moc"
