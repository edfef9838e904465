// Dropped and listed file names are outside input. The naming rules must hold for any name:
// numbering keeps the kind, a movie and its thumbnail numbered alike stay a pair, and a name the
// listing would list stays listable once numbered.
#include "QN7LogText.h"
#include "QN7Naming.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

// The listing's rule, as the import applies it.
bool isListable(const QString &name)
{
    return qn7IsCleanName(name) && !qn7IsHiddenName(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const qint64 n = fdp.ConsumeIntegralInRange<qint64>(-3, 1000000);
    QStringList movies{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
    if (fdp.ConsumeBool()) {
        // An extension is letters and digits: one with "-1" in it would let numbering itself
        // make a photo's inner name look like a movie's.
        const QString extra = QString::fromUtf8(fdp.ConsumeRandomLengthString(8));
        bool plain = !extra.isEmpty();
        for (const QChar c : extra)
            plain = plain && c.isLetterOrNumber() && c.unicode() < 128;
        if (plain)
            movies.append(extra);
    }
    const std::string raw = fdp.ConsumeRemainingBytesAsString();
    const QString name = QString::fromUtf8(raw.data(), qsizetype(raw.size()));

    (void)QN7Naming::code(name);
    (void)QN7Naming::mimeType(name);
    const QString ext = QN7Naming::extension(name);
    const QString stem = QN7Naming::removingExtension(name);
    if (!ext.isEmpty() && stem + u'.' + ext != name)
        std::abort();
    const std::optional<QN7ItemKind> kind = QN7Naming::kind(name, movies);
    if (!kind)
        return 0;
    const QN7Naming::Split split = QN7Naming::split(name, *kind);
    if (split.stem + split.extensionPart != name)
        std::abort();
    const QString numbered = QN7Naming::numbered(name, *kind, n);
    if (QN7Naming::kind(numbered, movies) != kind)
        std::abort();
    if (isListable(name) && !isListable(numbered))
        std::abort();
    if (*kind == QN7ItemKind::movieThumbnail) {
        const QString movie = QN7Naming::removingExtension(name);
        if (QN7Naming::kind(movie, movies) != QN7ItemKind::movie)
            std::abort();
        const QString numberedMovie = QN7Naming::numbered(movie, QN7ItemKind::movie, n);
        if (QN7Naming::removingExtension(numbered).toLower() != numberedMovie.toLower())
            std::abort();
    }
    return 0;
}
