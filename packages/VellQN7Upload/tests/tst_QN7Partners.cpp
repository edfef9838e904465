// The one partner rule of movies and thumbnails, checked against the queue's own pairing: for
// every folder below, QN7Naming::partners must pair exactly the files that the folder index
// sends together.

#include "QN7FolderIndex.h"
#include "QN7Naming.h"

#include <QTest>

namespace {

// Both sides of the comparison use this one list, so a difference in their pairs cannot come from
// different movie extensions.
const QStringList movieExts{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};

// The queue's pairs of a folder, both ways, as the index gives them.
QHash<QString, QString> queuePairs(const QStringList &names)
{
    // All entries go into the index before the first lookup. Asking while filling it would miss a
    // partner that comes later in the list.
    QN7FolderIndex index;
    QList<QN7Entry> entries;
    for (const QString &name : names) {
        const std::optional<QN7ItemKind> kind = QN7Naming::kind(name, movieExts);
        // A name without a kind never enters the index, so it cannot show up in a pair.
        if (!kind)
            continue;
        // The path is built from the name, so distinct names get distinct paths, which the
        // comparison by path further down relies on. The last two arguments are the same for every
        // entry.
        const QN7Entry e = QN7Entry::make(QStringLiteral("/up/") + name, name, *kind, 1, 1);
        index.insert(e);
        entries << e;
    }
    QHash<QString, QString> out;
    for (const QN7Entry &e : std::as_const(entries)) {
        if (e.kind == QN7ItemKind::photo)
            continue;
        // Either lookup can give a null pointer, as for a movie without a thumbnail, so both are
        // tested before their paths are read.
        const QN7Entry *movie = index.movieFor(e.pairKey);
        const QN7Entry *thumbnail = index.thumbnailFor(e.pairKey);
        if (!movie || !thumbnail)
            continue;
        // Only the movie and the thumbnail that the index pairs under the key are partners.
        if ((e.kind == QN7ItemKind::movie && movie->path == e.path) ||
            (e.kind == QN7ItemKind::movieThumbnail && thumbnail->path == e.path))
            out.insert(e.name, e.kind == QN7ItemKind::movie ? thumbnail->name : movie->name);
    }
    return out;
}

// QHash has no fixed iteration order, so the lines are sorted to make two equal hashes give equal
// text. A pair appears twice, once from each side, and an empty hash gives an empty string.
QString render(const QHash<QString, QString> &pairs)
{
    QStringList out;
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it)
        out << it.key() + QStringLiteral(" -> ") + it.value();
    out.sort();
    return out.join(QStringLiteral("; "));
}

} // namespace

