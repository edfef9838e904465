// The text forms of numbers, sizes, rectangles, colours and flags, read and written, checked
// under a locale that writes a decimal comma: nothing may follow the user's locale.
#include "VellGravity.h"
#include "VellValueSyntax.h"

#include <QLocale>
#include <QtTest>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

namespace VS = VellValueSyntax;

namespace {

// Writes a double for comparison with an expected string. QString::number always uses the C
// locale, so the helper itself can't bring in the decimal comma the tests guard against.
QString n(double v)
{
    // Fifteen significant digits hide binary noise, so 0.1 prints as 0.1, but they also make two
    // doubles that differ only beyond the fifteenth digit compare as equal.
    return QString::number(v, 'g', 15);
}

QString describe(const std::optional<QSizeF> &s)
{
    return s ? n(s->width()) + u' ' + n(s->height()) : QStringLiteral("none");
}

QString describe(const std::optional<QRectF> &r)
{
    return r ? n(r->x()) + u' ' + n(r->y()) + u' ' + n(r->width()) + u' ' + n(r->height()) : QStringLiteral("none");
}

// Scales each component back to 0..255, so the expected text lists the byte values of the hex
// pairs: the pair 80 is 128, and it comes back as 128 after the rounding.
QString describe(const std::optional<VellColor> &c)
{
    if (!c)
        return QStringLiteral("none");
    QStringList parts;
    for (double v : c->components())
        parts << QString::number(qRound(v * 255));
    return parts.join(u' ');
}

} // namespace

// Qt Test runs every private slot as a test, except that initTestCase and cleanupTestCase bracket
// the whole run and a slot ending in _data fills the table for the slot it is named after.
// Renaming one of a pair breaks that link.
class TestValueSyntax : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void syntax_data();
    void syntax();
    void gravity_data();
    void gravity();
};

void TestValueSyntax::initTestCase()
{
    // Qt's default locale and the C library's are separate settings, so both have to be switched
    // for the rows to catch either kind of conversion.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    // The C library too: its conversions would read and write "0,5" from here on.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        // Proves that the C locale really took effect; "0,5" and its terminator need only four of
        // the sixteen bytes.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%g", 0.5);
        QCOMPARE(QByteArray(buffer), QByteArray("0,5"));
    } else {
        qWarning("de_DE.UTF-8 is not available to the C library; only Qt's locale is German");
    }
}

