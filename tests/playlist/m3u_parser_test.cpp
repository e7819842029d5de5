/*
 * Feeds hand-written playlists to the parser through parseBytes and compares the items, guide
 * address, progress reports and exceptions with fixed expectations. Qt Test runs a slot ending in
 * _data first, then calls its namesake once per row, which fetches the row's values by column
 * name. Expected items are spelled as title, subtitle, address, L or V for live or video, tvg-id
 * or tvg-name, and artwork, joined by bars. The last slot leaves the stream aside and checks the
 * helper functions directly.
 */
#include "playlist_test_helpers.h"

#include "core/format_error.h"
#include "playlist/m3u_parser.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace vexa;
using namespace vexa::test;

namespace {

const QUrl kRemote(u"http://p.tv/lists/list.m3u"_s);
const QUrl kLocal(u"file:///home/izleyici/listeler/list.m3u"_s);

// One playlist that touches every line form, with CRLF, CR and LF endings,
// a byte-order mark, Turkish text and quoted commas; used to prove that the
// way the bytes are cut never changes the result.
QByteArray richPlaylist()
{
    // The header and first entry end in CRLF, the second entry in CR alone and the next two in LF.
    // In order they are two live channels, a film and an episode, and later counts rely on that.
    // The doubled backslashes put a literal backslash before each slash of the #EXTIMG address,
    // which the parser has to undo.
    QByteArray text = "\xEF\xBB\xBF#EXTM3U url-tvg=\"http://p.tv/epg.xml\"\r\n"
                      "#EXTINF:-1 tvg-id=\"trt1.tr\" tvg-logo=\"/logo/trt.png\" "
                      "group-title=\"Ulusal\",TRT 1 HD\r\n"
                      "http://s.tv/live/u/p/1.ts\r\n"
                      "#EXTINF:-1 tvg-name=\"Haber, Spor\" group-title='Haber',Haber, Spor\r"
                      "http://s.tv/live/u/p/2.ts\r"
                      "#EXTINF:5400 group-title=\"Yerli Filmler\" rating=\"7,5\" "
                      "release-date=\"2019-03-01\",Çığlık Ağacı\n"
                      "#EXTGRP:Sinema\n"
                      "#EXTIMG:http:\\/\\/img.tv\\/a.jpg?x=1&amp;y=2\n"
                      "http://s.tv/movie/u/p/3.mkv\n"
                      "#EXTINF:-1 series-name=\"Kuruluş Osman\" season-number=\"5\" "
                      "episode-number=\"12\",Kuruluş Osman S05E12\n"
                      "http://s.tv/series/u/p/4.mp4\n";
    // Numbering the addresses from 1000 keeps them apart from the four above; a repeated address
    // would be merged and spoil the total of 4 + 300 = 304. The non-ASCII groups and titles give
    // small pieces many characters to cut in two.
    for (int i = 0; i < 300; ++i) {
        text += "#EXTINF:-1 tvg-id=\"kanal" + QByteArray::number(i) + "\" group-title=\"Grup "
            + QByteArray::number(i % 7) + " Şöğüç\",Kanal " + QByteArray::number(i)
            + " – Türkçe\r\nhttp://s.tv/live/u/p/" + QByteArray::number(1000 + i) + ".ts\r\n";
    }
    return text;
}

QByteArray garbage(int bytes, quint32 seed)
{
    // A fixed seed yields the same bytes on each run, so a failure can be repeated. The buffer
    // starts uninitialized, and the loop below overwrites it completely with values from 0 to 255.
    QRandomGenerator random(seed);
    QByteArray data(bytes, Qt::Uninitialized);
    for (char &c : data)
        c = char(random.bounded(256));
    return data;
}

} // namespace

