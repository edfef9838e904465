/*
 * Checks how an upload request is built and how its answer is judged, without any network. On the
 * way out, metadataFields() and dataXML() give the XML, and writeBody() joins it with the media
 * files into a multipart body, which is compared byte for byte or taken apart again by partsOf().
 * On the way back, parseResponse() turns the answer into a Response, isOK() judges its status
 * text, and decide() combines the HTTP status with the Response into either a Response or a
 * QN7UploadError. The tests share fixed inputs but no changing state, so their order does not
 * matter.
 */
#include "QN7Wire.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cerrno>
#include <cstring>

namespace {

// The system's own words for an error, in the language the test runs in (the program shows them).
QString systemText(int code)
{
    // strerror() answers in the encoding of the locale, hence the conversion from local 8-bit
    // text.
    return QString::fromLocal8Bit(std::strerror(code));
}

// Must stay fixed: the golden files contain this text in their delimiters.
const QString boundary = QStringLiteral("VellQN7-01234567-89AB-CDEF-0123-456789ABCDEF");

QString dataFile(const QString &name)
{
    // The macro has to expand to a string literal, because it is joined with the slash at compile
    // time.
    return QStringLiteral(VELL_TEST_DATA_DIR "/") + name;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing golden file gives a marker instead of empty bytes, so a comparison with it fails
    // visibly.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The whole body writeBody gives, or "<failed: description>".
QByteArray bodyOf(const QString &boundary, const QString &xml, const QList<QN7Wire::FilePart> &parts)
{
    // The parameter named boundary hides the constant above, which lets tests use a short "B" in
    // bodies they spell out. On failure the bytes already written are discarded and the error text
    // takes their place, so a failed comparison shows the reason.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (const auto error = QN7Wire::writeBody(&out, boundary, xml, parts))
        return "<failed: " + error->description().toUtf8() + ">";
    return out.data();
}

QN7UploadConfig config()
{
    QN7UploadConfig c;
    // Markup characters and a non-ASCII letter in the account make the golden bodies cover
    // escaping and encoding too.
    c.account = QStringLiteral("K&Co <Ü>");
    c.locationID = QStringLiteral("LOC");
    c.keypw = QStringLiteral("0a1b2c3d");
    return c;
}

QString xmlFor(const QString &code)
{
    // A golden body needs a fixed capture time. It is given as local time, so the written text
    // does not depend on the time zone of the machine.
    const QDateTime at(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::LocalTime);
    return QN7Wire::dataXML(QN7Wire::metadataFields(code, at, config()));
}

QN7Wire::FilePart part(const QString &name, const QString &path)
{
    // The name is that of the form field; the file name in the part's header comes from the path.
    return {name, QUrl::fromLocalFile(path)};
}

// Every part of a multipart body, split at its delimiters: the head lines and the content.
QList<QPair<QByteArray, QByteArray>> partsOf(const QByteArray &body, const QByteArray &b)
{
    QList<QPair<QByteArray, QByteArray>> out;
    const QByteArray delimiter = "\r\n--" + b;
    // The first delimiter has no line break before it, so the start is only the length of "--B",
    // which is 3 for the boundary B.
    qsizetype at = QByteArray("--" + b).size();
    // A line break after a delimiter means another part follows; the closing delimiter has "--"
    // there and ends the loop. The body must be complete, with a blank line after each head and a
    // closing delimiter.
    while (body.mid(at, 2) == "\r\n") {
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at + 2);
        const qsizetype next = body.indexOf(delimiter, headEnd + 4);
        // For "--B\r\nH\r\n\r\nX\r\n--B--\r\n", at is 3, headEnd 6 and next 11: the head is 1 byte
        // from 5, the content 11 - 6 - 4 = 1 byte from 10. Then at becomes 11 + 5 = 16, where "--"
        // stands. An empty content gives length 0.
        out.append({body.mid(at + 2, headEnd - at - 2), body.mid(headEnd + 4, next - headEnd - 4)});
        at = next + delimiter.size();
    }
    return out;
}

} // namespace