void TestValueSyntax::cleanupTestCase()
{
    // Both settings are process-wide, so they are put back once the last row has run.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

void TestValueSyntax::syntax_data()
{
    // Each row must stream its values in this column order and with exactly these types; syntax()
    // fetches them by the same names.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QString>("expected");
    const QList<double> none;
    // Rows that parse text leave the values column empty; rows that write text do the reverse and
    // leave the text column empty.
    const auto read = [&](const char *tag, const char *kind, const QString &text, const char *expected) {
        QTest::newRow(tag) << QString::fromLatin1(kind) << text << none << QString::fromUtf8(expected);
    };
    const auto write = [&](const char *tag, const char *kind, QList<double> values, const char *expected) {
        QTest::newRow(tag) << QString::fromLatin1(kind) << QString() << values << QString::fromUtf8(expected);
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    read("number plain", "number", "12", "12");
    read("number fraction", "number", "12.5", "12.5");
    read("number signed", "number", "-0.25", "-0.25");
    read("number plus", "number", "+3", "3");
    read("number leading dot", "number", ".5", "0.5");
    read("number trailing dot", "number", "5.", "5");
    read("number exponent", "number", "1e3", "1000");
    read("number exponent signed", "number", "2.5E-2", "0.025");
    read("number decimal comma", "number", "12,5", "none");
    read("number leading blank", "number", " 12", "none");
    read("number trailing blank", "number", "12 ", "none");
    read("number leftover", "number", "12px", "none");
    read("number empty", "number", "", "none");
    read("number sign only", "number", "-", "none");
    read("number bare exponent", "number", "1e", "none");
    read("number inf", "number", "inf", "none");
    read("number nan", "number", "nan", "none");
    read("number hex float", "number", "0x1p3", "none");
    // Overflow is refused, but a value too small for a double is accepted and becomes zero, as the
    // next row shows.
    read("number overflow", "number", "1e999", "none");
    read("number underflow", "number", "1e-999", "0");

    read("integer plain", "integer", "42", "42");
    read("integer plus", "integer", "+7", "7");
    read("integer minus", "integer", "-7", "-7");
    read("integer fraction", "integer", "7.0", "none");
    read("integer leading blank", "integer", " 7", "none");
    read("integer double sign", "integer", "+-7", "none");
    read("integer empty", "integer", "", "none");
    // These three rows pin the ends of the signed 64-bit range: 2^63 - 1 and -2^63 are read, and
    // 2^63 is refused rather than wrapped.
    read("integer max", "integer", "9223372036854775807", "9223372036854775807");
    read("integer min", "integer", "-9223372036854775808", "-9223372036854775808");
    read("integer beyond", "integer", "9223372036854775808", "none");

    read("boolean yes", "boolean", "yes", "true");
    read("boolean YES", "boolean", "YES", "true");
    read("boolean True", "boolean", "True", "true");
    read("boolean 1", "boolean", "1", "true");
    read("boolean no", "boolean", "no", "false");
    // There is no "none" for booleans: unrecognised and empty text both give false.
    read("boolean 2", "boolean", "2", "false");
    read("boolean empty", "boolean", "", "false");

    read("size braces", "size", "{100, 200}", "100 200");
    read("size bare", "size", "100,200", "100 200");
    // An empty piece between commas is skipped, so two numbers remain and the size is valid.
    read("size empty piece", "size", "{100,,200}", "100 200");
    read("size fractions", "size", "{1.5, -2.5}", "1.5 -2.5");
    read("size three", "size", "{1, 2, 3}", "none");
    read("size one", "size", "{1}", "none");
    // The comma only separates, so this is three numbers, 1, 5 and 2, and fails like the row with
    // three values.
    read("size decimal comma", "size", "{1,5, 2}", "none");
    read("size tab", "size", "{1,\t2}", "none");

    read("rect file form", "rect", "{{10, 20}, {300, 400}}", "10 20 300 400");
    read("rect fractions", "rect", "{{0.5, 1.5}, {2, 3}}", "0.5 1.5 2 3");
    read("rect three", "rect", "{{10, 20}, {300}}", "none");
    read("rect word", "rect", "{{a, 20}, {300, 400}}", "none");

    // Alpha is the last pair, and with six digits it defaults to 255.
    read("color 8 digits", "color", "#FF000080", "255 0 0 128");
    read("color 6 digits", "color", "FF0000", "255 0 0 255");
    read("color lower case", "color", "#00ff7f", "0 255 127 255");
    read("color surrounding blanks", "color", " \t#102030\n", "16 32 48 255");
    read("color 3 digits", "color", "#F00", "none");
    read("color 7 digits", "color", "#FF00000", "none");
    read("color not hex", "color", "#GG0000", "none");
    // Six characters follow the hash here and in the next row, so the length check alone would let
    // them through; each character has to be a hex digit.
    read("color signed pair", "color", "#+F0000", "none");
    read("color inner blank", "color", "#FF 000", "none");

    write("numberText integer", "numberText", {12}, "12");
    write("numberText negative", "numberText", {-3}, "-3");
    write("numberText fraction", "numberText", {12.5}, "12.5");
    write("numberText tenth", "numberText", {0.1}, "0.1");
    write("numberText third", "numberText", {1.0 / 3.0}, "0.333333333333333");
    write("numberText billion", "numberText", {1e9}, "1000000000");
    // With fifteen digits, exponent form starts at 1e15, which is why a billion above is still
    // written out in full.
    write("numberText large", "numberText", {2.5e15}, "2.5e+15");
    write("numberText negative zero", "numberText", {-0.0}, "0");
    write("numberText rotation", "numberText", {12.25}, "12.25");
    // At fifteen digits this would round up to 1.79769313486232e+308, which is beyond the largest
    // double and could not be read back, so seventeen digits are expected. The value two rows down
    // stays in range at fifteen and keeps the short form.
    write("numberText largest double", "numberText", {1.7976931348623157e308}, "1.7976931348623157e+308");
    write("numberText lowest double", "numberText", {-1.7976931348623157e308}, "-1.7976931348623157e+308");
    write("numberText near largest, 15 digits read back", "numberText", {1.79769313486231e308},
          "1.79769313486231e+308");
    write("numberText infinite", "numberText", {inf}, "none");
    write("numberText nan", "numberText", {nan}, "none");

    // Halves round away from zero, and the size is rounded by itself: the height 50.5 gives 51,
    // although the rounded edges 21 and 71 are only 50 apart.
    write("frameText rounding", "frameText", {10.4, 20.5, 100, 50.5}, "{{10, 21}, {100, 51}}");
    // A negative width is turned round: 100 with width -50 covers 50 to 100, so the origin moves
    // to 50.
    write("frameText negative width", "frameText", {100, 0, -50, 10}, "{{50, 0}, {50, 10}}");
    write("frameText half below zero", "frameText", {-2.5, 0, 1, 1}, "{{-3, 0}, {1, 1}}");
    write("frameText infinite", "frameText", {inf, 0, 1, 1}, "none");
    // 1e19 is finite but exceeds the 64-bit integer range of about 9.22e18.
    write("frameText too large", "frameText", {1e19, 0, 1, 1}, "none");

    write("colorText red", "colorText", {1, 0, 0, 1}, "#FF0000FF");
    // Two components are grey and alpha; 0.5 * 255 is 127.5, which rounds to 128, or 80 in hex.
    write("colorText grey", "colorText", {0.5, 1}, "#808080FF");
    write("colorText no components", "colorText", {}, "#000000FF");
    // Three components give opaque black, the same as an empty list, not white.
    write("colorText three components", "colorText", {1, 1, 1}, "#000000FF");
    // Out-of-range components are clamped before scaling, so 2 becomes FF and -1 becomes 00.
    write("colorText clamped", "colorText", {2, -1, 0.5, 0.5}, "#FF008080");
    write("colorText not finite", "colorText", {nan, 0, 0, 1}, "none");
}

void TestValueSyntax::syntax()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QList<double>, values);
    QFETCH(QString, expected);

    QString actual;
    const auto orNone = [](const std::optional<QString> &s) { return s.value_or(QStringLiteral("none")); };
    if (kind == u"number") {
        const auto v = VS::number(text);
        actual = v ? n(*v) : QStringLiteral("none");
    } else if (kind == u"integer") {
        const auto v = VS::integer(text);
        actual = v ? QString::number(*v) : QStringLiteral("none");
    } else if (kind == u"boolean") {
        actual = VS::boolean(text) ? QStringLiteral("true") : QStringLiteral("false");
    } else if (kind == u"size") {
        actual = describe(VS::size(text));
    } else if (kind == u"rect") {
        actual = describe(VS::rect(text));
    } else if (kind == u"color") {
        actual = describe(VS::colorFromHex(text));
    } else if (kind == u"numberText") {
        actual = orNone(VS::numberText(values.value(0)));
    } else if (kind == u"frameText") {
        // Indexes without a check, so every frameText row must supply four values.
        actual = orNone(VS::frameText(QRectF(values[0], values[1], values[2], values[3])));
    } else if (kind == u"colorText") {
        actual = orNone(VS::colorText(VellColor::fromComponents(values)));
    } else {
        QFAIL("unknown kind");
    }
    QCOMPARE(actual, expected);

    // Whatever is written reads back, and writes the same text again.
    if (kind == u"numberText" && expected != u"none") {
        // Compares texts, not doubles: one third reads back as 0.333333333333333, a different
        // double that must still write the same text.
        const auto back = VS::number(actual);
        QVERIFY(back);
        QCOMPARE(VS::numberText(*back), std::optional<QString>(actual));
    }
}

void TestValueSyntax::gravity_data()
{
    // The column type is the optional itself, so rows wrap their strings explicitly; a bare
    // QString would not match it.
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<VellGravity>("expected");
    QTest::newRow("mixed case fill") << std::optional<QString>(QStringLiteral("ResizeAspectFill"))
                                     << VellGravity::resizeAspectFill;
    QTest::newRow("resizeaspect") << std::optional<QString>(QStringLiteral("RESIZEASPECT"))
                                  << VellGravity::resizeAspect;
    QTest::newRow("blank inside") << std::optional<QString>(QStringLiteral("resize aspect")) << VellGravity::fill;
    // A present but empty string and an absent one are separate inputs, and both fall back to
    // fill.
    QTest::newRow("empty") << std::optional<QString>(QString()) << VellGravity::fill;
    QTest::newRow("absent") << std::optional<QString>() << VellGravity::fill;
}

void TestValueSyntax::gravity()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(VellGravity, expected);
    QCOMPARE(vellGravityFromText(text), expected);
}

// Runs with a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(TestValueSyntax)
#include "tst_VellValueSyntax.moc"
