/*
 * Checks with tables how a catalogue entry is placed and how text is folded for searching.
 * CatalogMetadata::infer takes title, group, address, live flag and stored hints, and gives kind,
 * category, production title and episode numbers; the rows set these signs against each other to
 * fix which one wins. normalizeSearch is checked by pairs of raw and folded text. In each case the
 * _data method fills the rows and the method of the same name runs once per row.
 */
#include "models/catalog_metadata.h"
#include "models/media_content.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace vexa;

// Qt Test keeps table cells as QVariant, so these types need a meta-type before they can be
// columns.
Q_DECLARE_METATYPE(vexa::MediaKind)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Typed empty values: a cell must have exactly its column's type, which a bare std::nullopt has
// not.
const std::optional<qint64> none;
const std::optional<QString> noText;

} // namespace

class CatalogMetadataTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Cells are filled in column order: first the eight inputs of infer, then the five expected
    // results. The stored and the expected numbers need separate columns because they can differ.
    void infersPlacement_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("live");
        QTest::addColumn<std::optional<QString>>("mediaType");
        QTest::addColumn<std::optional<QString>>("seriesTitle");
        QTest::addColumn<std::optional<qint64>>("season");
        QTest::addColumn<std::optional<qint64>>("episode");
        QTest::addColumn<MediaKind>("kind");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("production");
        QTest::addColumn<std::optional<qint64>>("expectedSeason");
        QTest::addColumn<std::optional<qint64>>("expectedEpisode");

        // The path names neither live nor film, so in rows using it the other inputs decide.
        const QString plain = u"http://p.example/get/1.mkv"_s;
        // The code is cut from the title to give the production, and its digits are read as
        // numbers: S05E12 gives 5 and 12.
        QTest::newRow("SxxEyy in a Turkish title")
            << u"Kuruluş Osman S05E12"_s << u"Yerli"_s << plain << false << noText << noText << none
            << none << MediaKind::Series << u"Yerli"_s << u"Kuruluş Osman"_s
            << std::optional<qint64>(5) << std::optional<qint64>(12);
        QTest::newRow("lower case with separators")
            << u"Dark s1 e5"_s << u"X"_s << plain << false << noText << noText << none << none
            << MediaKind::Series << u"X"_s << u"Dark"_s << std::optional<qint64>(1)
            << std::optional<qint64>(5);
        // The dash and blanks before the code go with it, while the dot in "Dr." stays.
        QTest::newRow("season x episode after a dash")
            << u"Dr. House - 3x07"_s << u"Yabancı"_s << plain << false << noText << noText << none
            << none << MediaKind::Series << u"Yabancı"_s << u"Dr. House"_s
            << std::optional<qint64>(3) << std::optional<qint64>(7);
        // Cutting the code would leave nothing, so the whole title is kept. The empty group
        // becomes the category for entries without one.
        QTest::newRow("only the episode code keeps the whole title")
            << u"S01E02"_s << u""_s << plain << false << noText << noText << none << none
            << MediaKind::Series << u"Kategorisiz"_s << u"S01E02"_s << std::optional<qint64>(1)
            << std::optional<qint64>(2);
        QTest::newRow("Sezon Bölüm")
            << u"Yalı Çapkını 2. Sezon 14. Bölüm"_s << u"Diziler"_s << plain << false << noText
            << noText << none << none << MediaKind::Series << u"Diziler"_s << u"Yalı Çapkını"_s
            << std::optional<qint64>(2) << std::optional<qint64>(14);
        // Here the words stand before their numbers, the reverse of the row above; both orders
        // must be read, in capitals too.
        QTest::newRow("SEZON BÖLÜM in capitals")
            << u"Aşk SEZON 3 BÖLÜM 9"_s << u"Diziler"_s << plain << false << noText << noText
            << none << none << MediaKind::Series << u"Diziler"_s << u"Aşk"_s
            << std::optional<qint64>(3) << std::optional<qint64>(9);
        // Letters touch the code on both sides, so it is part of a word: no numbers are read and
        // the entry stays a film.
        QTest::newRow("no word boundary: not an episode")
            << u"XS01E02Y"_s << u""_s << plain << false << noText << noText << none << none
            << MediaKind::Movie << u"Kategorisiz"_s << u"XS01E02Y"_s << none << none;
        QTest::newRow("live flag beats series group, live path")
            << u"TRT 1"_s << u"Diziler"_s << u"http://p.example/live/x.ts"_s << true << noText
            << noText << none << none << MediaKind::Live << u"Diziler"_s << u"TRT 1"_s << none
            << none;
        // The same result without /live/ in the path shows that the flag alone is enough to beat
        // the group.
        QTest::newRow("live flag beats series group, other path")
            << u"TRT 1"_s << u"Diziler"_s << u"http://p.example/play/x.ts"_s << true << noText
            << noText << none << none << MediaKind::Live << u"Diziler"_s << u"TRT 1"_s << none
            << none;
        // The group makes it a series, but with no code in the title the numbers stay empty.
        QTest::newRow("series words in the group")
            << u"Bir Film"_s << u"Yabancı Diziler"_s << plain << false << noText << noText << none
            << none << MediaKind::Series << u"Yabancı Diziler"_s << u"Bir Film"_s << none << none;
        QTest::newRow("tv shows words")
            << u"Bir Şey"_s << u"TV-Shows | EN"_s << plain << false << noText << noText << none
            << none << MediaKind::Series << u"TV-Shows | EN"_s << u"Bir Şey"_s << none << none;
        QTest::newRow("documentary group is a film")
            << u"Bir Film"_s << u"Belgesel"_s << plain << false << noText << noText << none << none
            << MediaKind::Movie << u"Belgesel"_s << u"Bir Film"_s << none << none;
        // A film path is stronger than the live flag, which lists may set on films as well.
        QTest::newRow("live flag with a movie path")
            << u"Kanal"_s << u"Ulusal"_s << u"http://p.example/movie/u/p/1.mp4"_s << true << noText
            << noText << none << none << MediaKind::Movie << u"Ulusal"_s << u"Kanal"_s << none
            << none;
        QTest::newRow("movie path in capitals")
            << u"Kanal"_s << u"Ulusal"_s << u"http://p.example/MOVIE/u/p/1.mp4"_s << true << noText
            << noText << none << none << MediaKind::Movie << u"Ulusal"_s << u"Kanal"_s << none
            << none;
        // Only the path part of the address is searched, so the query does not turn this entry
        // into a live channel.
        QTest::newRow("/live/ in the query is not the path")
            << u"Kanal"_s << u"Ulusal"_s << u"http://p.example/x.ts?p=/live/"_s << false << noText
            << noText << none << none << MediaKind::Movie << u"Ulusal"_s << u"Kanal"_s << none
            << none;
        // The media type beats the live flag, the live path and the group. The title is still
        // parsed, giving "TRT 1" with season 1 and episode 1.
        QTest::newRow("media type in any case wins")
            << u"TRT 1 S01E01"_s << u"Filmler"_s << u"http://p.example/live/x.ts"_s << true
            << std::optional<QString>(u"SeRiEs"_s) << noText << none << none << MediaKind::Series
            << u"Filmler"_s << u"TRT 1"_s << std::optional<qint64>(1) << std::optional<qint64>(1);
        // Stored 7 and 8 replace the matched 1 and 2, but the code is still cut from the title.
        // The group is trimmed for the category.
        QTest::newRow("stored numbers win over the match")
            << u"Dizi S01E02"_s << u" Spor "_s << plain << false << noText << noText
            << std::optional<qint64>(7) << std::optional<qint64>(8) << MediaKind::Series
            << u"Spor"_s << u"Dizi"_s << std::optional<qint64>(7) << std::optional<qint64>(8);
        // Three blanks are enough to make the entry a series, yet too little to name it, so the
        // production stays the title. The group "Video" counts as no category.
        QTest::newRow("blank series title is a sign only")
            << u"Belgesel Gecesi"_s << u"Video"_s << plain << false << noText
            << std::optional<QString>(u"   "_s) << none << none << MediaKind::Series
            << u"Kategorisiz"_s << u"Belgesel Gecesi"_s << none << none;
        // The trimmed series title replaces the production found in the title, while season 2 and
        // episode 3 still come from the title's code.
        QTest::newRow("series title replaces the production")
            << u"Bölüm Adı S02E03"_s << u"Canlı yayın"_s << plain << false << noText
            << std::optional<QString>(u"  Diriliş  "_s) << none << none << MediaKind::Series
            << u"Kategorisiz"_s << u"Diriliş"_s << std::optional<qint64>(2)
            << std::optional<qint64>(3);
        // The group is compared before trimming: " Video" differs from the placeholder "Video" and
        // so survives as a category, trimmed. Text that is no address must still give a result.
        QTest::newRow("Video with a leading blank is a real group")
            << u"Klip"_s << u" Video"_s << u"not a uri at all"_s << false << noText << noText
            << none << none << MediaKind::Movie << u"Video"_s << u"Klip"_s << none << none;
    }

    void infersPlacement()
    {
        QFETCH(QString, title);
        QFETCH(QString, group);
        QFETCH(QString, uri);
        QFETCH(bool, live);
        QFETCH(std::optional<QString>, mediaType);
        QFETCH(std::optional<QString>, seriesTitle);
        QFETCH(std::optional<qint64>, season);
        QFETCH(std::optional<qint64>, episode);

        const CatalogMetadata result = CatalogMetadata::infer(
            { title, group, uri, live, mediaType, seriesTitle, season, episode });
        // QTEST compares with the named column of the current row.
        QTEST(result.kind, "kind");
        QTEST(result.category, "category");
        QTEST(result.title, "production");
        QTEST(result.seasonNumber, "expectedSeason");
        QTEST(result.episodeNumber, "expectedEpisode");
    }

    void foldsForSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        // The apostrophe and the ampersand turn into blanks, runs of blanks shrink to one, and the
        // ends are trimmed.
        QTest::newRow("dotted capital and punctuation")
            << u"  İSTANBUL'da Kahve & Şeker!!  "_s << u"istanbul da kahve seker"_s;
        // The long dash is not among the symbols replaced, unlike the ASCII dashes in "b--c"
        // below.
        QTest::newRow("dash stays, blanks stay single") << u"Ağır Ceza – 2"_s << u"agir ceza – 2"_s;
        // Only the letters in the next row lose their marks; É becomes é, not e.
        QTest::newRow("accented capital is only lower-cased") << u"ÉLITE"_s << u"élite"_s;
        // Twenty letters give twenty: all four forms of i meet in "i", and the circumflex letters
        // lose their mark too.
        QTest::newRow("every Turkish letter")
            << u"ıİIiŞşĞğÜüÖöÇçÂâÎîÛû"_s << u"iiiissgguuooccaaiiuu"_s;
        QTest::newRow("runs of symbols become one blank") << u"a__b--c\t\n d"_s << u"a b c d"_s;
        // Text made only of symbols folds to an empty string.
        QTest::newRow("only symbols") << u"!!! ???"_s << u""_s;
        QTest::newRow("plain ASCII capitals")
            << u"  [HD] THE Office: US (2005)  "_s << u"hd the office us 2005"_s;
        QTest::newRow("non-breaking blank trimmed") << u"\u00A0film\u00A0"_s << u"film"_s;
        QTest::newRow("other scripts stay") << u"Al Jazeera العربية"_s << u"al jazeera العربية"_s;
        QTest::newRow("emoji survives") << u"Spor⚽ 1"_s << u"spor⚽ 1"_s;
    }

    void foldsForSearch()
    {
        QFETCH(QString, text);
        QTEST(normalizeSearch(text), "folded");
    }

    void labelsKinds()
    {
        // label() gives the Turkish text for display, mediaKindName() the lower-case name of the
        // kind; one cannot stand in for the other.
        QCOMPARE(label(MediaKind::Live), u"Canlı TV"_s);
        QCOMPARE(label(MediaKind::Movie), u"Filmler"_s);
        QCOMPARE(label(MediaKind::Series), u"Diziler"_s);
        QCOMPARE(mediaKindName(MediaKind::Series), u"series"_s);
    }
};

// Hands the test to a runner that cannot see the class; the caller owns the object.
QObject *makeCatalogMetadataTest()
{
    return new CatalogMetadataTest;
}

#include "catalog_metadata_test.moc"
