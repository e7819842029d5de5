/*
 * Checks CatalogIndex in two ways: small hand-written catalogues with literal answers, and large
 * seeded ones whose answers come from a slow reference search. Search results are lists of entry
 * pointers, so helpers turn them into titles, order numbers or lines of text that can be compared
 * between separately built indexes. Further tests cover shelves, locations, replacing the content
 * of an entry in place and building on other threads.
 */
#include "catalog/catalog_index.h"

#include "catalog/catalog_fixtures.h"
#include "support/async_test.h"

#include <QRandomGenerator>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace vexa;
using vexa::test::channel;
using vexa::test::episode;
using vexa::test::film;
using vexa::test::makeItem;

namespace {

// Gives the titles as written in the items, not the folded form that entry->title() returns.
QStringList titlesOf(const CatalogEntryList &entries)
{
    QStringList titles;
    for (const CatalogEntry *entry : entries)
        titles.append(entry->content().title());
    return titles;
}

// The order number is the item's position in the list the index was built from. It identifies an
// entry even where titles repeat, as they do in the mixed catalogue.
QList<qsizetype> ordersOf(const CatalogEntryList &entries)
{
    QList<qsizetype> orders;
    for (const CatalogEntry *entry : entries)
        orders.append(entry->order());
    return orders;
}

// The search catalogue: every row of the search table refers to it.
QList<MediaContent> searchCatalogue()
{
    // Positions matter: tests below address entries 3, 5, 9 and 10 by number, and one counts eight
    // movies. Ties in the search table also follow this order.
    return {
        film(u"Matrix Reloaded"_s, u"Bilim Kurgu"_s),
        film(u"The Matrix"_s, u"Bilim Kurgu"_s),
        film(u"Matrix"_s, u"Bilim Kurgu"_s),
        episode(u"Kara Sevda"_s, 1, 1),
        episode(u"Kara Sevda"_s, 1, 2),
        film(u"Karagöz"_s, u"Komedi"_s),
        channel(u"TRT 1"_s),
        channel(u"İstanbul TV"_s, u"Yerel"_s),
        film(u"Çocuk Saati"_s, u"Aile"_s),
        makeItem({ .title = u"Gece Yarısı"_s,
            .group = u"Gerilim"_s,
            .genres = { u"Aksiyon"_s },
            .cast = { MediaPerson{ u"Keanu Reeves"_s, u"Neo"_s, {} } } }),
        film(u"Kaz"_s, u"Belgesel"_s),
        makeItem({ .title = u"Gölge"_s, .group = u"Gerilim"_s, .director = u"Matirx Lab"_s }),
    };
}

// What the index must answer, computed the slow way from the item alone.
struct Reference
{
    QString title;
    QString searchable;
};

// Rebuilds both texts the index keeps for an entry. The order of the parts counts, because the
// searchable text is compared as a whole and a query word may match anywhere inside it.
Reference referenceTexts(const MediaContent &item)
{
    const CatalogMetadata m = item.metadata();
    QStringList cast;
    for (const MediaPerson &person : item.cast())
        cast.append(person.name + u' ' + person.role);
    QString raw = item.title() + u' ' + m.category + u' ' + m.title + u' ' + label(m.kind);
    if (m.seasonNumber)
        raw += u" sezon "_s + QString::number(*m.seasonNumber);
    if (m.episodeNumber)
        raw += u" bölüm "_s + QString::number(*m.episodeNumber);
    raw += u' ' + (item.releaseYear() ? QString::number(*item.releaseYear()) : QString()) + u' '
        + item.genres().join(u' ') + u' ' + cast.join(u' ') + u' ' + item.director();
    // Folding runs once over the joined text. Folding the parts first could differ at their edges,
    // for example where a title ends in a no-break space.
    return { normalizeSearch(item.title()), normalizeSearch(raw) };
}

// True for equal words and for words one edit apart: a letter replaced, added or left out, or two
// neighbours swapped. For "matirx" and "matrix" the common start is "mat", the next two letters
// are swapped, and the rest "x" is equal.
bool referenceOneEdit(const QString &a, const QString &b)
{
    if (qAbs(a.size() - b.size()) > 1)
        return false;
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    // One word is the start of the other. The lengths differ by at most one here, so at most one
    // letter is left over, as with "kazz" and "kaz".
    if (i == a.size() || i == b.size())
        return true;
    if (a.size() == b.size()) {
        // A difference in the last letter is settled by the first comparison, since both rests are
        // then empty. The swap test therefore reads position i + 1 only when a letter is there.
        return a.mid(i + 1) == b.mid(i + 1)
            || (a[i] == b[i + 1] && a[i + 1] == b[i] && a.mid(i + 2) == b.mid(i + 2));
    }
    const QString &longer = a.size() > b.size() ? a : b;
    const QString &shorter = a.size() > b.size() ? b : a;
    // Leaves out one letter of the longer word: for "matrx" and "matrix" the common start is
    // "matr", and skipping the "i" leaves "x" on both sides.
    return longer.mid(i + 1) == shorter.mid(i);
}

// Scores each item of the scope on its own, with no lookup structure. The scope holds positions in
// items and may come in any order.
QList<qsizetype> referenceSearch(
    const QList<MediaContent> &items, const QList<qsizetype> &scope, const QString &query)
{
    const QString folded = normalizeSearch(query);
    // A query that folds to nothing returns the scope as given, without ranking it.
    if (folded.isEmpty())
        return scope;
    QStringList tokens;
    // A repeated word counts once, so "ev ev ev" scores like "ev". The title bonus further down
    // still uses the whole folded query, repeats included.
    for (const QString &part : folded.split(u' ', Qt::SkipEmptyParts)) {
        if (!tokens.contains(part))
            tokens.append(part);
    }
    QList<std::pair<int, qsizetype>> scored;
    for (qsizetype order : scope) {
        const Reference texts = referenceTexts(items[order]);
        const QStringList words = texts.searchable.split(u' ', Qt::SkipEmptyParts);
        int score = 0;
        bool matches = true;
        for (const QString &token : tokens) {
            // Each word earns points from the best level it reaches: 10 in the title, 3 elsewhere
            // in the text, 1 for a single typo. The first two accept part of a word; the typo
            // level compares whole words and needs at least four letters in the query word.
            if (texts.title.contains(token))
                score += 10;
            else if (texts.searchable.contains(token))
                score += 3;
            else if (token.size() >= 4
                && std::any_of(words.begin(), words.end(),
                    [&](const QString &word) { return referenceOneEdit(token, word); }))
                score += 1;
            else
                matches = false;
        }
        // One word without a hit rules the item out, whatever the other words scored.
        if (!matches)
            continue;
        // The bonuses exclude each other: 100 for the whole title, 30 for its beginning. "kara
        // sevda" gives "Kara Sevda S01E01" 10 + 10 + 30 = 50.
        score += texts.title == folded ? 100 : texts.title.startsWith(folded) ? 30 : 0;
        scored.append({ score, order });
    }
    // Higher scores come first, and equal scores fall back to catalogue order. That makes the
    // result definite although std::sort does not keep equal elements in place.
    std::sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QList<qsizetype> result;
    for (const auto &[score, order] : scored)
        result.append(order);
    return result;
}

// A mixed catalogue whose words overlap a lot, so that prefixes, one-edit
// neighbours and shared words are common.
QList<MediaContent> mixedCatalogue(qsizetype count, quint32 seed)
{
    // Holds spellings with and without Turkish letters, swapped letters (kalp, kapl), words that
    // begin longer ones (son, sonbahar), one added letter (spor, sport) and no-break spaces at
    // either edge.
    static const QStringList words = {
        u"aşk"_s,
        u"ask"_s,
        u"kara"_s,
        u"sevda"_s,
        u"gece"_s,
        u"güneş"_s,
        u"gunes"_s,
        u"yıldız"_s,
        u"deniz"_s,
        u"denız"_s,
        u"İstanbul"_s,
        u"ankara"_s,
        u"mavi"_s,
        u"kırmızı"_s,
        u"şehir"_s,
        u"sehir"_s,
        u"çocuk"_s,
        u"masal"_s,
        u"kalp"_s,
        u"kapl"_s,
        u"matrix"_s,
        u"matirx"_s,
        u"son"_s,
        u"sonbahar"_s,
        u"ilk"_s,
        u"ilkbahar"_s,
        u"yol"_s,
        u"yolcu"_s,
        u"ev"_s,
        u"evler"_s,
        u"2024"_s,
        u"haber"_s,
        u"spor"_s,
        u"sport"_s,
        u"belgesel"_s,
        u"Ölüm"_s,
        u"\u00a0dans"_s,
        u"dans\u00a0"_s,
        u"müzik"_s,
    };
    // The empty group and "Video" are special: tests below show a channel without a group and a
    // film in "Video" filed under Kategorisiz.
    static const QStringList groups = { u"Aksiyon"_s, u"Dram"_s, u"Komedi"_s, u"Yerli Dizi"_s,
        u"Ulusal"_s, u"Spor"_s, u"Belgesel"_s, u"Çocuk"_s, u""_s, u"Video"_s };
    // A fixed seed gives the same items on each run. Adding, removing or moving a draw shifts the
    // ones after it and so changes the rest of the catalogue.
    QRandomGenerator random(seed);
    auto pick
        = [&](const QStringList &from) { return from[random.bounded(qsizetype(from.size()))]; };
    QList<MediaContent> items;
    items.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        QString title = pick(words);
        // Draws 0 to 2 further words, so a title has one to three.
        for (int extra = random.bounded(3); extra > 0; --extra)
            title += u' ' + pick(words);
        const int kind = random.bounded(3);
        test::ItemFields shape{ .title = title, .group = pick(groups) };
        // Titles can repeat, and the address made from title and numbers would then repeat too.
        // The running number keeps the items distinct.
        shape.uri = u"http://iptv.test/item/"_s + QString::number(i);
        // Kind 1 needs no branch, because the default media type is already "movie".
        if (kind == 0) {
            shape.mediaType = u"live"_s;
        } else if (kind == 2) {
            shape.mediaType = u"series"_s;
            shape.seriesTitle = title;
            // Seasons run from 0 to 2 and episodes from 1 to 29, since the upper bound is not
            // included. Season 0 is a real value here, not a missing one.
            shape.season = random.bounded(3);
            shape.episode = random.bounded(1, 30);
        }
        // About one item in four carries extra details, so words also turn up outside titles and
        // groups. Years run from 1990 to 2024, which lets the query "2024" hit a year as well as a
        // title.
        if (random.bounded(4) == 0) {
            shape.genres = { pick(words) };
            shape.cast = { MediaPerson{ pick(words), pick(words), {} } };
            shape.director = pick(words);
            shape.year = 1990 + random.bounded(35);
        }
        items.append(makeItem(shape));
    }
    return items;
}