class M3uParserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsesEachLineForm_data()
    {
        QTest::addColumn<QByteArray>("playlist");
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("guide");

        // Candidates are tried from the left: the ftp address fails on its scheme, the next
        // carries a user name and password, and the third is taken. x-tvg-url is therefore passed
        // over although it is valid. The entry has no group, so its subtitle falls back to the
        // live default.
        QTest::newRow("header guide: first usable part of the first usable attribute")
            << QByteArray("#EXTM3U url-tvg=\"ftp://x/g.xml,http://u:p@h.tv/g.xml,"
                          "http://h.tv/epg.xml\" x-tvg-url=\"http://other.tv/e.xml\"\n"
                          "#EXTINF:-1,A\nhttp://s.tv/a\n")
            << kRemote << QStringList{ u"A|Canlı yayın|http://s.tv/a|L||"_s }
            << u"http://h.tv/epg.xml"_s;
        QTest::newRow("header guide: relative and padded")
            << QByteArray("#EXTM3U x-tvg-url=\" guide.xml \"\n") << kRemote << QStringList{}
            << u"http://p.tv/lists/guide.xml"_s;
        // Against the local base the guide would become a file address, which is not accepted as a
        // guide, so none is reported.
        QTest::newRow("no guide in a local header resolves to a file")
            << QByteArray("#EXTM3U tvg-url=\"guide.xml\"\n") << kLocal << QStringList{}
            << QString();

        // An empty tvg-id counts as present: the first item's fifth field stays empty instead of
        // taking tvg-name. The second entry has no tvg-id, so its tvg-name fills that field. It
        // also shows that attribute names ignore case, that values may be bare or in single
        // quotes, and that a data: logo gives way to the later logo attribute.
        QTest::newRow("extinf attributes, quoted comma in a value")
            << QByteArray("#EXTM3U\n#EXTINF:-1 tvg-id=\"\" tvg-name=\"Haber, Spor\" "
                          "tvg-logo=\"/logos/a.png\" group-title=\"Ulusal\",Haber, Spor HD \n"
                          "http://s.tv/1.ts\n"
                          "#EXTINF:-1 TVG-NAME='Kanal, 7' tvg-logo=data:x group-title=Bölge "
                          "logo=\"http://i.tv/7.png\",Kanal 7\nhttp://s.tv/7.ts\n")
            << kRemote
            << QStringList{ u"Haber, Spor HD|Ulusal|http://s.tv/1.ts|L||http://p.tv/logos/a.png"_s,
                   u"Kanal 7|Bölge|http://s.tv/7.ts|L|Kanal, 7|http://i.tv/7.png"_s }
            << QString();
        // The quote opened before x closes at the one after group-title=, so the tvg-id is "x,y
        // group-title=". The quote after G then opens a new stretch that hides the last comma.
        // With no separator found there is no title, and the item takes "name.ts" from its
        // address.
        QTest::newRow("unclosed quote runs to the end: no separator, no title")
            << QByteArray("#EXTM3U\n#EXTINF:-1 tvg-id=\"x,y group-title=\"G\",T\n"
                          "http://s.tv/path/name.ts\n")
            << kRemote
            << QStringList{ u"name.ts|Canlı yayın|http://s.tv/path/name.ts|L|x,y group-title=|"_s }
            << QString();
        // "Kaybolur" is lost because the #EXTINF after it starts a new entry. A group line inside
        // an entry is kept and trimmed, and "Tek" goes to the next address although no #EXTINF
        // stands between them.
        QTest::newRow("extimg and extgrp between extinf and address, or before a bare address")
            << QByteArray("#EXTM3U\n#EXTGRP:Kaybolur\n#EXTINF:-1,A\n#EXTGRP: Belgesel \n"
                          "#EXTIMG:http:\\/\\/img.tv\\/a.png?b=1&amp;c=2\nhttp://s.tv/a\n"
                          "#EXTGRP:Tek\nhttp://s.tv/dir/b.ts\n")
            << kRemote
            << QStringList{ u"A|Belgesel|http://s.tv/a|L||http://img.tv/a.png?b=1&c=2"_s,
                   u"b.ts|Tek|http://s.tv/dir/b.ts|L||"_s }
            << QString();
        // The #EXT-X- tag comes after a complete entry, yet that entry must vanish and the whole
        // list become one video at the base address. The header's guide must vanish as well, and
        // since the guide callback may run just once, it cannot be reported before such a tag has
        // been ruled out.
        QTest::newRow("hls playlist is one stream at its own address, without a guide")
            << QByteArray("#EXTM3U url-tvg=\"http://h.tv/g.xml\"\n#EXTINF:-1,A\n"
                          "http://s.tv/a\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nseg1.ts\n")
            << QUrl(u"http://p.tv/hls/live.m3u8"_s)
            << QStringList{ u"live.m3u8|Video|http://p.tv/hls/live.m3u8|V||"_s } << QString();
        // The third entry repeats the first address. It replaces title and group but keeps
        // position one, so the result is Üç, İki and not İki, Üç.
        QTest::newRow("duplicate address: first position, last entry's fields")
            << QByteArray("#EXTM3U\n#EXTINF:-1,Bir\nhttp://s.tv/1\n#EXTINF:-1,İki\n"
                          "http://s.tv/2\n#EXTINF:-1 group-title=\"Yeni\",Üç\nhttp://s.tv/1\n")
            << kRemote
            << QStringList{ u"Üç|Yeni|http://s.tv/1|L||"_s, u"İki|Canlı yayın|http://s.tv/2|L||"_s }
            << QString();
        // "A" is used up by the first address, so the following ones are named after their own
        // last path segment, percent-decoded: b%20c.mkv gives "b c.mkv". The drive path yields no
        // item.
        QTest::newRow("local playlist: file entries, relative paths, drive paths skipped")
            << QByteArray("#EXTM3U\n#EXTINF:-1,A\nfile:///media/a.mp4\nvideolar/b%20c.mkv\n"
                          "C:\\filmler\\c.mp4\nhttp://s.tv/d\n")
            << kLocal
            << QStringList{ u"A|Video|file:///media/a.mp4|V||"_s,
                   u"b c.mkv|Video|file:///home/izleyici/listeler/videolar/b%20c.mkv|V||"_s,
                   u"d|Canlı yayın|http://s.tv/d|L||"_s }
            << QString();
        // The file and rtmp lines produce nothing and do not use up the pending title. "A"
        // therefore lands on the relative path, where ../ climbs out of /lists/ to give
        // /videolar/b.mkv.
        QTest::newRow("remote playlist: file entries skipped, attributes pass on")
            << QByteArray("#EXTM3U\n#EXTINF:-1,A\nfile:///etc/passwd\nrtmp://s.tv/x\n"
                          "../videolar/b.mkv\n")
            << kRemote << QStringList{ u"A|Video|http://p.tv/videolar/b.mkv|V||"_s } << QString();
        // A positive duration makes A a video despite its .ts ending, and the extension test
        // ignores case for B. The folder test does not: /series/ marks C as a video, while /Movie/
        // with a capital leaves D live.
        QTest::newRow("on demand by duration, extension in capitals, or folder")
            << QByteArray("#EXTM3U\n#EXTINF:5400,A\nhttp://s.tv/play/a.ts\n#EXTINF:-1,B\n"
                          "http://s.tv/b.MKV\n#EXTINF:0,C\nhttp://s.tv/series/c\n"
                          "#EXTINF:-1,D\nhttp://s.tv/Movie/d\n")
            << kRemote
            << QStringList{ u"A|Video|http://s.tv/play/a.ts|V||"_s,
                   u"B|Video|http://s.tv/b.MKV|V||"_s, u"C|Video|http://s.tv/series/c|V||"_s,
                   u"D|Canlı yayın|http://s.tv/Movie/d|L||"_s }
            << QString();
        // A title of blanks counts as missing. The name then comes from the last path segment,
        // which is empty for /dir/, while an address with no path at all is named "Video". The
        // last row shows the address being normalized: scheme and host in lower case and the dot
        // segment removed, but the explicit port 80 kept.
        QTest::newRow("titles from the address when none is given")
            << QByteArray("#EXTM3U\n#EXTINF:-1,  \nhttp://s.tv/movie/Film%20Ad%C4%B1.mp4\n"
                          "http://s.tv/dir/\nhttp://s.tv\nHTTP://S.TV:80/x/./y\n")
            << kRemote
            << QStringList{ u"Film Adı.mp4|Video|http://s.tv/movie/Film%20Ad%C4%B1.mp4|V||"_s,
                   u"|Canlı yayın|http://s.tv/dir/|L||"_s, u"Video|Canlı yayın|http://s.tv|L||"_s,
                   u"y|Canlı yayın|http://s.tv:80/x/y|L||"_s }
            << QString();
        // A port above 65535 and a blank in the host make the first two addresses unusable, so A
        // and its group wait for the third. The long comment is "#" plus kMaxLineBytes - 1
        // characters, exactly the limit, and must be skipped without an error and without losing
        // the title "Uzun".
        QTest::newRow("addresses that are no URI reference are skipped, attributes pass on")
            << QByteArray("#EXTM3U\n#EXTINF:-1 group-title=\"G\",A\nhttp://s.tv:99999/a\n"
                          "http://s .tv/b\nhttp://s.tv/c\n"
                          "#EXTINF:-1,Uzun\n#"
                   + QByteArray(M3uParser::kMaxLineBytes - 1, 'x')
                   + "\n"
                     "http://s.tv/d\n")
            << kRemote
            << QStringList{ u"A|G|http://s.tv/c|L||"_s, u"Uzun|Canlı yayın|http://s.tv/d|L||"_s }
            << QString();
        // Unusable addresses are not a format error: the parse ends normally with no items.
        QTest::newRow("every address unusable: an empty list, for the caller to refuse")
            << QByteArray("#EXTM3U\n#EXTINF:-1,A\nhttp://s.tv:99999/a\n\"http://s.tv/b\n")
            << kRemote << QStringList{} << QString();
        QTest::newRow("only a header and comments")
            << QByteArray("#EXTM3U\n# yorum\n#EXTVLCOPT:http-user-agent=x\n\n") << kRemote
            << QStringList{} << QString();
        // The explicit length of 16 keeps the NUL inside the array; without it the text would end
        // at "a". Each broken UTF-8 sequence in the title becomes U+FFFD, and the NUL in the
        // address is written as %00.
        QTest::newRow("invalid UTF-8 and NUL bytes are carried, not fatal")
            << QByteArray("#EXTM3U\n#EXTINF:-1,K\xFFt\xC3\n") + QByteArray("http://s.tv/a\0b\n", 16)
            << kRemote << QStringList{ u"K\uFFFDt\uFFFD|Canlı yayın|http://s.tv/a%00b|L||"_s }
            << QString();
    }

    void parsesEachLineForm()
    {
        QFETCH(QByteArray, playlist);
        QFETCH(QUrl, base);
        QFETCH(QStringList, expected);
        QFETCH(QString, guide);

        const ParseRun run = parseBytes(playlist, base);
        QCOMPARE(describeAll(run.items), expected);
        QVERIFY(idsMatchAddresses(run.items));
        for (const MediaContent &item : run.items)
            QVERIFY(item.isPlaylistEntry());
        // The callback must run exactly once for each playlist, with an empty value when there is
        // no guide, so a caller can rely on hearing back.
        QCOMPARE(run.guideCalls, 1);
        QCOMPARE(run.guide ? run.guide->toString() : QString(), guide);
    }

    void readsProviderMetadata()
    {
        // The first entry offers competing attributes to fix their precedence: release-date beats
        // year, plot beats description and backdrop beats fanart. The other two probe ratings out
        // of range and the fallback to year.
        const ParseRun run = parseBytes(
            "#EXTM3U\n"
            "#EXTINF:-1 rating=\"7,5\" release-date=\"Mart 2019\" year=\"2001\" "
            "genre=\"Aksiyon / Dram|Komedi, ,Dram\" plot=\"Bir, iki\" description=\"x\" "
            "backdrop=\"/b.jpg\" fanart=\"http://i.tv/f.jpg\" trailer-url=\"http://t.tv/t.mp4\" "
            "media-type=\"Series\" series-name=\" Dizi \" season-number=\"2\" "
            "episode-number=\"x\",Bölüm\nhttp://s.tv/a\n"
            "#EXTINF:-1 rating=\"0\" releasedate=\"\" year=\"1999\",B\nhttp://s.tv/b\n"
            "#EXTINF:-1 rating=\"11\" year=\"1999\",C\nhttp://s.tv/c\n",
            kRemote);
        QCOMPARE(run.items.size(), 3);
        const MediaContent &a = run.items.at(0);
        // A decimal comma is accepted, so "7,5" reads as 7.5.
        QCOMPARE(a.rating(), std::optional<double>(7.5));
        // The year is picked out of free text: "Mart 2019" gives 2019.
        QCOMPARE(a.releaseYear(), std::optional<qint64>(2019));
        // The text is split at slash, bar and comma. The blank part between the two commas is
        // dropped, but the repeated "Dram" stays.
        QCOMPARE(a.genres(), (QStringList{ u"Aksiyon"_s, u"Dram"_s, u"Komedi"_s, u"Dram"_s }));
        QCOMPARE(a.overview(), u"Bir, iki"_s);
        QCOMPARE(a.backdropUri(), u"http://p.tv/b.jpg"_s);
        QCOMPARE(a.trailerUri(), u"http://t.tv/t.mp4"_s);
        QCOMPARE(a.mediaType(), std::optional<QString>(u"Series"_s));
        // The series title keeps its surrounding blanks, unlike group names, which are trimmed.
        QCOMPARE(a.seriesTitle(), std::optional<QString>(u" Dizi "_s));
        QCOMPARE(a.seasonNumber(), std::optional<qint64>(2));
        // A number that cannot be read leaves the field unset; it does not become 0 or reject the
        // entry.
        QCOMPARE(a.episodeNumber(), std::nullopt);
        QCOMPARE(a.metadataSource(), u"Kaynak"_s);
        QCOMPARE(a.ratingSource(), u"Kaynak"_s);
        // An empty "releasedate" still hides "year"; 0 and 11 are no ratings.
        QCOMPARE(run.items.at(1).releaseYear(), std::nullopt);
        QCOMPARE(run.items.at(1).rating(), std::nullopt);
        QCOMPARE(run.items.at(2).rating(), std::nullopt);
        QCOMPARE(run.items.at(2).releaseYear(), std::optional<qint64>(1999));
        // A year alone is enough to mark the metadata as coming from the provider, even though
        // this entry's rating was refused.
        QCOMPARE(run.items.at(2).metadataSource(), u"Kaynak"_s);
    }

    void pieceSizeNeverChangesTheResult_data()
    {
        QTest::addColumn<qsizetype>("pieceSize");
        // Single bytes split the byte-order mark, each CRLF pair and each multi-byte letter, so
        // decoder and line splitter must carry their state from one piece to the next.
        QTest::newRow("1 byte") << qsizetype(1);
        QTest::newRow("7 bytes") << qsizetype(7);
        // The list is about 35,000 bytes, so this size delivers it in three pieces with long runs
        // of whole lines in each.
        QTest::newRow("16,385 bytes") << qsizetype(16385);
    }

    void pieceSizeNeverChangesTheResult()
    {
        QFETCH(qsizetype, pieceSize);
        const QByteArray playlist = richPlaylist();
        // The reference run gets the whole list in one piece. It is checked against fixed values
        // first, because two equally wrong runs would still agree with each other.
        const ParseRun whole = parseBytes(playlist, kRemote, playlist.size());
        QCOMPARE(whole.items.size(), 304);
        QCOMPARE(whole.items.at(2).title(), u"Çığlık Ağacı"_s);
        // The #EXTGRP line overrides the group-title "Yerli Filmler" given in the same entry.
        QCOMPARE(whole.items.at(2).subtitle(), u"Sinema"_s);
        QCOMPARE(whole.items.at(2).artworkUri(), u"http://img.tv/a.jpg?x=1&y=2"_s);

        const ParseRun cut = parseBytes(playlist, kRemote, pieceSize);
        QCOMPARE(cut.items.size(), whole.items.size());
        // Comparing the serialized items covers the fields that toJson writes, not just those
        // named above.
        for (qsizetype i = 0; i < whole.items.size(); ++i)
            QCOMPARE(json::dump(cut.items.at(i).toJson()), json::dump(whole.items.at(i).toJson()));
        QCOMPARE(cut.guide, whole.guide);
    }

    void reportsProgressAroundTheParse()
    {
        const ParseRun run = parseBytes(richPlaylist(), kRemote, 7);
        QVERIFY(run.progress.size() >= 2);
        // The first report is a default-constructed one, sent before anything has been counted.
        QCOMPARE(run.progress.first(), CatalogLoadProgress{});
        const CatalogLoadProgress last = run.progress.last();
        QCOMPARE(last.total, std::optional<qint64>(304));
        QVERIFY(last.finishedReading);
        // 304 entries less the film and the episode leave 302 live ones: the first two and the 300
        // from the loop.
        QCOMPARE(last.live, 302);
        QCOMPARE(last.movies, 1);
        QCOMPARE(last.series, 1);
        QCOMPARE(run.counts.last(), 304);
    }

    void badInputFailsWithItsMessage_data()
    {
        QTest::addColumn<QByteArray>("playlist");
        QTest::addColumn<QStringList>("messages");
        const QStringList webPage{ QString::fromUtf16(playlist_text::kWebPage) };
        const QStringList notM3u{ QString::fromUtf16(playlist_text::kNotM3u) };

        QTest::newRow("web page") << QByteArray("<!DOCTYPE html>\n<html><body>Giriş</body></html>")
                                  << webPage;
        // Markup is looked for beyond the first line, and leading blanks do not hide it. One such
        // line rejects the list even after a valid entry.
        QTest::newRow("markup after entries")
            << QByteArray("#EXTM3U\n#EXTINF:-1,A\nhttp://s.tv/a\n  <br>\n") << webPage;
        QTest::newRow("no header") << QByteArray("#EXTINF:-1,A\nhttp://s.tv/a\n") << notM3u;
        QTest::newRow("header lower case") << QByteArray("#extm3u\nhttp://s.tv/a\n") << notM3u;
        // The length of 25 covers the three leading NULs, which would otherwise end the array at
        // once. They are not skipped the way a byte-order mark is.
        QTest::newRow("NUL bytes before the header")
            << QByteArray("\0\0\0#EXTM3U\nhttp://s.tv/a\n", 25) << notM3u;
        QTest::newRow("ten megabytes without a line end")
            << QByteArray(10 * 1024 * 1024, 'x') << notM3u;
        // One byte over the limit; without it the comment would be skipped
        // and the entry after it read.
        QTest::newRow("a line longer than 16 MiB") << QByteArray(
            "#EXTM3U\n#" + QByteArray(M3uParser::kMaxLineBytes, 'x') + "\nhttp://s.tv/a\n")
                                                   << notM3u;
        // No line end arrives to trigger the length check here, so the limit has to hold for an
        // unfinished line as well.
        QTest::newRow("the same line without a line end")
            << QByteArray("#EXTM3U\nhttp://s.tv/a\n#" + QByteArray(M3uParser::kMaxLineBytes, 'x'))
            << notM3u;
        for (quint32 seed : { 1u, 2u, 3u }) {
            // Either message is allowed, because random bytes may happen to contain something that
            // reads as markup before the missing header is noticed.
            QTest::addRow("binary garbage %u", seed)
                << garbage(256 * 1024, seed) << (webPage + notM3u);
        }
    }

    void badInputFailsWithItsMessage()
    {
        QFETCH(QByteArray, playlist);
        QFETCH(QStringList, messages);
        // Both sizes must give the same kind of failure; 4093 is not a divisor of the larger size,
        // so the cuts fall elsewhere.
        for (qsizetype piece : { qsizetype(64 * 1024), qsizetype(4093) }) {
            try {
                parseBytes(playlist, kRemote, piece);
                // QFAIL records the failure and leaves the slot, so a playlist that is accepted
                // cannot pass unnoticed.
                QFAIL("the playlist was accepted");
            } catch (const FormatError &error) {
                QVERIFY2(messages.contains(error.message()), qPrintable(error.message()));
            }
        }
    }

    void cancellationStopsAtTheNextSlice()
    {
        auto token = std::make_shared<ImportCancellation>();
        token->cancel();
        // The token is cancelled before the parse starts, so the exception must come without any
        // help from the event loop.
        QVERIFY_THROWS_EXCEPTION(ImportCancelled, parseBytes(richPlaylist(), kRemote, 7, token));

        // Cancelled from the event loop while the parse yields.
        QByteArray big = "#EXTM3U\n";
        for (int i = 0; i < 40000; ++i)
            big += "#EXTINF:-1,K\nhttp://s.tv/live/" + QByteArray::number(i) + ".ts\n";
        auto running = std::make_shared<ImportCancellation>();
        // A zero timer fires once control is back in the event loop. If the parse ran through its
        // 40,000 entries without yielding, the cancel would come too late and no exception would
        // be thrown.
        QTimer::singleShot(0, [running] { running->cancel(); });
        QVERIFY_THROWS_EXCEPTION(ImportCancelled, parseBytes(big, kRemote, 1024, running));
    }

    void fastAddressesMatchTheUriReader_data()
    {
        QTest::addColumn<QString>("address");
        // Plain addresses are mixed with ones that need the full reader, such as an upper-case
        // host, port 080, the short IPv4 form 127.1, dot segments, blanks and user names.
        // "/..x/x." has dots that are not dot segments and must stay as it is.
        for (const char *address : { "http://s.tv/live/u/p/1.ts", "https://s.tv:8443/a/b?c=d&e=f#g",
                 "http://185.12.3.4:8080/u/p/55", "http://s.tv", "http://s.tv?x=1", "http://S.tv/a",
                 "http://s.tv:080/a", "http://127.1/a", "http://s.tv/a%2fb", "http://s.tv/a/./b",
                 "http://s.tv/a/..", "http://s.tv/a#b#c", "http://s.tv/a b", "http://s.tv/a{b}",
                 "http://u:p@s.tv/a", "http://s.tv:/a", "http://010.0.0.1/a", "http://xn--abc.tv/a",
                 "http://s.tv/..x/x.", "http://s.tv/a?x=%20" }) {
            QTest::newRow(address) << QString::fromLatin1(address);
        }
    }

    void fastAddressesMatchTheUriReader()
    {
        // The parser skips the URI reader for plain addresses; its item must
        // be exactly what the reader would have made of the line.
        QFETCH(QString, address);
        const ParseRun run = parseBytes("#EXTM3U\n" + address.toUtf8() + "\n", kRemote);
        QCOMPARE(run.items.size(), 1);
        // The expected text is computed with QUrl instead of being written out, so a new row needs
        // nothing but its address.
        const QUrl resolved = kRemote.resolved(QUrl(address, QUrl::TolerantMode));
        QCOMPARE(run.items.first().uri(), resolved.toString(QUrl::FullyEncoded));
        QVERIFY(idsMatchAddresses(run.items));
    }

    void helpersFollowTheirRules()
    {
        const QUrl list(u"http://p.tv/list.m3u"_s);
        QCOMPARE(playlistEpgUri(u"  guide.xml "_s, list), QUrl(u"http://p.tv/guide.xml"_s));
        // A guide address is refused for credentials, for a scheme other than http or https, and
        // for being blank; otherwise it is trimmed and resolved.
        QCOMPARE(playlistEpgUri(u"http://u:p@h.tv/g.xml"_s, list), std::nullopt);
        QCOMPARE(playlistEpgUri(u"ftp://h.tv/g.xml"_s, list), std::nullopt);
        QCOMPARE(playlistEpgUri(u"   "_s, list), std::nullopt);

        QCOMPARE(resolveArtwork(u"logo.png"_s, list), u"http://p.tv/logo.png"_s);
        // The same relative logo that works for a remote list gives an empty string for a local
        // one, as it would point to a file.
        QCOMPARE(resolveArtwork(u"logo.png"_s, kLocal), QString());
        QCOMPARE(resolveArtwork(u"https://u@i.tv/a.png"_s, list), QString());
        QCOMPARE(resolveArtwork(u" "_s, list), QString());

        // The type value is matched without regard to case and may have a suffix, as in m3u_plus.
        // The key is case-sensitive, so "Type" below does not count.
        QVERIFY(looksLikePlaylist(QUrl(u"http://h.tv/get.php?username=a&type=m3u_plus"_s)));
        QVERIFY(looksLikePlaylist(QUrl(u"http://h.tv/x?type=M3U"_s)));
        QVERIFY(looksLikePlaylist(QUrl(u"http://h.tv/LIST.M3U8"_s)));
        QVERIFY(!looksLikePlaylist(QUrl(u"http://h.tv/a.mp4?type=hls"_s)));
        QVERIFY(!looksLikePlaylist(QUrl(u"http://h.tv/a.mp4?Type=m3u"_s)));

        MediaFromUriOptions live;
        live.live = true;
        const MediaContent channel = mediaFromUri(u"http://h.tv/canli/kanal%201.ts"_s, live);
        QCOMPARE(channel.title(), u"kanal 1.ts"_s);
        QCOMPARE(channel.subtitle(), u"Canlı yayın"_s);
        QCOMPARE(channel.id(), contentId(u"http://h.tv/canli/kanal%201.ts"_s));
        QCOMPARE(channel.colorValue(), 0xFF344A72);
        // An item built straight from an address is no playlist entry and therefore names no
        // metadata source.
        QVERIFY(!channel.isPlaylistEntry());
        QCOMPARE(channel.metadataSource(), QString());
        const MediaContent video = mediaFromUri(u"http://h.tv"_s);
        QCOMPARE(video.title(), u"Video"_s);
        QCOMPARE(video.subtitle(), u"Video"_s);
    }
};

// The macro defines main() with a QCoreApplication, so the timers above have an event loop and no
// display is needed.
QTEST_GUILESS_MAIN(M3uParserTest)
#include "m3u_parser_test.moc"
