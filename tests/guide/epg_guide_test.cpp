/*
 * Follows guide data from raw bytes to answers: bytes pass through a GzipInflater when packed,
 * then through an XmltvReader, whose finish() gives an EpgGuide that is asked for a channel's
 * programmes or for what is on at a moment. Documents are built in memory and read against fixed
 * moments, so the time window does not move with the real clock. Several tests feed one document
 * in different pieces and require the answer of the uncut read. Refusals arrive as exceptions;
 * EpgFormatError is turned into its message for comparison, while GzipError is expected by type.
 */
#include "guide/epg_guide.h"
#include "guide/gzip_inflater.h"
#include "guide/xmltv_reader.h"
#include "gzip_fixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

using namespace Qt::StringLiterals;
using vexa::EpgFormatError;
using vexa::EpgGuide;
using vexa::GzipInflater;
using vexa::parseXmltv;
using vexa::parseXmltvTime;
using vexa::XmltvReader;

namespace {

// The reference moment for the time window. With it, a programme is kept if it ends after 10:00 on
// this day and starts before 18:00 on the next, which is 2 hours back and 30 hours ahead.
const QDateTime kNow(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC);

// Parts out of range give an invalid value, which readsXmltvTimes() takes to mean a refusal, so
// the arguments must form a real date and time.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The texts go into the XML unescaped. Callers use this to pass entities, CDATA and broken bytes,
// and must escape a plain ampersand themselves.
QByteArray programme(const QByteArray &channel, const QByteArray &start, const QByteArray &stop,
    const QByteArray &title, const QByteArray &desc = {})
{
    QByteArray xml = "<programme channel=\"" + channel + "\" start=\"" + start + "\" stop=\"" + stop
        + "\"><title lang=\"tr\">" + title + "</title>";
    // An empty description leaves the element out, so the default tests a missing desc and not an
    // empty one.
    if (!desc.isEmpty())
        xml += "<desc>" + desc + "</desc>";
    return xml + "</programme>\n";
}

// Declares only the channel trt1, yet tests with programmes for other ids use it too: a programme
// is kept by the wanted ids, not by the channel elements.
QByteArray tv(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"t\">\n"
           "<channel id=\"trt1\"><display-name>TRT 1</display-name></channel>\n"
        + body + "</tv>\n";
}

// The service's pipeline without the network: gzip recognised by its first
// bytes, then the reader.
EpgGuide readChunks(const QList<QByteArray> &chunks, const QSet<QString> &ids)
{
    XmltvReader reader(ids, kNow);
    QByteArray all;
    // The format is decided on the joined bytes, so a first chunk of a single byte cannot hide the
    // gzip signature. The chunks themselves are then fed with their original cuts.
    for (const QByteArray &chunk : chunks)
        all += chunk;
    if (GzipInflater::isGzip(all)) {
        GzipInflater inflater([&](QByteArray piece) { reader.feed(std::move(piece)); });
        for (const QByteArray &chunk : chunks)
            inflater.feed(chunk);
        // The inflater finishes before the reader does, so a packed stream that was cut off fails
        // as a GzipError and the reader's finish() is not reached.
        inflater.finish();
    } else {
        for (const QByteArray &chunk : chunks)
            reader.feed(chunk);
    }
    return reader.finish();
}

// What a read answers: the error text, or the guide's programmes.
struct Outcome
{
    // Empty when the read succeeded. On failure the programmes are empty instead, so comparing two
    // outcomes compares both the result and the reason for refusal.
    QString error;
    QHash<QString, QList<vexa::EpgProgramme>> programmes;
    bool operator==(const Outcome &) const = default;
};

Outcome outcomeOf(const QList<QByteArray> &chunks)
{
    try {
        return { {}, readChunks(chunks, { u"c"_s, u"trt1"_s }).programmes() };
    } catch (const EpgFormatError &error) {
        return { error.message(), {} };
    }
}

// Gives an empty text when nothing is thrown, so a comparison with an expected message also fails
// if the work was wrongly accepted.
QString formatError(const std::function<void()> &work)
{
    try {
        work();
    } catch (const EpgFormatError &error) {
        return error.message();
    }
    return {};
}

} // namespace

class EpgGuideTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsXmltvTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        // Without seconds and offset, the seconds are 0 and the time is taken as UTC.
        QTest::newRow("twelve digits") << u"202401011200"_s << utc(2024, 1, 1, 12, 0);
        QTest::newRow("seconds and +0000") << u"20240101120000 +0000"_s << utc(2024, 1, 1, 12, 0);
        // The offset is subtracted to reach UTC: 12:00 +0300 is 09:00, and in the next row 22:00
        // -0500 is 03:00 on the following day.
        QTest::newRow("+0300") << u"20240101120000 +0300"_s << utc(2024, 1, 1, 9, 0);
        QTest::newRow("-0500") << u"20240101220000 -0500"_s << utc(2024, 1, 2, 3, 0);
        QTest::newRow("-0130 without blank") << u"202401011200-0130"_s << utc(2024, 1, 1, 13, 30);
        QTest::newRow("blanks around")
            << u"  20240101120005\t+0100 "_s << utc(2024, 1, 1, 11, 0, 5);
        // 01:30 on 1 March less three hours is 22:30 on the day before, which is 29 February
        // because 2024 is a leap year.
        QTest::newRow("+0300 across midnight")
            << u"20240301013000 +0300"_s << utc(2024, 2, 29, 22, 30);
        // Parts too large carry over instead of being refused: month 13 of 2024 is January 2025,
        // and its day 32 is 1 February.
        QTest::newRow("month 13 rolls over") << u"202413320000"_s << utc(2025, 2, 1, 0, 0);
        QTest::newRow("hour 24 rolls over") << u"202401312400"_s << utc(2024, 2, 1, 0, 0);
        // An invalid expected value marks a text that must be refused. Only 12 or 14 digits are
        // accepted, so 10 and 13 both fail.
        QTest::newRow("ten digits") << u"2024010112"_s << QDateTime();
        QTest::newRow("thirteen digits") << u"2024010112000"_s << QDateTime();
        QTest::newRow("offset without sign") << u"20240101120000 0300"_s << QDateTime();
        QTest::newRow("short offset") << u"20240101120000 +030"_s << QDateTime();
        QTest::newRow("trailing text") << u"20240101120000 +0300 UTC"_s << QDateTime();
        // Twelve digits by Unicode's rules, but only the ASCII digits count.
        QTest::newRow("arabic-indic digits") << u"٢٠٢٤٠١٠١١٢٠٠"_s << QDateTime();
        QTest::newRow("empty") << QString() << QDateTime();
    }
    void readsXmltvTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = parseXmltvTime(text);
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed) {
            QCOMPARE(*parsed, expected);
            // Comparing two QDateTime values compares instants, so a result in another zone would
            // pass the line above. The zone needs its own check.
            QCOMPARE(parsed->timeSpec(), Qt::UTC);
        }
    }

    void keepsWantedProgrammesInsideTheWindow()
    {
        const QByteArray body = tv(programme("TRT1", "20240101110000 +0000", "20240101130000 +0000",
                                       "  Haberler ", " Günün &amp; özeti ")
            // Exactly two hours ago: gone. One second later: kept.
            + programme("trt1", "20240101090000 +0000", "20240101100000 +0000", "Ended")
            + programme("trt1", "20240101090000 +0000", "20240101100001 +0000", "Just kept")
            // Starting exactly thirty hours ahead: gone.
            + programme("trt1", "20240102180000 +0000", "20240102190000 +0000", "Too far")
            + programme("trt1", "20240101140000 +0000", "20240101140000 +0000", "Empty span")
            + programme("trt1", "20240101150000", "20240101140000", "Backwards")
            + programme("other", "20240101120000 +0000", "20240101130000 +0000", "Unwanted")
            + programme("trt1", "20240101140000 +0000", "20240101150000 +0000", "   ")
            + programme("trt1", "2024010114", "20240101150000 +0000", "Bad start")
            + "<programme start=\"20240101140000\" stop=\"20240101150000\"><title>No "
              "channel</title></programme>\n"
              "<programme channel=\"trt1\" stop=\"20240101150000\"><title>No "
              "start</title></programme>\n"
              "<programme channel=\"trt1\" start=\"20240101150000\" "
              "stop=\"20240101160000\"><desc>No title</desc></programme>\n"
              "<programme channel=\"trt1\" start=\"20240101160000\" stop=\"20240101170000\">"
              "<unknown><title>Inner</title></unknown><x:title>Prefixed</x:title>"
              "<title>Deep</title><![CDATA[ignored]]><!-- note --><rating><value>7</value>"
              "</rating></programme>\n");
        // The wanted id is in lower case while the first programme writes TRT1, so the filter must
        // ignore case. Of all the programmes above, three survive.
        const EpgGuide guide = parseXmltv(body, { u"trt1"_s }, kNow);

        // Both spellings of the channel end up under one lower-case key.
        QCOMPARE(guide.programmes().keys(), QList<QString>{ u"trt1"_s });
        const auto list = guide.programmesFor(u"TrT1"_s);
        QStringList titles;
        for (const auto &p : list)
            titles << p.title;
        // The order is by start (09:00, 11:00, 16:00), not by place in the document, where
        // Haberler comes first. InnerDeep shows that a title inside an unknown element counts and
        // that several titles are joined, while the prefixed title and the CDATA directly under
        // the programme are left out.
        QCOMPARE(titles, (QStringList{ u"Just kept"_s, u"Haberler"_s, u"InnerDeep"_s }));
        // Only the key is folded; the programme keeps the channel as the document wrote it.
        QCOMPARE(list[1].channel, u"TRT1"_s);
        QCOMPARE(list[1].description, u"Günün & özeti"_s);
        QCOMPARE(list[1].start, utc(2024, 1, 1, 11, 0));
        QCOMPARE(list[0].description, QString());
    }

    void joinsAndCapsTexts()
    {
        const QByteArray longTitle(1000, 'a');
        // The empty b elements split the description into texts of 1199, 50 and 3 letters, so the
        // cap is met between texts and not inside one long run.
        const QByteArray body = tv("<programme channel=\"c\" start=\"202401011200\" "
                                   "stop=\"202401011300\"><title>A</title><title>B</title>"
                                   "<desc>"
            + QByteArray(1199, 'd') + "<b/>" + QByteArray(50, 'e')
            + "<b/>fff</desc></programme>"
              "<programme channel=\"c\" start=\"202401011300\" "
              "stop=\"202401011400\"><title>"
            + longTitle + "</title><title>more</title></programme>");
        const auto list = parseXmltv(body, { u"C"_s }, kNow).programmesFor(u"c"_s);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].title, u"AB"_s);
        // The text that crosses the limit is kept whole; nothing after it.
        QCOMPARE(list[0].description.size(), 1199 + 50);
        // The first title fills the cap by itself, so the second adds nothing.
        QCOMPARE(list[1].title, QString::fromLatin1(longTitle));
    }

    void refusesWhatIsNotAGuide_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // Two kinds of refusal are told apart: a document that never opens a tv root, and XML that
        // is broken, whose message carries the line.
        const QString notXmltv = u"Geçerli bir XMLTV rehberi değil."_s;
        QTest::newRow("empty") << QByteArray() << notXmltv;
        QTest::newRow("blank") << QByteArray(" \n ") << notXmltv;
        QTest::newRow("other root") << QByteArray("<guide><programme/></guide>") << notXmltv;
        QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\"?>") << notXmltv;
        // The br is never closed, so the closing p does not match. The broken XML is what gets
        // reported, although the root is wrong as well.
        QTest::newRow("html") << QByteArray("<html><body><p>x<br></body></html>")
                              << u"XMLTV dosyası bozuk (satır 1)."_s;
        QTest::newRow("mismatched tags")
            << QByteArray("<tv>\n<programme channel=\"c\">\n</title></tv>")
            << u"XMLTV dosyası bozuk (satır 3)."_s;
        QTest::newRow("cut off") << QByteArray("<tv>\n<programme channel=\"c\">")
                                 << u"XMLTV dosyası bozuk (satır 2)."_s;
    }
    void refusesWhatIsNotAGuide()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QCOMPARE(formatError([&] { parseXmltv(body, { u"c"_s }, kNow); }), message);
    }

    void answerDoesNotDependOnTheCuts_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("error");
        QByteArray large;
        // Odd numbers go to the wanted channel c and even ones to x, so 150 of the 300 programmes
        // are kept.
        for (int i = 0; i < 300; ++i)
            large += programme(i % 2 ? "c" : "x", "202401011200", "202401011300",
                "Başlık " + QByteArray::number(i), "Açıklama &amp; <![CDATA[ek]]> metin");
        QTest::newRow("guide") << tv(large) << QString();
        // Servers send the closing tag and the final line break apart.
        QTest::newRow("final blank") << QByteArray("<tv></tv>\n") << QString();
        // Blanks, comments and processing instructions may follow the root; the two rows on
        // content and text after the end show that another element or plain text may not.
        QTest::newRow("blanks, comment and instruction after the end")
            << QByteArray("<tv>\n</tv>\n \r\n<!-- son -->\n<?x y?>\n\n") << QString();
        QTest::newRow("cdata at the end")
            << tv(programme("c", "202401011200", "202401011300", "<![CDATA[Film]]>")) << QString();
        QTest::newRow("content after the end")
            << QByteArray("<tv></tv>\n<tv/>") << u"XMLTV dosyası bozuk (satır 2)."_s;
        QTest::newRow("text after the end")
            << QByteArray("<tv></tv>\nmetin\n") << u"XMLTV dosyası bozuk (satır 2)."_s;
        QTest::newRow("cut off") << QByteArray("<tv>\n<programme channel=\"c\">\n<title>Yarım")
                                 << u"XMLTV dosyası bozuk (satır 3)."_s;
        QTest::newRow("mismatched")
            << QByteArray("<tv>\n<programme channel=\"c\">\n</title></tv>\n")
            << u"XMLTV dosyası bozuk (satır 3)."_s;
        QTest::newRow("other root") << QByteArray("<guide>\n<programme/>\n</guide>\n")
                                    << u"Geçerli bir XMLTV rehberi değil."_s;
        QTest::newRow("declaration only")
            << QByteArray("<?xml version=\"1.0\"?>\n") << u"Geçerli bir XMLTV rehberi değil."_s;
    }
    void answerDoesNotDependOnTheCuts()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, error);
        const Outcome whole = outcomeOf({ document });
        // The uncut read is checked against the expected error first. Otherwise all the cuts could
        // agree with a wrong answer.
        QCOMPARE(whole.error, error);
        if (error.isEmpty() && document.size() > 1000)
            QCOMPARE(whole.programmes.value(u"c"_s).size(), 150);
        // Every cut in the last 64 bytes, and every cut of a small document.
        const qsizetype from = document.size() > 600 ? document.size() - 64 : 1;
        for (qsizetype split = from; split < document.size(); ++split) {
            const Outcome parts = outcomeOf({ document.left(split), document.mid(split) });
            if (!(parts == whole))
                QFAIL(qPrintable(u"cut at %1 answers \"%2\""_s.arg(split).arg(parts.error)));
        }
    }

    void cdataIsText()
    {
        // Inside CDATA the ampersand and the angle brackets are plain letters. In the description,
        // text and CDATA alternate and must be joined in order with their blanks kept.
        const QByteArray body = tv("<programme channel=\"c\" start=\"202401011200\" "
                                   "stop=\"202401011300\"><title><![CDATA[Kurtlar & <Vadi>]]>"
                                   "</title><desc>Önce <![CDATA[ortada]]> sonra</desc>"
                                   "</programme>");
        const auto list = parseXmltv(body, { u"c"_s }, kNow).programmesFor(u"c"_s);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].title, u"Kurtlar & <Vadi>"_s);
        QCOMPARE(list[0].description, u"Önce ortada sonra"_s);
    }

    void loadsNothingAndExpandsOnlyPredefinedEntities()
    {
        // Real files back the references, so an accidental load would succeed and put GIZLI into
        // the title instead of failing unnoticed.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile secret(dir.filePath(u"secret.txt"_s));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("GIZLI");
        secret.close();
        QFile dtd(dir.filePath(u"guide.dtd"_s));
        QVERIFY(dtd.open(QIODevice::WriteOnly));
        dtd.write("<!ENTITY e \"GIZLI\">");
        dtd.close();
        const QByteArray dtdUrl = QUrl::fromLocalFile(dtd.fileName()).toEncoded();
        const QByteArray secretUrl = QUrl::fromLocalFile(secret.fileName()).toEncoded();
        // The title mixes a predefined entity, a character reference and the entity e. The first
        // two give "A&B", so without e the title is "A&BC".
        const QByteArray item = "<programme channel=\"c\" start=\"202401011200\" "
                                "stop=\"202401011300\"><title>A&amp;&#x42;&e;C</title>"
                                "</programme>";

        // The external DTD is not read, so its entity stays unknown and is
        // left out, as an unknown entity under an external DTD is.
        const EpgGuide guide = parseXmltv(
            "<!DOCTYPE tv SYSTEM \"" + dtdUrl + "\"><tv>" + item + "</tv>", { u"c"_s }, kNow);
        QCOMPARE(guide.programmesFor(u"c"_s).value(0).title, u"A&BC"_s);

        // Entities declared in the document are never expanded: neither a
        // file nor a nest of texts.
        const QByteArray external
            = "<!DOCTYPE tv [<!ENTITY e SYSTEM \"" + secretUrl + "\">]><tv>" + item + "</tv>";
        QCOMPARE(formatError([&] { parseXmltv(external, { u"c"_s }, kNow); }),
            u"XMLTV dosyası bozuk (satır 1)."_s);
        // Each level repeats the one below ten times, so l9 would stand for a billion copies of
        // "ha", about two billion letters. The refusal has to come before any of that is built.
        QByteArray laughs = "<!DOCTYPE tv [<!ENTITY l0 \"ha\">";
        for (int i = 1; i < 10; ++i)
            laughs += "<!ENTITY l" + QByteArray::number(i) + " \""
                + QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
        // replace() works in place, so it is given a copy of item.
        laughs += "]><tv>" + QByteArray(item).replace("&e;", "&l9;") + "</tv>";
        QCOMPARE(formatError([&] { parseXmltv(laughs, { u"c"_s }, kNow); }),
            u"XMLTV dosyası bozuk (satır 1)."_s);
    }

    void emptyGuideHasNoProgrammes()
    {
        // A tv root without programmes is a valid, empty guide, unlike the empty input that
        // refusesWhatIsNotAGuide() expects to fail.
        const EpgGuide guide = parseXmltv("<tv/>", { u"c"_s }, kNow);
        QVERIFY(!guide.hasProgrammes());
        QVERIFY(guide.programmesFor(u"c"_s).isEmpty());
    }

    void readsAnyChunkingAndBadBytesAlike()
    {
        // Multi-byte letters cut between chunks, a declared foreign encoding
        // that is ignored, and invalid UTF-8 that is replaced, not refused.
        const QByteArray body = "<?xml version=\"1.0\" encoding=\"ISO-8859-9\"?><tv>"
            + programme(
                "c", "202401011200", "202401011300", "Şöyle \xff bir ğün \xe2\x82", "Açıklama 😀");
        const QByteArray document = body + "</tv>";
        const EpgGuide whole = parseXmltv(document, { u"c"_s }, kNow);
        const auto list = whole.programmesFor(u"c"_s);
        QCOMPARE(list.size(), 1);
        // The lone byte ff gives one replacement character, and the three-byte letter that breaks
        // off after two bytes gives one as well, not two.
        QCOMPARE(list[0].title, u"Şöyle \uFFFD bir ğün \uFFFD"_s);
        QCOMPARE(list[0].description, u"Açıklama 😀"_s);

        // Tries every position, so each multi-byte letter, the four-byte one in the description
        // included, is cut at each of its inner bytes.
        for (qsizetype split = 1; split < document.size(); ++split) {
            const EpgGuide parts
                = readChunks({ document.left(split), document.mid(split) }, { u"c"_s });
            QCOMPARE(parts.programmesFor(u"c"_s), list);
        }
        // The hardest chunking: one byte at a time, so no multi-byte letter or tag arrives whole.
        QList<QByteArray> bytes;
        for (char c : document)
            bytes.append(QByteArray(1, c));
        QCOMPARE(readChunks(bytes, { u"c"_s }).programmesFor(u"c"_s), list);
    }

    void gzipGivesTheSameGuide()
    {
        QByteArray body;
        // The programmes are spread over seven channels, of which two are wanted. Each of those
        // gets 29, so 58 are kept.
        for (int i = 0; i < 200; ++i)
            body += programme("ch" + QByteArray::number(i % 7), "202401011200", "202401011300",
                "Title " + QByteArray::number(i));
        const QByteArray document = tv(body);
        const QSet<QString> ids{ u"ch1"_s, u"ch3"_s };
        const EpgGuide plain = readChunks({ document }, ids);
        // Guards the comparison below, which two empty guides would also pass.
        QVERIFY(plain.programmeCount() > 0);
        const QByteArray packed = vexa::test::gzip(document);
        QList<QByteArray> chunks;
        // Pieces of 7 bytes are shorter than the 10-byte gzip header and the 8-byte trailer, so
        // both arrive in parts.
        for (qsizetype at = 0; at < packed.size(); at += 7)
            chunks.append(packed.mid(at, 7));
        const EpgGuide unpacked = readChunks(chunks, ids);
        QCOMPARE(unpacked.programmes(), plain.programmes());

        // Two members, as concatenated files are.
        const QByteArray half = tv(programme("ch1", "202401011200", "202401011300", "X"));
        XmltvReader reader(ids, kNow);
        GzipInflater twoMembers([&](QByteArray piece) { reader.feed(std::move(piece)); });
        // The cut after 20 bytes falls inside the XML declaration, so neither member is a document
        // alone. The programme appears only if the second member continues the text of the first.
        twoMembers.feed(
            QByteArray(vexa::test::gzip(half.left(20)) + vexa::test::gzip(half.mid(20))));
        twoMembers.finish();
        QCOMPARE(reader.finish().programmeCount(), 1);

        // Cut off, or corrupt.
        QVERIFY_THROWS_EXCEPTION(GzipInflater::GzipError, readChunks({ packed.chopped(9) }, ids));
        QByteArray corrupt = packed;
        // A gzip stream ends with four bytes of CRC and four of length, so the sixth byte from the
        // end belongs to the CRC. The XOR with a non-zero value is sure to change it.
        corrupt[corrupt.size() - 6] = char(corrupt[corrupt.size() - 6] ^ 0x55); // the CRC
        QVERIFY_THROWS_EXCEPTION(GzipInflater::GzipError, readChunks({ corrupt }, ids));
    }

    void gzipBombStopsAtTheDecodedCap()
    {
        // About 128 MiB of well-formed XML squeezed into well under 1 MiB.
        const QByteArray element = "<d>" + QByteArray(1024, 'a') + "</d>\n";
        QByteArray block;
        while (block.size() < 1024 * 1024)
            block += element;
        z_stream z{};
        // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its
        // own format.
        deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
        QByteArray bomb;
        auto pump = [&](const QByteArray &input, int flush) {
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
            z.avail_in = uInt(input.size());
            char out[65536];
            // A completely filled output buffer means that deflate may hold more, so the loop goes
            // on until some room is left over.
            do {
                z.next_out = reinterpret_cast<Bytef *>(out);
                z.avail_out = sizeof out;
                deflate(&z, flush);
                bomb.append(out, qsizetype(sizeof out - z.avail_out));
            } while (z.avail_out == 0);
        };
        // All the calls share one z_stream and so form a single gzip member; only the last one
        // flushes and writes the trailer.
        pump("<tv>", Z_NO_FLUSH);
        for (int i = 0; i < 128; ++i)
            pump(block, Z_NO_FLUSH);
        pump("</tv>", Z_FINISH);
        deflateEnd(&z);
        // Makes sure that the packed size is small, so the refusal below can only come from
        // counting decoded bytes.
        QVERIFY(bomb.size() < 1024 * 1024);

        XmltvReader reader({ u"c"_s }, kNow);
        GzipInflater inflater([&](QByteArray piece) { reader.feed(std::move(piece)); });
        // The refusal comes out of feed(), while data is still being unpacked, and not at
        // finish().
        QCOMPARE(formatError([&] { inflater.feed(bomb); }), u"XMLTV dosyası çok büyük."_s);
        const qint64 cap = 80LL * 1024 * 1024;
        QVERIFY(inflater.inflatedBytes() > cap);
        // At most 64 KiB past the 80 MiB cap may be unpacked, so the work stops at once and the
        // remaining 48 MiB or so are not inflated.
        QVERIFY(inflater.inflatedBytes() <= cap + 64 * 1024);
    }

    void limitsKeptProgrammes()
    {
        auto document = [](int count) {
            QByteArray body;
            body.reserve(count * 110);
            for (int i = 0; i < count; ++i)
                body += programme("c", "202401011200", "202401011300", "T");
            return tv(body);
        };
        // The limit itself is allowed: 50,000 kept programmes pass and one more is refused.
        QCOMPARE(parseXmltv(document(50'000), { u"c"_s }, kNow).programmeCount(), 50'000);
        QCOMPARE(formatError([&] { parseXmltv(document(50'001), { u"c"_s }, kNow); }),
            u"XMLTV rehberi çok büyük."_s);
        // Skipped programmes do not count.
        const QByteArray many = document(50'000).replace(
            "</tv>", QByteArray(programme("x", "202401011200", "202401011300", "T") + "</tv>"));
        // The document holds 50,001 programmes, but the last is for a channel nobody asked for, so
        // the count stays at the limit.
        QCOMPARE(parseXmltv(many, { u"c"_s }, kNow).programmeCount(), 50'000);
    }

    void decodedBytesAreCapped()
    {
        vexa::XmltvLimits limits;
        limits.decodedBytes = 100;
        XmltvReader reader({ u"c"_s }, kNow, limits);
        // Two feeds of 50 add up to exactly 100, which is still allowed; the 101st byte is
        // refused. The count runs over all feeds, and blanks count like any other byte.
        reader.feed(QByteArray(50, ' '));
        reader.feed(QByteArray(50, ' '));
        QCOMPARE(
            formatError([&] { reader.feed(QByteArray(1, ' ')); }), u"XMLTV dosyası çok büyük."_s);
    }

    void answersNowAndNext_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        // In UTC the channel runs Akşam 20:00 to 22:00, Gece 22:00 to 01:00 and Sabah 05:00 to
        // 08:00, with Haber from 06:30 to 07:00 inside Sabah.
        QTest::newRow("before all") << utc(2024, 1, 1, 19, 0) << QString() << u"Akşam"_s;
        // A start belongs to its programme and a stop does not: at 20:00 Akşam is already running,
        // while at 01:00 Gece is over and nothing is.
        QTest::newRow("at a start") << utc(2024, 1, 1, 20, 0) << u"Akşam"_s << u"Gece"_s;
        QTest::newRow("before midnight") << utc(2024, 1, 1, 23, 59) << u"Gece"_s << u"Sabah"_s;
        QTest::newRow("after midnight") << utc(2024, 1, 2, 0, 30) << u"Gece"_s << u"Sabah"_s;
        QTest::newRow("at a stop") << utc(2024, 1, 2, 1, 0) << QString() << u"Sabah"_s;
        QTest::newRow("gap") << utc(2024, 1, 2, 2, 0) << QString() << u"Sabah"_s;
        // At 06:30 both Sabah and Haber are running, and the one that started later wins. No
        // programme starts after it, so there is no next.
        QTest::newRow("overlap takes the later")
            << utc(2024, 1, 2, 6, 30) << u"Haber"_s << QString();
        QTest::newRow("after the last") << utc(2024, 1, 2, 9, 0) << QString() << QString();
    }
    void answersNowAndNext()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QString, current);
        QFETCH(QString, next);
        // Written in three zones: 23:00 +0300 is 20:00 UTC, 17:00 -0500 is
        // 22:00 UTC, so "Gece" runs over midnight UTC.
        const QByteArray body
            = tv(programme("Kanal", "20240102050000 +0000", "20240102080000 +0000", "Sabah")
                + programme("kanal", "20240101230000 +0300", "20240101170000 -0500", "Akşam")
                + programme("KANAL", "20240101170000 -0500", "20240101200000 -0500", "Gece")
                + programme("kanal", "20240102063000 +0000", "20240102070000 +0000", "Haber"));
        // The window is applied while parsing, around this moment, and all four programmes lie
        // inside it. The moment asked about later is independent of it.
        const QDateTime parsedAt = utc(2024, 1, 1, 20, 0);
        const EpgGuide guide = parseXmltv(body, { u"kanal"_s }, parsedAt);
        // The document spells the channel in three ways and the question in a fourth, and all must
        // meet under one key.
        const vexa::EpgNowNext answer = guide.at(u"KaNaL"_s, moment);
        QCOMPARE(answer.current ? answer.current->title : QString(), current);
        QCOMPARE(answer.next ? answer.next->title : QString(), next);
        // An unknown channel answers with both parts empty; it is not an error.
        QVERIFY(!guide.at(u"other"_s, moment).current && !guide.at(u"other"_s, moment).next);
    }
};

// Nothing here draws, so the test runs on a core application and needs no display.
QTEST_GUILESS_MAIN(EpgGuideTest)
#include "epg_guide_test.moc"