// Mixes exact words, other letter forms, typos, word order, repeats, single letters, labels and
// the season and episode words. "kal" is too short for the typo level, while "klap" just reaches
// it.
QStringList mixedQueries()
{
    return { u"ask"_s, u"AŞK"_s, u"kara sevda"_s, u"sevda kara"_s, u"gunes"_s, u"günes yıldız"_s,
        u"matrix"_s, u"matirx"_s, u"matrx"_s, u"mtarix"_s, u"kalp"_s, u"klap"_s, u"kal"_s, u"a"_s,
        u"s"_s, u"e r"_s, u"sonbahr"_s, u"ilkbaharr"_s, u"yolcu ev"_s, u"2024"_s, u"sezon 2"_s,
        u"bolum 7"_s, u"diziler"_s, u"canlı tv"_s, u"ISTANBUL"_s, u"ıstanbul"_s, u"sport spor"_s,
        u"kategorisiz"_s, u"olum"_s, u"dans"_s, u"\u00a0dans"_s, u"müzık"_s, u"zzzz"_s,
        u"ev ev ev"_s, u"deniz denız"_s };
}

// The whole catalogue as an explicit scope, which the reference needs where index.search is called
// without one.
QList<qsizetype> allOrders(qsizetype count)
{
    QList<qsizetype> orders;
    for (qsizetype i = 0; i < count; ++i)
        orders.append(i);
    return orders;
}