// Compares QN7Naming::partners with queuePairs in two ways: over a generated grid of one movie and
// one thumbnail, and over small folders with several candidates. The last test feeds the names
// made by madeThumbnailName back into the same rule.
class tst_QN7Partners : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every extension and case combination of one movie and one thumbnail.
    void onePair_data()
    {
        QTest::addColumn<QString>("movie");
        QTest::addColumn<QString>("thumbnail");
        QTest::addColumn<bool>("paired");
        const QStringList movieExtensions{"mp4", "MP4", "Mov", "m4v", "M4V"};
        const QStringList thumbExtensions{"jpg", "JPG", "jpeg", "JPEG", "Jpeg", "png", "PNG"};
        const QStringList stems{"clip", "CLIP", "Clip"};
        // The loops give 5 x 4 x 7 x 3 x 3 = 1260 rows. The fixed inner extension mov supplies the
        // mismatches: it does not fit mp4 or m4v, but it does fit Mov.
        for (const QString &movieExt : movieExtensions)
            for (const QString &innerExt : {movieExt, movieExt.toLower(), movieExt.toUpper(), QStringLiteral("mov")})
                for (const QString &thumbExt : thumbExtensions)
                    for (const QString &movieStem : stems)
                        for (const QString &thumbStem : stems) {
                            const QString movie = movieStem + u'.' + movieExt;
                            const QString thumbnail = thumbStem + u'.' + innerExt + u'.' + thumbExt;
                            // The stems are left out of this condition because they differ only in
                            // case, which must not keep two files apart. CLIP.Mov and clip.mov.JPG
                            // pair; clip.mp4 and clip.mov.jpg do not, and neither does a png.
                            const bool paired =
                                thumbExt.toLower() != u"png" && innerExt.toLower() == movieExt.toLower();
                            QTest::addRow("%s + %s", qPrintable(movie), qPrintable(thumbnail))
                                << movie << thumbnail << paired;
                        }
    }
    void onePair()
    {
        QFETCH(QString, movie);
        QFETCH(QString, thumbnail);
        QFETCH(bool, paired);
        const QStringList names{movie, thumbnail};
        const QHash<QString, QString> pairs = QN7Naming::partners(names, movieExts);
        // Agreement with the index alone would not show an error common to both sides, so the next
        // two lines also check against the expectation worked out in the table.
        QCOMPARE(render(pairs), render(queuePairs(names)));
        // For a name without a partner, value() returns a default-constructed string, which is
        // what the unpaired case expects.
        QCOMPARE(pairs.value(movie), paired ? thumbnail : QString());
        QCOMPARE(pairs.value(thumbnail), paired ? movie : QString());
        // The key is what makes them partners, and the lookups agree with it.
        const std::optional<QString> movieKey = QN7Naming::pairKey(movie, QN7ItemKind::movie);
        // A movie has a key even when nothing pairs with it, so this holds for every row.
        QVERIFY(movieKey);
        if (paired) {
            QCOMPARE(QN7Naming::pairKey(thumbnail, QN7ItemKind::movieThumbnail), movieKey);
            // The lookup uses the lower-cased thumbnail name, so the spelling on disk does not
            // matter.
            QVERIFY(QN7Naming::thumbnailKeys(movie).contains(thumbnail.toLower()));
        }
    }

    // Several candidates: the last movie and the last thumbnail in the queue's order pair.
    void crowded_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("pairs");
        // The names first differ at e against g, so .jpg sorts after .jpeg and takes the movie.
        // The jpeg file is left without a partner and is missing from the result.
        QTest::newRow("jpg and jpeg: the later name pairs") << QStringList{"clip.mp4", "clip.mp4.jpeg", "clip.mp4.jpg"}
                                                            << "clip.mp4 -> clip.mp4.jpg; clip.mp4.jpg -> clip.mp4";
        QTest::newRow("thumbnails differing in case: lower case sorts last")
            << QStringList{"C.MP4", "C.MP4.JPG", "c.mp4.jpg"} << "C.MP4 -> c.mp4.jpg; c.mp4.jpg -> C.MP4";
        // Upper-case letters have lower code points than lower-case ones, so clip.mp4 comes after
        // CLIP.MP4 and gets the thumbnail.
        QTest::newRow("movies differing in case: one pairs, the other stands alone")
            << QStringList{"CLIP.MP4", "clip.mp4", "clip.mp4.JPEG"}
            << "clip.mp4 -> clip.mp4.JPEG; clip.mp4.JPEG -> clip.mp4";
        QTest::newRow("case only between movie and thumbnail")
            << QStringList{"CLIP.MP4", "clip.mp4.JPEG", "a.jpg", "A.JPG"}
            << "CLIP.MP4 -> clip.mp4.JPEG; clip.mp4.JPEG -> CLIP.MP4";
        QTest::newRow("three spellings of one thumbnail: the last in code point order")
            << QStringList{"Clip.mov", "CLIP.MOV.JPG", "Clip.mov.jpeg", "clip.MOV.Jpg"}
            << "Clip.mov -> clip.MOV.Jpg; clip.MOV.Jpg -> Clip.mov";
        // The first two names are photos, notes.txt has no kind, and clip.mov finds no thumbnail,
        // so no pair is left.
        QTest::newRow("photos and strangers take no part")
            << QStringList{"clip.mp4.png", "clip.txt.jpg", "notes.txt", "clip.mov"} << "";
    }
    void crowded()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, pairs);
        QCOMPARE(render(QN7Naming::partners(names, movieExts)), render(queuePairs(names)));
        QCOMPARE(render(QN7Naming::partners(names, movieExts)), pairs);
    }

    void madeThumbnailIsPaired()
    {
        // A generated name must be recognised as a thumbnail and must lead back to its movie,
        // whatever the case of the extension; a.b.M4V adds a stem with a dot of its own.
        for (const QString &movie :
             {QStringLiteral("clip.mp4"), QStringLiteral("CLIP.MOV"), QStringLiteral("a.b.M4V")}) {
            const QString made = QN7Naming::madeThumbnailName(movie);
            QCOMPARE(QN7Naming::kind(made, movieExts), std::optional(QN7ItemKind::movieThumbnail));
            QCOMPARE(QN7Naming::partners(QStringList{movie, made}, movieExts).value(movie), made);
        }
    }
};

QTEST_GUILESS_MAIN(tst_QN7Partners)
#include "tst_QN7Partners.moc"
