/*
 * Checks how a ParentalEntry derives its source, category, series and item keys, and how an entry
 * is built from a media item. Precomputed vectors pin the exact key strings, while the remaining
 * tests state the rules behind them: what is folded together, what keeps two keys apart and which
 * key stands in when a series title is absent. The tests share no state, and the vectors are read
 * from the test data directory.
 */
#include "models/media_content.h"
#include "parental/parental_entry.h"

#include "core/json.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using vexa::Json;
using vexa::ParentalEntry;

namespace {

QString text(const Json &object, const char *key)
{
    return vexa::fromStd(object.at(key).get<std::string>());
}

// The id, source name and title are fixed, so two entries made here differ only in what the caller
// passes. Without a series title the entry counts as a single item.
ParentalEntry entry(const QString &sourceId, const QString &category, const QString &kind,
    const QString &seriesTitle = QString())
{
    return ParentalEntry({ .id = u"id-1"_s,
        .sourceId = sourceId,
        .sourceName = u"Liste"_s,
        .title = u"Başlık"_s,
        .category = category,
        .kind = kind,
        .seriesTitle = seriesTitle });
}

} // namespace

class ParentalEntryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Vectors computed by Python's json and hashlib (tests/data/parental).
    void keysMatchIndependentVectors_data()
    {
        QTest::addColumn<ParentalEntry>("entry");
        QTest::addColumn<QStringList>("expected");
        QFile file(QStringLiteral(VEXA_TEST_DATA_DIR) + u"/parental/key_vectors.json"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Json vectors = vexa::json::parse(file.readAll());
        // A shortened vector file has to fail here. Otherwise the test would run over fewer rows
        // and still pass.
        QVERIFY(vectors.size() >= 10);
        for (const Json &vector : vectors) {
            const Json &e = vector.at("entry");
            const Json &k = vector.at("keys");
            const ParentalEntry parsed({ .id = text(e, "id"),
                .sourceId = text(e, "sourceId"),
                .sourceName = text(e, "sourceName"),
                .title = text(e, "title"),
                .category = text(e, "category"),
                .kind = text(e, "kind"),
                .seriesTitle = text(e, "seriesTitle") });
            // newRow copies the name, so the temporary string behind the pointer only has to last
            // for this statement.
            QTest::newRow(e.at("name").get<std::string>().c_str())
                << parsed
                << QStringList{ text(k, "sourceKey"), text(k, "categoryKey"), text(k, "seriesKey"),
                       text(k, "itemKey") };
        }
    }

    void keysMatchIndependentVectors()
    {
        QFETCH(ParentalEntry, entry);
        QFETCH(QStringList, expected);
        QCOMPARE(entry.sourceKey(), expected[0]);
        QCOMPARE(entry.categoryKey(), expected[1]);
        QCOMPARE(entry.seriesKey(), expected[2]);
        QCOMPARE(entry.itemKey(), expected[3]);
        // keys() must return the same four strings in the order source, category, series, item,
        // which is also the order of the expected list.
        const auto &keys = entry.keys();
        QCOMPARE(QStringList(keys.begin(), keys.end()), expected);
    }

    void categoryKeyIsPerSourceAndKindButFoldsSpacesAndCase()
    {
        const QString source = u"s1"_s;
        // The outer spaces and the tab do not count and capitals are folded, so this key must
        // equal the one made from the tidy lower-case spelling below.
        const QString key = entry(source, u"  Yerli FİLMLER \t"_s, u"movie"_s).categoryKey();
        // What Python lower-cases "FİLMLER" to: the dotted capital becomes i + U+0307.
        QCOMPARE(entry(source, u"yerli fi\u0307lmler"_s, u"movie"_s).categoryKey(), key);
        // The same category name under another source, or under another kind, is a different
        // category. Denying one must not reach the other.
        QVERIFY(entry(u"s2"_s, u"Yerli FİLMLER"_s, u"movie"_s).categoryKey() != key);
        QVERIFY(entry(source, u"Yerli FİLMLER"_s, u"live"_s).categoryKey() != key);
    }

    void episodesOfOneSeriesShareASeriesKeyPerSource()
    {
        const auto episode = [](const QString &id, const QString &source, const QString &series) {
            return ParentalEntry({ .id = id,
                .sourceId = source,
                .sourceName = u"Liste"_s,
                .title = u"Bölüm"_s,
                .category = u"Dizi"_s,
                .kind = u"series"_s,
                .seriesTitle = series });
        };
        const ParentalEntry first = episode(u"e1"_s, u"s1"_s, u"Kuzey Rüzgârı"_s);
        // Another id, outer spaces and lower case: the series key stays the same as for the first
        // episode, while the item key follows the id.
        const ParentalEntry second = episode(u"e2"_s, u"s1"_s, u" kuzey rüzgârı "_s);
        // Same id and series title as the first episode, but from source s2, so the series key
        // must differ.
        const ParentalEntry elsewhere = episode(u"e1"_s, u"s2"_s, u"Kuzey Rüzgârı"_s);
        QCOMPARE(first.seriesKey(), second.seriesKey());
        QVERIFY(first.itemKey() != second.itemKey());
        QVERIFY(first.seriesKey() != elsewhere.seriesKey());
        QVERIFY(first.seriesKey().startsWith(u"series:"_s));

        // With no title to group by, the item key takes the place of the series key. Untitled
        // episodes are therefore not thrown together as one series.
        const ParentalEntry untitled = episode(u"e3"_s, u"s1"_s, QString());
        QCOMPARE(untitled.seriesKey(), untitled.itemKey());
    }

    void mediaEntryFollowsTheItemsPlacement()
    {
        vexa::MediaContentFields fields;
        fields.id = u"ep"_s;
        fields.title = u"Kuzey S01E02"_s;
        // The subtitle is what becomes the category of the entry. The source name is not part of
        // the item and is passed to media() separately.
        fields.subtitle = u"Yerli Diziler"_s;
        fields.uri = u"http://example.test/series/1.mkv"_s;
        fields.seriesTitle = u"Kuzey"_s;
        fields.seasonNumber = 1;
        fields.episodeNumber = 2;
        fields.sourceId = u"src"_s;
        const vexa::MediaContent episode(fields);
        const ParentalEntry named = ParentalEntry::media(episode, u"Ev listesi"_s);
        QCOMPARE(named.id(), u"ep"_s);
        QCOMPARE(named.sourceId(), u"src"_s);
        QCOMPARE(named.sourceName(), u"Ev listesi"_s);
        QCOMPARE(named.kind(), u"series"_s);
        QCOMPARE(named.category(), u"Yerli Diziler"_s);
        QCOMPARE(named.seriesTitle(), u"Kuzey"_s);
        QCOMPARE(named.title(), u"Kuzey S01E02"_s);

        // The film sets no source, subtitle or series, and media() is called without a source
        // name. The entry then falls back to the source "local", a default source name and the
        // item key as series key.
        vexa::MediaContentFields filmFields;
        filmFields.id = u"film"_s;
        filmFields.title = u"Film"_s;
        filmFields.uri = u"http://example.test/movie/1.mp4"_s;
        const vexa::MediaContent film(filmFields);
        const ParentalEntry local = ParentalEntry::media(film);
        QCOMPARE(local.sourceId(), u"local"_s);
        QCOMPARE(local.sourceName(), u"Oynatma listesi"_s);
        QCOMPARE(local.kind(), u"movie"_s);
        QCOMPARE(local.seriesKey(), local.itemKey());
    }
};

// Deriving keys needs no window, so the test runs without a GUI.
QTEST_GUILESS_MAIN(ParentalEntryTest)
#include "parental_entry_test.moc"