// Everything the screens read from an index, as plain values.
QStringList describe(const CatalogIndex &index)
{
    // Reduces an index to text, because entry pointers of two separately built indexes can't be
    // compared directly. Counts, shelves, recent lists, home shelves and search orders all go in,
    // so a difference in any of them shows up as a differing line.
    QStringList lines;
    for (MediaKind kind : { MediaKind::Live, MediaKind::Movie, MediaKind::Series }) {
        lines.append(u"count "_s + QString::number(index.countForKind(kind)));
        for (const CatalogShelf &shelf : index.shelvesForKind(kind))
            lines.append(shelf.category + u' ' + QString::number(shelf.entries.size()));
        lines.append(u"recent "_s + titlesOf(index.recentForKind(kind)).join(u';'));
    }
    for (const CatalogHomeShelf &shelf : index.homeShelfEntries())
        lines.append(shelf.key + u' ' + titlesOf(shelf.entries).join(u';'));
    for (const QString &query : mixedQueries()) {
        QStringList orders;
        for (qsizetype order : ordersOf(index.search(query)))
            orders.append(QString::number(order));
        lines.append(query + u" → "_s + orders.join(u','));
    }
    return lines;
}

} // namespace

class CatalogIndexTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyCatalogueAnswersEmptyLookups()
    {
        const CatalogIndex index{ QList<MediaContent>{} };
        QVERIFY(index.entries().isEmpty());
        QCOMPARE(index.seriesCount(), 0);
        QVERIFY(index.homeShelfEntries().isEmpty());
        for (MediaKind kind : { MediaKind::Live, MediaKind::Movie, MediaKind::Series }) {
            QVERIFY(index.entriesForKind(kind).isEmpty());
            QCOMPARE(index.countForKind(kind), 0);
            QVERIFY(index.shelvesForKind(kind).isEmpty());
            QVERIFY(index.recentForKind(kind).isEmpty());
            QVERIFY(index.entriesForProduction(kind, u"x"_s).isEmpty());
        }
        QVERIFY(index.search(u"matrix"_s).isEmpty());
        // A blank query answers with its scope, which is empty here as well.
        QVERIFY(index.search(u"   "_s).isEmpty());
        QVERIFY(CatalogIndex().search(u"ab"_s).isEmpty());
    }

    void searchRanksMatches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        const QString reloaded = u"Matrix Reloaded"_s;
        const QString theMatrix = u"The Matrix"_s;
        const QString matrix = u"Matrix"_s;
        const QString kara1 = u"Kara Sevda S01E01"_s;
        const QString kara2 = u"Kara Sevda S01E02"_s;

        // Exact title (110), then the prefix (40), then contains (10), then
        // the one-edit neighbour in another entry's director (1).
        QTest::newRow("exact, prefix, contains, near")
            << u"matrix"_s << QStringList{ matrix, reloaded, theMatrix, u"Gölge"_s };
        QTest::newRow("dotted capital I folds")
            << u"MATRİX"_s << QStringList{ matrix, reloaded, theMatrix, u"Gölge"_s };
        // The literal text in Gölge's director scores 3 and beats the swapped
        // letters that the other three reach only through one edit (1 each).
        QTest::newRow("swapped letters")
            << u"matirx"_s << QStringList{ u"Gölge"_s, reloaded, theMatrix, matrix };
        // "matrx" is one edit from "matrix" and also from "matirx" in Gölge's director. All four
        // score 1, so catalogue order decides.
        QTest::newRow("missing letter")
            << u"matrx"_s << QStringList{ reloaded, theMatrix, matrix, u"Gölge"_s };
        // The four-letter minimum applies to the query word alone: "kazz" may still reach the
        // three-letter "kaz".
        QTest::newRow("extra letter") << u"kazz"_s << QStringList{ u"Kaz"_s };
        // "kac" is one edit from "kaz" but a letter too short to count as a typo.
        QTest::newRow("three letters get no typo allowance") << u"kac"_s << QStringList{};
        // Word order is free, but "The Matrix" and "Matrix" drop out because neither contains
        // "reloaded".
        QTest::newRow("every word must hit") << u"reloaded matrix"_s << QStringList{ reloaded };
        QTest::newRow("typo and title word") << u"matirx reloaded"_s << QStringList{ reloaded };
        // The prefix bonus does not need a whole word: "karagoz" starts with "kara", so all three
        // titles reach 10 + 30 = 40.
        QTest::newRow("equal scores keep catalogue order")
            << u"kara"_s << QStringList{ kara1, kara2, u"Karagöz"_s };
        QTest::newRow("two words with prefix bonus")
            << u"kara sevda"_s << QStringList{ kara1, kara2 };
        // The folded query with its repeat is no longer the start of a title, so both episodes
        // score 20 without the bonus.
        QTest::newRow("repeated words count once")
            << u"kara  kara sevda"_s << QStringList{ kara1, kara2 };
        QTest::newRow("ç folds to c") << u"ÇOCUK"_s << QStringList{ u"Çocuk Saati"_s };
        QTest::newRow("capital I folds to i") << u"ISTANBUL"_s << QStringList{ u"İstanbul TV"_s };
        QTest::newRow("dotless ı folds to i") << u"ıstanbul"_s << QStringList{ u"İstanbul TV"_s };
        QTest::newRow("cast name") << u"keanu"_s << QStringList{ u"Gece Yarısı"_s };
        QTest::newRow("cast role") << u"neo"_s << QStringList{ u"Gece Yarısı"_s };
        QTest::newRow("genre") << u"aksiyon"_s << QStringList{ u"Gece Yarısı"_s };
        // Both words are found in the group and not in the title, giving each film 3 + 3 = 6.
        QTest::newRow("category words")
            << u"bilim kurgu"_s << QStringList{ reloaded, theMatrix, matrix };
        QTest::newRow("kind label") << u"diziler"_s << QStringList{ kara1, kara2 };
        // The first episode has "sezon", "1" and "bolum" but no "2" anywhere in its text, so it
        // falls out.
        QTest::newRow("season and episode words") << u"sezon 1 bölüm 2"_s << QStringList{ kara2 };
        QTest::newRow("punctuation only in the query") << u"trt-1!"_s << QStringList{ u"TRT 1"_s };
        QTest::newRow("nothing") << u"xyzzy"_s << QStringList{};
    }

    void searchRanksMatches()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const CatalogIndex index(searchCatalogue());
        QCOMPARE(titlesOf(index.search(query)), expected);
    }

    void blankQueryAnswersTheScopeUnchanged()
    {
        const CatalogIndex index(searchCatalogue());
        // Punctuation folds away, so this query is as blank as one made of spaces.
        QCOMPARE(index.search(u" .,- "_s), index.entries());
        CatalogEntryList scope = index.entriesForKind(MediaKind::Movie);
        // The reversed scope shows that a blank query leaves the given order alone; a ranking
        // would bring back catalogue order.
        std::reverse(scope.begin(), scope.end());
        QCOMPARE(index.search(u"  "_s, scope), scope);
    }

    void scopedSearchLooksOnlyInTheScope()
    {
        const CatalogIndex index(searchCatalogue());
        const CatalogIndex other(searchCatalogue());
        CatalogEntryList scope = index.entriesForKind(MediaKind::Movie);
        std::reverse(scope.begin(), scope.end());
        // Ties still follow catalogue order, whatever the scope's order.
        QCOMPARE(titlesOf(index.search(u"bilim"_s, scope)),
            (QStringList{ u"Matrix Reloaded"_s, u"The Matrix"_s, u"Matrix"_s }));
        QCOMPARE(titlesOf(index.search(u"kara"_s, scope)), QStringList{ u"Karagöz"_s });
        // Entries of another index, or an entry named twice, are still scored.
        const CatalogEntryList mixed{ other.entries()[5], index.entries()[3], index.entries()[3] };
        QCOMPARE(titlesOf(index.search(u"kara"_s, mixed)),
            (QStringList{ u"Kara Sevda S01E01"_s, u"Kara Sevda S01E01"_s, u"Karagöz"_s }));
    }

    void searchAgreesWithTheSlowReference()
    {
        const QList<MediaContent> items = mixedCatalogue(1200, 7);
        CatalogIndex index(items);
        const QList<qsizetype> movies = ordersOf(index.entriesForKind(MediaKind::Movie));
        for (const QString &query : mixedQueries()) {
            QCOMPARE(ordersOf(index.search(query)), referenceSearch(items, allOrders(1200), query));
            QCOMPARE(ordersOf(index.search(query, index.entriesForKind(MediaKind::Movie))),
                referenceSearch(items, movies, query));
        }

        // Enriched copies drop their old words and gain the new ones.
        QList<MediaContent> enriched = items;
        // The first, an inner and the last position, so both ends of the catalogue are covered.
        for (qsizetype order : { qsizetype(0), qsizetype(17), qsizetype(1199) }) {
            MetadataUpdate update;
            update.genres = QStringList{ u"Gerilim"_s };
            // "Kalp", "Matirx" and "Sonbahar" already occur in the word list, while "Gerilim" is
            // new to this catalogue. The replacement has to extend known words as well as add
            // unknown ones.
            update.cast = QList<MediaPerson>{ MediaPerson{ u"Kalp Matirx"_s, u"Sonbahar"_s, {} } };
            update.releaseYear = 2024;
            enriched[order] = items[order].withMetadata(update);
            index.replaceContent(order, enriched[order]);
        }
        // The reference gets the enriched list. A leftover old word or a missing new one at the
        // three positions would give a different answer for a query that touches it.
        for (const QString &query : mixedQueries() + QStringList{ u"gerilim"_s, u"kalp matirx"_s })
            QCOMPARE(
                ordersOf(index.search(query)), referenceSearch(enriched, allOrders(1200), query));
    }

    void largeAnswersStayAsTheCallerHoldsThem()
    {
        // Large answers reuse lists kept by the index; one the caller still
        // holds must never change under a later search.
        const qsizetype count = 5000;
        const QList<MediaContent> items = mixedCatalogue(count, 5);
        const CatalogIndex index(items);
        // "a" is asked again at the end while its first answer is still held, so neither answer
        // may disturb the other.
        const QStringList queries{ u"a"_s, u"e"_s, u"s"_s, u"a"_s };
        QList<CatalogEntryList> held;
        for (const QString &query : queries) {
            held.append(index.search(query));
            // Guards the test itself: with a smaller answer the kept lists would not come into
            // play and the checks below would prove little.
            QVERIFY2(held.last().size() >= 4096, "large enough to use the kept lists");
        }
        for (qsizetype i = 0; i < queries.size(); ++i)
            QCOMPARE(ordersOf(held[i]), referenceSearch(items, allOrders(count), queries[i]));

        // A caller that edits its copy edits only its copy.
        CatalogEntryList edited = index.search(u"e"_s, index.entries());
        // Drops the front half and adds a null entry. The next search for the same word must show
        // neither change.
        edited.remove(0, edited.size() / 2);
        edited.append(nullptr);
        QCOMPARE(ordersOf(index.search(u"e"_s, index.entries())),
            referenceSearch(items, allOrders(count), u"e"_s));
        // Letting go of the held answers leaves the index free to reuse its lists; a search after
        // that must still be complete.
        held.clear();
        QCOMPARE(ordersOf(index.search(u"s"_s)), referenceSearch(items, allOrders(count), u"s"_s));
    }

    void entryTextsAreTheFoldedItemTexts()
    {
        const QList<MediaContent> items = searchCatalogue();
        const CatalogIndex index(items);
        for (const CatalogEntry *entry : index.entries()) {
            const Reference expected = referenceTexts(items[entry->order()]);
            QCOMPARE(entry->title(), expected.title);
            QCOMPARE(entry->searchable(), expected.searchable);
        }
        const CatalogEntry *gece = index.entries()[9];
        // The title occurs twice in the search text, once as the item's title and once in its
        // metadata, yet each word is listed once, in the order of its first appearance.
        QCOMPARE(gece->words(),
            (QStringList{ u"gece"_s, u"yarisi"_s, u"gerilim"_s, u"filmler"_s, u"aksiyon"_s,
                u"keanu"_s, u"reeves"_s, u"neo"_s }));
    }

    void unusualBlanksStillSearchable()
    {
        // A title whose folded form loses a trailing no-break space is not a
        // run of words of its search text; it must still be found.
        const QList<MediaContent> items{ film(u"Dans\u00a0"_s), film(u"Dans Okulu"_s) };
        const CatalogIndex index(items);
        QCOMPARE(index.entries()[0]->title(), u"dans"_s);
        QCOMPARE(index.entries()[0]->searchable(),
            normalizeSearch(u"Dans\u00a0 Aksiyon Dans\u00a0 Filmler"_s));
        // The first title folds to exactly "dans" and gets 10 + 100, the second gets 10 + 30 for
        // its beginning.
        QCOMPARE(
            titlesOf(index.search(u"dans"_s)), (QStringList{ u"Dans\u00a0"_s, u"Dans Okulu"_s }));
    }

    void categoriesAndShelves()
    {
        QList<MediaContent> items;
        items << film(u"F1"_s, u"Çocuk"_s) << film(u"F2"_s, u"belgesel"_s)
              << film(u"F3"_s, u"Aksiyon"_s) << film(u"F4"_s, u"Belgesel"_s)
              << channel(u"C1"_s, u"Ulusal"_s) << film(u"F5"_s, u"Çocuk"_s);
        for (int i = 1; i <= 40; ++i)
            items << episode(u"Örnek Dizi"_s, 1 + (i > 20), i);
        items << episode(u"Başka Dizi"_s, 1, 1) << film(u"Video"_s, u"Video"_s);
        const CatalogIndex index(items);

        QStringList movieShelves;
        for (const CatalogShelf &shelf : index.shelvesForKind(MediaKind::Movie))
            movieShelves << shelf.category + u'=' + titlesOf(shelf.entries).join(u',');
        // Shelves of one kind are sorted by name, with Ç before K rather than behind the plain
        // letters. "belgesel" and "Belgesel" stay two shelves, since case is not folded here.
        QCOMPARE(movieShelves,
            (QStringList{ u"Aksiyon=F3"_s, u"belgesel=F2"_s, u"Belgesel=F4"_s, u"Çocuk=F1,F5"_s,
                u"Kategorisiz=Video"_s }));

        QStringList homeKeys;
        for (const CatalogHomeShelf &shelf : index.homeShelfEntries())
            homeKeys << shelf.key + u'=' + QString::number(shelf.entries.size());
        // Home shelves keep the order in which their groups first appear, unlike the sorted list
        // above. The 41 episodes in Dram are cut to 30.
        QCOMPARE(homeKeys,
            (QStringList{ u"movie|Çocuk=2"_s, u"movie|belgesel=1"_s, u"movie|Aksiyon=1"_s,
                u"movie|Belgesel=1"_s, u"live|Ulusal=1"_s, u"series|Dram=30"_s,
                u"movie|Kategorisiz=1"_s }));

        // The recent list shows one entry per series, the first one met, so 41 episodes shrink to
        // two.
        QCOMPARE(titlesOf(index.recentForKind(MediaKind::Series)),
            (QStringList{ u"Örnek Dizi S01E01"_s, u"Başka Dizi S01E01"_s }));
        QCOMPARE(index.recentForKind(MediaKind::Movie).size(), 6);
        QCOMPARE(index.seriesCount(), 2);
        // Series titles are kept folded, while shelf names keep their spelling.
        QCOMPARE(index.seriesTitles(), (QSet<QString>{ u"ornek dizi"_s, u"baska dizi"_s }));
        QCOMPARE(index.countForKind(MediaKind::Series), 41);
        // The lookup folds the name it is given, so capitals and the doubled space still find the
        // 40 episodes.
        QCOMPARE(index.entriesForProduction(MediaKind::Series, u"ÖRNEK  DİZİ"_s).size(), 40);
        QCOMPARE(titlesOf(index.entriesForProduction(MediaKind::Movie, u"f5"_s)),
            QStringList{ u"F5"_s });
        // F5 exists, but as a film: a production is looked up within its kind.
        QVERIFY(index.entriesForProduction(MediaKind::Live, u"F5"_s).isEmpty());
    }

    void recentShelvesHoldTwentyDistinctItems()
    {
        QList<MediaContent> items;
        for (int i = 0; i < 30; ++i) {
            items << film(u"Film %1"_s.arg(i));
            items << film(u"Film %1"_s.arg(i)); // the same address twice
        }
        const CatalogIndex index(items);
        const CatalogEntryList recent = index.recentForKind(MediaKind::Movie);
        QCOMPARE(recent.size(), CatalogIndex::kRecentSize);
        QCOMPARE(recent.constFirst()->order(), 0);
        // Each film stands at positions 2i and 2i + 1, and the second copy is skipped. The
        // twentieth distinct film is therefore at 2 * 19 = 38.
        QCOMPARE(recent.constLast()->order(), 38);
        QCOMPARE(
            index.homeShelfEntries().constFirst().entries.size(), CatalogIndex::kHomeShelfSize);
    }

    void location_data()
    {
        QTest::addColumn<test::ItemFields>("item");
        QTest::addColumn<QString>("expected");
        // The path runs from kind to group, and for a series on to the series name and the season.
        // Films and channels stop at the group.
        QTest::newRow("series") << test::ItemFields({ .title = u"Example Show 2. Bölüm"_s,
            .group = u"Drama"_s,
            .mediaType = u"series"_s,
            .seriesTitle = u"Example Show"_s,
            .season = 2 }) << u"Diziler › Drama › Example Show › 2. Sezon"_s;
        QTest::newRow("film") << test::ItemFields{ .title = u"Bir Film"_s, .group = u"Aksiyon"_s }
                              << u"Filmler › Aksiyon"_s;
        QTest::newRow("live, no group")
            << test::ItemFields{ .title = u"TRT 1"_s, .group = u""_s, .mediaType = u"live"_s }
            << u"Canlı TV › Kategorisiz"_s;
        // A missing season does not shorten the path; its step says that the season is unknown.
        QTest::newRow("series without season") << test::ItemFields({ .title = u"Tek"_s,
            .group = u"Dram"_s,
            .mediaType = u"series"_s,
            .seriesTitle = u"Tek Dizi"_s }) << u"Diziler › Dram › Tek Dizi › Sezon bilgisi yok"_s;
    }

    void location()
    {
        QFETCH(test::ItemFields, item);
        QFETCH(QString, expected);
        const CatalogIndex index(QList<MediaContent>{ makeItem(item) });
        QCOMPARE(index.entries().constFirst()->location(), expected);
    }

    void seasonLabels()
    {
        // A missing season and season 0 are different cases: the first is unknown, the second has
        // a label of its own.
        QCOMPARE(seasonLabel(std::nullopt), u"Sezon bilgisi yok"_s);
        QCOMPARE(seasonLabel(0), u"Özel bölümler"_s);
        QCOMPARE(seasonLabel(12), u"12. Sezon"_s);
    }

    void enrichedCopyChangesOnlyTheSearchTexts()
    {
        const QList<MediaContent> items = searchCatalogue();
        CatalogIndex index(items);
        // The copy shares its entries with the index: after the replacement below, a search on the
        // copy finds the new cast member too.
        const CatalogIndex copy = index;
        const CatalogEntry *before = index.entries()[10];
        // Kept as a value, so it can be compared with what the entry reports after its content has
        // changed.
        const CatalogMetadata placement = before->metadata();
        // Searches once before the change, so the replacement meets an index that has already
        // answered a query.
        QVERIFY(index.search(u"keanu"_s).size() == 1);

        MetadataUpdate update;
        update.cast = QList<MediaPerson>{ MediaPerson{ u"Keanu Reeves"_s, u"Kaz"_s, {} } };
        update.genres = QStringList{ u"Doğa"_s };
        index.replaceContent(10, items[10].withMetadata(update));

        // The entry object stays the same, so pointers taken earlier keep working and see the new
        // genres. Its metadata, and with it its place on the shelves, does not move.
        QCOMPARE(index.entries()[10], before);
        QCOMPARE(before->metadata(), placement);
        QCOMPARE(before->content().genres(), QStringList{ u"Doğa"_s });
        QCOMPARE(titlesOf(copy.search(u"keanu"_s)), (QStringList{ u"Gece Yarısı"_s, u"Kaz"_s }));
        QCOMPARE(titlesOf(index.search(u"doga belgesel"_s)), QStringList{ u"Kaz"_s });
        QCOMPARE(titlesOf(index.search(u"kaz"_s)), QStringList{ u"Kaz"_s });

        // A second enrichment replaces the first one's words.
        update.cast = QList<MediaPerson>{};
        // Starts again from the original item, not from the enriched one. The empty cast must take
        // "keanu" away from Kaz, while Gece Yarısı still has it from its own cast.
        index.replaceContent(10, items[10].withMetadata(update));
        QCOMPARE(titlesOf(index.search(u"keanu"_s)), QStringList{ u"Gece Yarısı"_s });
        QCOMPARE(index.entriesForKind(MediaKind::Movie).size(), 8);
    }

    void largeCataloguesAreIndexedInTheBackground()
    {
        const QList<MediaContent> items = mixedCatalogue(kBackgroundIndexThreshold, 11);
        // One item below the threshold, so the two lists sit on either side of the switch between
        // building at once and building in the background.
        const QList<MediaContent> fewer = items.mid(0, kBackgroundIndexThreshold - 1);

        QCoro::Task<CatalogIndex> direct = prepareCatalogIndex(fewer);
        QVERIFY2(direct.isReady(), "below the threshold the index is built at once");
        QCoro::Task<CatalogIndex> background = prepareCatalogIndex(items);
        QVERIFY2(!background.isReady(), "from the threshold on the build leaves this thread");

        // A QCoro task can be moved but not copied, so it is handed over to the waiting helper.
        const CatalogIndex small = test::await(std::move(direct));
        const CatalogIndex large = test::await(std::move(background));
        QCOMPARE(small.entries().size(), kBackgroundIndexThreshold - 1);
        // The route must not show in the result: each prepared index has to describe itself like
        // one built directly from the same items.
        QCOMPARE(describe(large), describe(CatalogIndex(items)));
        QCOMPARE(describe(small), describe(CatalogIndex(fewer)));
    }

    void buildIsTheSameWhateverThreadsHelp()
    {
        // Blocks are prepared by whichever thread is free; the index must
        // not depend on it, and a pool whose only thread runs the build
        // itself must not leave it waiting for help that never starts.
        const QList<MediaContent> items = mixedCatalogue(9000, 17);
        const QStringList alone = describe(CatalogIndex(items));
        QThreadPool *pool = QThreadPool::globalInstance();
        // The limit belongs to the process-wide pool, so the old value is remembered and put back
        // once the three runs have agreed.
        const int threads = pool->maxThreadCount();
        // With a limit of 1, the build takes the only pool thread and has to prepare every block
        // itself. With 2 and 8, other threads can take part.
        for (int limit : { 1, 2, 8 }) {
            pool->setMaxThreadCount(limit);
            // The lambda refers to items without copying it. That works because result() blocks
            // until the build is done, while items is still alive.
            const CatalogIndex built
                = QtConcurrent::run([&items] { return CatalogIndex(items); }).result();
            QCOMPARE(describe(built), alone);
        }
        pool->setMaxThreadCount(threads);
    }
};

// QCoreApplication is enough for these tests. The moc output is included last because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(CatalogIndexTest)
#include "catalog_index_test.moc"
