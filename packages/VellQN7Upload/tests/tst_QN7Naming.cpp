/*
 * Checks the file name rules in QN7Naming: which names are photos, movies or movie thumbnails, how
 * a name is cut into parts and numbered, and which MIME type it gets. Most checks are tables: Qt
 * Test first calls the slot ending in _data to build the rows, then runs the slot of the same name
 * once for each row. That slot fetches the columns by name, so names and types must agree in both
 * halves. The paths in the rows are made up, and the tests create no files.
 */
#include "QN7Naming.h"

#include <QtTest>

// QTest::addColumn and QFETCH identify a column's type through Qt's meta-type system, so the
// optional used for the expected kind is registered here.
Q_DECLARE_METATYPE(std::optional<QN7ItemKind>)

namespace {
// Extensions are given without the dot. Rows that test the matching of the list itself pass their
// own list instead.
const QStringList movieExts{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
}

class tst_QN7Naming : public QObject {
    Q_OBJECT

private:
    using Kind = std::optional<QN7ItemKind>;

private Q_SLOTS:
    void kind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("movies");
        QTest::addColumn<Kind>("expected");
        // An empty optional is the expected result for a name that is no item at all, which
        // differs from each of the kinds.
        const Kind none;
        QTest::newRow("upper JPG") << "IMG_0001.JPG" << movieExts << Kind(QN7ItemKind::photo);
        QTest::newRow("upper PNG") << "IMG_0001.PNG" << movieExts << Kind(QN7ItemKind::photo);
        QTest::newRow("MOV upper name") << "clip.MOV" << movieExts << Kind(QN7ItemKind::movie);
        // Case is ignored on both sides, so the entry MOV accepts clip.mov. With only mp4 listed,
        // the same name has no kind, because movie extensions come from the list alone.
        QTest::newRow("mov upper list") << "clip.mov" << QStringList{"MOV"} << Kind(QN7ItemKind::movie);
        QTest::newRow("mov not listed") << "clip.mov" << QStringList{"mp4"} << none;
        // A thumbnail needs two matching extensions: the outer one must be jpg or jpeg and the
        // inner one must be in the movie list. In clip.mp4.jpg, jpg is taken off first and mp4 is
        // then found in the list. An outer png, or an inner txt, leaves a plain photo.
        QTest::newRow("thumb jpg") << "clip.mp4.jpg" << movieExts << Kind(QN7ItemKind::movieThumbnail);
        QTest::newRow("thumb JPEG") << "clip.mp4.JPEG" << movieExts << Kind(QN7ItemKind::movieThumbnail);
        QTest::newRow("thumb upper") << "CLIP.MOV.JPEG" << movieExts << Kind(QN7ItemKind::movieThumbnail);
        QTest::newRow("png over movie") << "clip.mp4.png" << movieExts << Kind(QN7ItemKind::photo);
        QTest::newRow("txt jpg") << "clip.txt.jpg" << movieExts << Kind(QN7ItemKind::photo);
        // Without an outer jpg or jpeg the inner extension plays no part, so clip.jpg.mp4 is a
        // movie.
        QTest::newRow("jpg mp4") << "clip.jpg.mp4" << movieExts << Kind(QN7ItemKind::movie);
        QTest::newRow("txt") << "notes.txt" << movieExts << none;
        QTest::newRow("no extension") << "README" << movieExts << none;
        QTest::newRow("zip") << "archive.zip" << movieExts << none;
        // The movie list is stronger than the picture extensions: once jpg is listed, a.jpg is a
        // movie.
        QTest::newRow("jpg as movie") << "a.jpg" << QStringList{"jpg"} << Kind(QN7ItemKind::movie);
        // Only the last path component counts; the .mp4 in the folder name must not turn b.JPG
        // into something else.
        QTest::newRow("path") << "/x.mp4/a/b.JPG" << movieExts << Kind(QN7ItemKind::photo);
        QTest::newRow("trailing dot") << "a.jpg." << movieExts << none;
        // Case is compared by the full Unicode rule: the Kelvin sign lower-cases to "k", the long
        // s stays itself (though it folds to "s").
        QTest::newRow("kelvin in list") << "clip.mpk" << QStringList{QStringLiteral("MP\u212A")}
                                        << Kind(QN7ItemKind::movie);
        QTest::newRow("kelvin thumb") << "clip.MPK.jpg" << QStringList{QStringLiteral("mp\u212A")}
                                      << Kind(QN7ItemKind::movieThumbnail);
        QTest::newRow("kelvin in name") << QStringLiteral("clip.MP\u212A") << QStringList{"mpk"}
                                        << Kind(QN7ItemKind::movie);
        QTest::newRow("kelvin thumb name")
            << QStringLiteral("clip.mp\u212A.JPEG") << QStringList{"MPK"} << Kind(QN7ItemKind::movieThumbnail);
        QTest::newRow("long s in list") << "clip.mps" << QStringList{QStringLiteral("mp\u017F")} << none;
        // The inner extension does not match the list here, so the name falls back to photo on the
        // strength of its outer jpg.
        QTest::newRow("long s thumb") << "clip.mps.jpg" << QStringList{QStringLiteral("mp\u017F")}
                                      << Kind(QN7ItemKind::photo);
        // An accented letter is not its plain form, so this is not JPEG. The next row shows that
        // the accented letter does match its own lower-case form.
        QTest::newRow("accented ext") << QStringLiteral("a.JP\u00C9G") << movieExts << none;
        QTest::newRow("accented movie") << QStringLiteral("a.\u00C9X") << QStringList{QStringLiteral("\u00E9x")}
                                        << Kind(QN7ItemKind::movie);
        // The whole extension must match; mp is only the beginning of mp4.
        QTest::newRow("movie ext longer") << "clip.mp" << movieExts << none;
        // After .jpg is removed, .mp4 is left with nothing before its dot, so it does not count as
        // an inner extension. In the next row the inner extension is empty, with the same result.
        QTest::newRow("dot name thumb") << ".mp4.jpg" << movieExts << Kind(QN7ItemKind::photo);
        QTest::newRow("inner empty") << "clip..jpg" << movieExts << Kind(QN7ItemKind::photo);
    }
    void kind()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, movies);
        QFETCH(Kind, expected);
        QCOMPARE(QN7Naming::kind(name, movies), expected);
    }

    // The rows agree with cutting the file name at the first underscore or dot that is not its
    // first character. So a.b_c.jpg gives a, while _0001.jpg keeps its leading underscore and is
    // cut at the dot. Folders are dropped first, and case is kept.
    void code_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("underscore") << "AB12_0001.jpg"
                                    << "AB12";
        QTest::newRow("no underscore") << "AB12.jpg"
                                       << "AB12";
        QTest::newRow("thumb, two underscores") << "AB12_x_y.mp4.jpg"
                                                << "AB12";
        QTest::newRow("leading underscore") << "_0001.jpg"
                                            << "_0001";
        QTest::newRow("dot before underscore") << "a.b_c.jpg"
                                               << "a";
        QTest::newRow("path") << "/any/folder/Q9_7.png"
                              << "Q9";
        QTest::newRow("case kept") << "Ab_1.jpg"
                                   << "Ab";
        QTest::newRow("thumbnail") << "A_1.mp4.jpg"
                                   << "A";
        QTest::newRow("folder with underscore") << "/x_y/B.jpg"
                                                << "B";
        QTest::newRow("trailing dot") << "C_1.jpg."
                                      << "C";
        QTest::newRow("hidden name") << ".D_1.jpg"
                                     << ".D";
        QTest::newRow("no extension") << "E_2"
                                      << "E";
    }
    void code()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(QN7Naming::code(name), expected);
    }

    void splitAndRemove()
    {
        // The kind decides how much goes into the suffix: two extensions for a thumbnail, one for
        // a movie or photo. Both parts keep their case and together give the name back. The extra
        // parentheses stop the macro from splitting its arguments at the commas inside the braces.
        QCOMPARE(QN7Naming::split("Clip.MP4.jpg", QN7ItemKind::movieThumbnail), (QN7Naming::Split{"Clip", ".MP4.jpg"}));
        QCOMPARE(QN7Naming::split("noext", QN7ItemKind::photo), (QN7Naming::Split{"noext", ""}));
        QCOMPARE(QN7Naming::split("a.b.mp4", QN7ItemKind::movie), (QN7Naming::Split{"a.b", ".mp4"}));
        // This call takes no kind and removes just the last extension.
        QCOMPARE(QN7Naming::removingExtension("a.b.jpg"), QStringLiteral("a.b"));
        QCOMPARE(QN7Naming::removingExtension("README"), QStringLiteral("README"));
    }

    // Numbering first strips trailing groups of a hyphen and digits from the stem, then adds the
    // new number before the suffix. IMG-3-7.jpg with 4 becomes IMG-4.jpg, so repeated numbering
    // does not pile up suffixes.
    void numbered_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QN7ItemKind>("kind");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        // The qint64 casts are needed because Qt Test checks each value against the exact column
        // type, and a bare 2 is an int.
        QTest::newRow("plain") << "IMG.jpg" << QN7ItemKind::photo << qint64(2) << "IMG-2.jpg";
        QTest::newRow("two suffixes") << "IMG-3-7.jpg" << QN7ItemKind::photo << qint64(4) << "IMG-4.jpg";
        QTest::newRow("thumbnail") << "clip-2.mp4.jpg" << QN7ItemKind::movieThumbnail << qint64(3) << "clip-3.mp4.jpg";
        // Stripping -12 would leave an empty stem, so it stays and the number is added after it.
        QTest::newRow("only suffix") << "-12.jpg" << QN7ItemKind::photo << qint64(2) << "-12-2.jpg";
        // Numbers below 1 are raised to 1, as both 0 and -5 show.
        QTest::newRow("zero") << "a.jpg" << QN7ItemKind::photo << qint64(0) << "a-1.jpg";
        QTest::newRow("negative") << "a.jpg" << QN7ItemKind::photo << qint64(-5) << "a-1.jpg";
        QTest::newRow("no extension") << "noext" << QN7ItemKind::photo << qint64(2) << "noext-2";
        QTest::newRow("letters kept") << "IMG-x.jpg" << QN7ItemKind::photo << qint64(2) << "IMG-x-2.jpg";
        // The digit in mp4 belongs to the suffix and is left alone: stem a-1 becomes a, and then
        // a-5.
        QTest::newRow("digits in extension") << "a-1.mp4" << QN7ItemKind::movie << qint64(5) << "a-5.mp4";
    }
    void numbered()
    {
        QFETCH(QString, name);
        QFETCH(QN7ItemKind, kind);
        QFETCH(qint64, n);
        QFETCH(QString, expected);
        QCOMPARE(QN7Naming::numbered(name, kind, n), expected);
    }

    // The type follows from the extension in either case. An extension outside the known set, such
    // as heic, and a missing one both give the general binary type instead of an empty string.
    void mimeType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("JPEG") << "A.JPEG"
                              << "image/jpeg";
        QTest::newRow("jpg") << "x.jpg"
                             << "image/jpeg";
        QTest::newRow("png") << "x.Png"
                             << "image/png";
        QTest::newRow("mp4") << "x.mp4"
                             << "video/mp4";
        QTest::newRow("mov") << "x.mov"
                             << "video/quicktime";
        QTest::newRow("M4V") << "b.M4V"
                             << "video/x-m4v";
        QTest::newRow("heic") << "c.heic"
                              << "application/octet-stream";
        QTest::newRow("none") << "d"
                              << "application/octet-stream";
    }
    void mimeType()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(QN7Naming::mimeType(name), expected);
    }
};

QTEST_GUILESS_MAIN(tst_QN7Naming)
#include "tst_QN7Naming.moc"