class tst_QN7Wire : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void xmlEscape_data()
    {
        // Qt Test runs xmlEscape() once for each row added here; the column names must match those
        // in QFETCH.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("five specials") << "a&b<c>d\"e'f"
                                       << "a&amp;b&lt;c&gt;d&quot;e&apos;f";
        // The last character lies above U+FFFF, so QString holds it as a surrogate pair. A proper
        // pair has to survive, unlike the lone halves further down.
        QTest::newRow("non-ASCII unchanged") << "Müller José 写真 \U0001F4F7"
                                             << "Müller José 写真 \U0001F4F7";
        QTest::newRow("tab, newlines kept") << "a\tb\nc\rd"
                                            << "a\tb\nc\rd";
        // XML 1.0 forbids U+0000, U+0001 and U+001B even as character references, so dropping them
        // is the only way to keep the document well-formed. U+007F is allowed and stays.
        QTest::newRow("controls dropped")
            << QString("a") + QChar(0) + QChar(1) + QChar(0x1b) + "b" + QChar(0x7f) << QString("ab") + QChar(0x7f);
        QTest::newRow("lone surrogates dropped") << QString("x") + QChar(0xD800) + "y" + QChar(0xDC00) << "xy";
        QTest::newRow("noncharacters dropped") << QString("x") + QChar(0xFFFE) + QChar(0xFFFF) + "y"
                                               << "xy";
    }
    void xmlEscape()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(QN7Wire::xmlEscape(text), expected);
    }

    void dataXmlIsWellFormedWhateverTheValues()
    {
        QN7UploadConfig c = config();
        // The value tries to close its own element and open another, and adds two characters that
        // XML cannot hold.
        c.account = QString("a") + QChar(0x1) + "]]></account><x>" + QChar(0xD800);
        const QString xml = QN7Wire::dataXML(QN7Wire::metadataFields("C", QDateTime::currentDateTime(), c));
        QXmlStreamReader reader(xml);
        QStringList elements;
        QString account;
        // atEnd() also becomes true on a parse error, so the loop ends on broken XML and
        // hasError() has to be asked afterwards.
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement) {
                elements << reader.name().toString();
                if (reader.name() == u"account")
                    account = reader.readElementText();
            }
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        // No x in the list: the markup in the account stayed text. The list also fixes the order
        // of the elements.
        QCOMPARE(elements, (QStringList{"data", "account", "locationid", "code", "keypw", "metadata", "capturetime"}));
        QCOMPARE(account, QStringLiteral("a]]></account><x>"));
    }

    void dataXmlLayout()
    {
        QN7UploadConfig c = config();
        // An empty value must still produce its element, not leave it out.
        c.account.clear();
        const QString xml =
            QN7Wire::dataXML(QN7Wire::metadataFields("AB12", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), c));
        QCOMPARE(xml, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                                     "<data>\n<account></account>\n<locationid>LOC</locationid>\n"
                                     "<code>AB12</code>\n<keypw>0a1b2c3d</keypw>\n"
                                     "<metadata>VellQN7Upload</metadata>\n"
                                     "<capturetime>2024-01-02 03:04:05</capturetime>\n</data>\n"));
    }

    void goldenBodies_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QList<QN7Wire::FilePart>>("parts");
        QTest::addColumn<QString>("golden");
        // The list type is written out because a row must receive exactly the type its column
        // declares.
        QTest::newRow("photo") << "A" << QList<QN7Wire::FilePart>{part("imgfile", dataFile("A_1.jpg"))}
                               << "photo.body.golden";
        QTest::newRow("movie pair") << "clip"
                                    << QList<QN7Wire::FilePart>{part("videofile", dataFile("clip_1.mp4")),
                                                                part("imgfile", dataFile("clip_1.mp4.jpg"))}
                                    << "movie.body.golden";
    }
    void goldenBodies()
    {
        QFETCH(QString, code);
        QFETCH(QList<QN7Wire::FilePart>, parts);
        QFETCH(QString, golden);
        // Every byte counts, including the CRLF line ends, so the golden files must not pass
        // through a line-ending conversion.
        QCOMPARE(bodyOf(boundary, xmlFor(code), parts), readAll(dataFile(golden)));
    }

    void bodyEdges()
    {
        QTemporaryDir dir;
        // no media parts: the closing delimiter follows the XML directly
        QCOMPARE(bodyOf("B", "X", {}),
                 QByteArray("--B\r\nContent-Disposition: form-data; name=\"datafile\"; "
                            "filename=\"data.xml\"\r\nContent-Type: text/xml\r\n\r\nX\r\n--B--\r\n"));

        // a zero-byte file gives an empty part
        const QString empty = dir.filePath("E_1.png");
        // The temporary QFile creates the file and closes it at the end of the statement, leaving
        // zero bytes.
        QFile(empty).open(QIODevice::WriteOnly);
        // The blank line after the head is followed directly by the line break of the closing
        // delimiter; that break belongs to the delimiter, not to the content.
        QCOMPARE(bodyOf("B", "X", {part("imgfile", empty)}),
                 QByteArray("--B\r\nContent-Disposition: form-data; name=\"datafile\"; "
                            "filename=\"data.xml\"\r\nContent-Type: text/xml\r\n\r\nX"
                            "\r\n--B\r\nContent-Disposition: form-data; name=\"imgfile\"; "
                            "filename=\"E_1.png\"\r\nContent-Type: image/png\r\n\r\n"
                            "\r\n--B--\r\n"));
    }

    void unsafeNamesInHeaders()
    {
        QTemporaryDir dir;
        // A quote would end the quoted file name early and a line break would start a new header
        // line. The quote becomes %22 and the breaks vanish, giving a%22bcd.MOV; the upper-case
        // extension still finds its type.
        const QString name = QStringLiteral("a\"b\rc\nd.MOV");
        const QString media = dir.filePath(name);
        {
            // The inner scope closes the file, so its byte is flushed before writeBody() reads it.
            QFile f(media);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("m");
        }
        const auto parts = partsOf(bodyOf("B", "X", {part("video\"file\r\n", media)}), "B");
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[1].first, QByteArray("Content-Disposition: form-data; name=\"video%22file\"; "
                                            "filename=\"a%22bcd.MOV\"\r\nContent-Type: video/quicktime"));
        QCOMPARE(parts[1].second, QByteArray("m"));
    }

    void largePartArrivesUnchanged()
    {
        QTemporaryDir dir;
        const QString media = dir.filePath("big.jpg");
        // 3145745 bytes: the odd 17 at the end leave a short last piece for any copy in blocks of
        // a round size. Uninitialized is fine because the loop sets every byte.
        QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) >> 3);
        {
            QFile f(media);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // partsOf() looks for the delimiter inside the content as well, and the long boundary is
        // far less likely than B to turn up among binary bytes.
        const auto parts = partsOf(bodyOf(boundary, "X", {part("imgfile", media)}), boundary.toUtf8());
        QCOMPARE(parts.size(), 2);
        QVERIFY(parts[1].second == bytes);
    }

    void writeFailures()
    {
        QTemporaryDir dir;
        QBuffer out;
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The failure comes back as a value, not as an exception, and carries the system's reason
        // for the missing file.
        const auto missing = QN7Wire::writeBody(&out, "B", "X", {part("imgfile", dir.filePath("gone.jpg"))});
        QVERIFY(missing);
        QCOMPARE(missing->kind(), QN7UploadError::Kind::io);
        QCOMPARE(missing->description(), QStringLiteral("File error: ") + systemText(ENOENT));

        // a device that takes nothing
        QBuffer readOnly;
        QVERIFY(readOnly.open(QIODevice::ReadOnly));
        // Without media parts, only the device can be the cause of the error.
        const auto cannot = QN7Wire::writeBody(&readOnly, "B", "X", {});
        QVERIFY(cannot);
        QCOMPARE(cannot->kind(), QN7UploadError::Kind::io);
    }

    void parseResponse_data()
    {
        using R = QN7Wire::Response;
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<R>("expected");
        const std::optional<QString> none;
        // White space around the status is trimmed, but its letter case is kept; isOK() deals with
        // case.
        QTest::newRow("all") << QByteArray("<r><status> ok\n</status><message>Saved</message><host>web3</host></r>")
                             << R{"ok", "Saved", "web3"};
        QTest::newRow("msg fallback") << QByteArray("<r><msg>m</msg></r>") << R{none, "m", none};
        // An element that is present but empty counts as a value, so message gives "" and msg is
        // not consulted.
        QTest::newRow("empty message wins over msg")
            << QByteArray("<r><message/><msg>m</msg></r>") << R{none, "", none};
        QTest::newRow("first status counts")
            << QByteArray("<r><status>A</status><status>B</status></r>") << R{"A", none, none};
        QTest::newRow("capital S") << QByteArray("<Status>OK</Status>") << R{"OK", none, none};
        QTest::newRow("nested anywhere") << QByteArray("<a><b><c><host>h</host></c></b></a>") << R{none, none, "h"};
        // A child element voids the whole value: neither x nor xz is stored. In the CDATA row
        // below, the status does count as present, but with empty text.
        QTest::newRow("child element stores nothing")
            << QByteArray("<r><status>x<b>y</b>z</status></r>") << R{none, none, none};
        QTest::newRow("CDATA not collected")
            << QByteArray("<r><status><![CDATA[OK]]></status></r>") << R{"", none, none};
        QTest::newRow("entities") << QByteArray("<r><message>a &amp; b</message></r>") << R{none, "a & b", none};
        // Text that is no XML is not an error here; it gives a Response with all three values
        // unset.
        QTest::newRow("not XML") << QByteArray("Internal error") << R{};
        QTest::newRow("empty") << QByteArray() << R{};
        // What was complete before the break is kept; the message never reached its end tag and
        // stays unset.
        QTest::newRow("broken after status")
            << QByteArray("<r><status>OK</status><message>x</mess") << R{"OK", none, none};
    }
    void parseResponse()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QN7Wire::Response, expected);
        QCOMPARE(QN7Wire::parseResponse(answer), expected);
    }

    void isOK_data()
    {
        QTest::addColumn<std::optional<QString>>("status");
        QTest::addColumn<bool>("ok");
        QTest::newRow("none") << std::optional<QString>() << false;
        QTest::newRow("OK") << std::optional<QString>("OK") << true;
        // Blanks and case are ignored, but the rest must match as a whole, so okay in the next row
        // fails.
        QTest::newRow("blanks") << std::optional<QString>(" \n oK\t") << true;
        QTest::newRow("okay") << std::optional<QString>("okay") << false;
        QTest::newRow("empty") << std::optional<QString>("") << false;
    }
    void isOK()
    {
        QFETCH(std::optional<QString>, status);
        QFETCH(bool, ok);
        QCOMPARE(QN7Wire::isOK(status), ok);
    }

    void notHttpAnswerIsJudgedByItsStatus()
    {
        const QN7Wire::Response ok{"OK", std::nullopt, std::nullopt};
        // No HTTP status is given, so the OK in the answer alone decides.
        QVERIFY(std::holds_alternative<QN7Wire::Response>(QN7Wire::decide(std::nullopt, ok)));
        // A refusal is worded as status, colon and message, here "NO: x".
        const auto refused = QN7Wire::decide(std::nullopt, {"NO", "x", std::nullopt});
        QCOMPARE(std::get<QN7UploadError>(refused), QN7UploadError::server("NO: x"));
    }

    void errorDescriptions()
    {
        QCOMPARE(QN7UploadError::io("disk full").description(), QStringLiteral("File error: disk full"));
        QCOMPARE(QN7UploadError::http(401).description(), QStringLiteral("HTTP 401"));
        QCOMPARE(QN7UploadError::server("HTTP 403: denied").description(), QStringLiteral("HTTP 403: denied"));
        QCOMPARE(QN7UploadError::transport("Connection refused").description(), QStringLiteral("Connection refused"));
        // Both descriptions read "x", so equality has to look at the kind as well.
        QVERIFY(!(QN7UploadError::server("x") == QN7UploadError::transport("x")));
    }

    // Refusals are recognised by the status of the answer, never by the text, which may hold a
    // file name or the service's words.
    void failuresCarryTheStatusOfTheirAnswer()
    {
        // Without a status text in the answer, the HTTP code takes its place in front of the
        // message; the number is also kept apart for httpStatus().
        const auto denied = std::get<QN7UploadError>(QN7Wire::decide(403, {std::nullopt, "denied", std::nullopt}));
        QCOMPARE(denied, QN7UploadError::server("HTTP 403: denied"));
        QCOMPARE(denied.httpStatus(), 403);
        QCOMPARE(std::get<QN7UploadError>(QN7Wire::decide(401, {})).httpStatus(), 401);
        // HTTP succeeded and the answer itself refused, so there is no failing HTTP status to
        // report, although the message mentions 401.
        const auto refusedWith200 =
            std::get<QN7UploadError>(QN7Wire::decide(200, {"ERROR", "HTTP 401: no", std::nullopt}));
        QCOMPARE(refusedWith200.httpStatus(), std::nullopt);
        QCOMPARE(QN7UploadError::io("x: HTTP 401.jpg").httpStatus(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_QN7Wire)
#include "tst_QN7Wire.moc"
