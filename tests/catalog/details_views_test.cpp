/*
 * Drives the title detail page, the attribution block and the trailer page in a test window with
 * key presses and clicks. Results are read back from items found by object name, from the
 * fixture's recorders and from a scripted link opener. The detail page tests fill a list model
 * from a catalogue and push the page through openDetail; the first lookup waits, because the page
 * settles through the event loop, and plain checks follow. Language, link hosts, text size and
 * voice activity are shared by the whole process, so a value set in one test is seen by the next
 * unless it is put back.
 */
#include "catalog/content_detail_screen_state.h"
#include "catalog/trailer_backdrop_state.h"
#include "catalog/youtube_trailer_screen_state.h"
#include "details_fixtures.h"
#include "details_view_fixture.h"
#include "online/metadata_links.h"
#include "shell/app_language.h"
#include "shell/theme.h"
#include "sources/voice_search.h"
#include "support/scripted_link_opener.h"

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

// The detail page and the trailer page offscreen: what they show, what the
// keys and buttons do.
class DetailsViewsTest : public QObject
{
    Q_OBJECT

    static QQuickItem *openDetail(
        test::DetailsViewFixture &fixture, MediaItemListModel &all, const MediaContent &item)
    {
        // The list travels as a plain QObject pointer, so the page reads the test's own model and
        // not a copy. The handler is a JS function that ends in fixture.played.record, which is
        // how a test sees what the page asked to play. The result is the navigator's current page,
        // which callers check before they look for anything on it.
        return fixture.push(u"ContentDetailScreen"_s,
            { { u"item"_s, QVariant::fromValue(MediaItem(item)) },
                { u"allItems"_s, QVariant::fromValue(static_cast<QObject *>(&all)) },
                { u"playHandler"_s, QVariant::fromValue(fixture.handler(u"played"_s)) } });
    }

private Q_SLOTS:
    // Runs once before the tests. Both settings must be in place before the first page is pushed.
    void initTestCase()
    {
        // The expected texts below are the Turkish ones, so they match only with this language
        // selected.
        AppLanguage::instance()->select(u"tr"_s);
        // No TVmaze beyond loopback: a port nobody listens on.
        TvmazeOptions options = defaultTvmazeOptions();
        options.apiBase = QUrl(u"http://127.0.0.1:9/"_s);
        // The options are set on the class and not on one page, so this single call serves the
        // tests that follow.
        ContentDetailScreenState::setTvmazeOptions(options);
    }

    // A film has no seasons: the main button plays it directly and the season selector is absent.
    void filmPagePlaysTheFilm()
    {
        test::DetailsViewFixture fixture;
        test::DetailCatalogue catalogue;
        MediaItemListModel all;
        all.setItems(catalogue.items);
        MetadataUpdate update;
        // Shown with one decimal, so 7.46 must appear as 7.5 in the rating line below.
        update.rating = 7.46;
        update.releaseYear = 2021;
        update.genres = QStringList{ u"Drama"_s };
        // The tags are part of the data on purpose. The page must show them as characters, which
        // the text comparison and the PlainText check below prove together; the text property
        // alone would be the same for rich text.
        update.overview = u"Bir <b>kasaba</b> hikâyesi."_s;
        // This film is not in the catalogue list, so the page has to take its content from the
        // item property and not from a lookup in allItems.
        const MediaContent film = test::film(u"Dram Filmi"_s, u"Dram"_s).withMetadata(update);
        QVERIFY(openDetail(fixture, all, film));
        test::ViewHarness &view = fixture.harness;
        QTRY_VERIFY(view.find(u"detail-play"_s));
        QCOMPARE(view.text(u"app-bar-title"_s), u"Filmler"_s);
        QCOMPARE(view.text(u"detail-kind"_s), u"FİLMLER"_s);
        QCOMPARE(view.text(u"detail-title"_s), u"Dram Filmi"_s);
        QCOMPARE(view.text(u"detail-overview"_s), u"Bir <b>kasaba</b> hikâyesi."_s);
        QCOMPARE(
            view.find(u"detail-overview"_s)->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(view.text(u"detail-play"_s), u"Filmi Oynat"_s);
        QVERIFY(view.find(u"watchlist-"_s + film.id()));
        QVERIFY(!view.find(u"season-selector"_s));
        // The update names no metadata source, so the line starts with the general word "Kaynak";
        // attributionLinks covers a named one.
        QCOMPARE(view.text(u"metadata-rating-source"_s), u"Kaynak · Puan: 7.5 / 10"_s);
        QVERIFY(view.find(u"metadata-no-artwork"_s));
        QVERIFY(!view.find(u"detail-tvmaze-attribution"_s));
        QVERIFY(view.find(u"detail-preview"_s));

        // The page gives the play button focus by itself. Return goes to the focused item, so the
        // key press must wait for this.
        QTRY_VERIFY(view.hasFocus(u"detail-play"_s));
        view.press(Qt::Key_Return);
        // A plain comparison without a wait: the handler has to run before press returns, and
        // exactly once.
        QCOMPARE(fixture.played.items.size(), 1);
        QCOMPARE(fixture.played.items[0].id(), film.id());
        // Right leads from the play button to the watch list button, whose object name carries the
        // film's id.
        view.press(Qt::Key_Right);
        QVERIFY(view.hasFocus(u"watchlist-"_s + film.id()));
    }

    // The same button has two roles. For the series opened here it reads "Sezonlar" and opens the
    // season dialog; after an episode's details are chosen there, it reads "Bölümü Oynat" and
    // plays that episode.
    void seriesPageOpensSeasonsAndShowsAnEpisode()
    {
        test::DetailsViewFixture fixture;
        test::DetailCatalogue catalogue;
        MediaItemListModel all;
        all.setItems(catalogue.items);
        QVERIFY(openDetail(fixture, all, catalogue.s1e1));
        test::ViewHarness &view = fixture.harness;
        QTRY_VERIFY(view.find(u"detail-play"_s));
        QCOMPARE(view.text(u"app-bar-title"_s), u"Diziler"_s);
        QCOMPARE(view.text(u"detail-play"_s), u"Sezonlar"_s);
        // The opened item is an episode of season 1, and the selector gives that season with its
        // episode count, here 5.
        QCOMPARE(view.text(u"season-selector"_s), u"1. Sezon • 5 bölüm"_s);
        QVERIFY(view.find(u"detail-tvmaze-attribution"_s));

        view.click(view.find(u"detail-play"_s));
        // The info button is named after the episode's id, so the lookup cannot hit another
        // episode by its position.
        const QString info = u"episode-info-"_s + catalogue.s2e1.id();
        QTRY_VERIFY(view.find(u"windows-season-2"_s));
        // The dialog lists one season at a time, so season 2 has to be chosen before the info
        // button of its episode can be found.
        view.click(view.find(u"windows-season-2"_s));
        QTRY_VERIFY(view.find(info));
        view.click(view.find(info));
        // The button's new label is the sign that the page has switched to the episode. The title
        // and overview are read only after it.
        QTRY_COMPARE(view.text(u"detail-play"_s), u"Bölümü Oynat"_s);
        QCOMPARE(view.text(u"detail-title"_s), u"Kuzey Yıldızı"_s);
        QCOMPARE(view.text(u"detail-overview"_s), u"İkinci"_s);
        view.click(view.find(u"detail-play"_s));
        QCOMPARE(fixture.played.items.size(), 1);
        QCOMPARE(fixture.played.items[0].id(), catalogue.s2e1.id());
    }

    void similarTitleReplacesThePageAndItsBar()
    {
        // A height of 1500 in place of the default 800 leaves room for more of the page, down to
        // the row of similar titles.
        test::DetailsViewFixture fixture(QSize(1280, 1500));
        test::DetailCatalogue catalogue;
        MediaItemListModel all;
        all.setItems(catalogue.items);
        const MediaContent film = test::film(u"Dram Filmi 2"_s, u"Dram"_s);
        all.setItems(catalogue.items + QList<MediaContent>{ film });
        QVERIFY(openDetail(fixture, all, catalogue.s1e1));
        test::ViewHarness &view = fixture.harness;
        QTRY_VERIFY(view.find(u"detail-similar"_s));
        // The expected titles come from the same function over the same list, so the test does not
        // fix which title ranks first, only that the page offers it and opens it.
        const QList<MediaContent> similar
            = ContentDetailScreenState::similarOf(CatalogIndex(all.items()), catalogue.s1e1);
        const QString key = u"similar-"_s + similar.first().id();
        QTRY_VERIFY(view.find(key));
        view.click(view.find(key));
        QTRY_COMPARE(view.text(u"detail-title"_s), similar.first().metadata().title);
        QCOMPARE(view.text(u"app-bar-title"_s), u"Diziler"_s);
        QCOMPARE(fixture.navigator.depth(), 1); // no new page
    }

    // Checks the flag the backdrop takes from the shared voice search activity, in both
    // directions. The checks do not wait, so the change must reach the backdrop within setActive.
    void trailerKeepsSilentWhileVoiceSearchListens()
    {
        test::DetailsViewFixture fixture;
        test::DetailCatalogue catalogue;
        MediaItemListModel all;
        all.setItems(catalogue.items);
        QVERIFY(openDetail(fixture, all, catalogue.s1e1));
        QTRY_VERIFY(fixture.harness.find(u"detail-preview"_s));
        // The state object is reached through the preview item's controller property. The
        // conversion gives null if the property holds another type, hence the check before use.
        auto *backdrop = fixture.harness.find(u"detail-preview"_s)
                             ->property("controller")
                             .value<TrailerBackdropState *>();
        QVERIFY(backdrop);
        QVERIFY(!backdrop->voiceSearchActive());
        VoiceSearchActivity::instance()->setActive(true);
        QVERIFY(backdrop->voiceSearchActive());
        // Also returns the shared activity to idle for the tests that follow.
        VoiceSearchActivity::instance()->setActive(false);
        QVERIFY(!backdrop->voiceSearchActive());
    }

    // Switches to large text while the cast row is already on screen, so the card has to grow with
    // a live change and not only when it is built.
    void castNamesKeepTheirRoomWithLargeText()
    {
        test::DetailsViewFixture fixture(QSize(1280, 1400));
        test::DetailCatalogue catalogue;
        MetadataUpdate update;
        update.cast = QList<MediaPerson>{ { u"Deniz Kaya"_s, u"Dedektif"_s, QString() } };
        const MediaContent series = catalogue.s1e1.withMetadata(update);
        MediaItemListModel all;
        all.setItems(catalogue.items);
        QVERIFY(openDetail(fixture, all, series));
        QQuickItem *cast = nullptr;
        // The assignment sits inside the condition so that each retry looks again and the pointer
        // found last is kept. The inner parentheses mark it as intended.
        QTRY_VERIFY((cast = fixture.harness.find(u"detail-cast"_s)));
        QTRY_COMPARE(cast->property("count").toInt(), 1);
        Theme::instance()->setLargeText(true);
        QQuickItem *card = cast->property("currentItem").value<QQuickItem *>();
        QVERIFY(card);
        // Every text of the card ends inside the card.
        QTest::qWait(50);
        const auto items = card->findChildren<QQuickItem *>();
        int checked = 0;
        for (QQuickItem *text : items) {
            // The class is tested by name because QQuickText belongs to Qt's private headers.
            // Hidden texts take no room that the viewer sees and are skipped.
            if (!text->inherits("QQuickText") || !text->isVisible())
                continue;
            // The text's rectangle is moved into the card's coordinates before the comparison.
            // Half a pixel is allowed for rounding: in a card 120 high a text may end at 120.5.
            const QRectF inCard = text->mapRectToItem(card, text->boundingRect());
            QVERIFY2(inCard.bottom() <= card->height() + 0.5,
                qPrintable(text->property("text").toString()));
            ++checked;
        }
        // The theme is shared, so the normal size returns before the last check.
        Theme::instance()->setLargeText(false);
        // Without a minimum the loop would pass on a card with no visible text. The person above
        // has a name and a role, which makes two.
        QVERIFY(checked >= 2);
    }

    // Follows the three links of the attribution block and checks their addresses and their order.
    void attributionLinks()
    {
        test::ScriptedLinkOpener opener;
        MetadataLinks::setHosts(
            { u"wikidata.test"_s, u"tvmaze.test"_s, QUrl(u"https://licence.test/by-sa/4.0/"_s) });
        test::DetailsViewFixture fixture;
        test::DetailCatalogue catalogue;
        MediaItemListModel all;
        all.setItems(catalogue.items);
        MetadataUpdate update;
        update.rating = 8.0;
        update.wikidataId = u"Q42"_s;
        // Without a TVmaze id the source link is expected at the root of the host.
        update.tvmazeId = std::nullopt;
        update.metadataSource = u"TVmaze"_s;
        const MediaContent show = catalogue.s1e2.withMetadata(update);
        QVERIFY(openDetail(fixture, all, show));
        test::ViewHarness &view = fixture.harness;
        QTRY_VERIFY(view.find(u"metadata-wikidata"_s));
        QCOMPARE(view.text(u"metadata-rating-source"_s), u"TVmaze · Puan: 8.0 / 10"_s);
        QVERIFY(!view.find(u"metadata-no-rating"_s));
        QVERIFY(!view.find(u"metadata-no-artwork"_s));
        view.click(view.find(u"metadata-wikidata"_s));
        view.click(view.find(u"tvmaze-source"_s));
        view.click(view.find(u"tvmaze-licence"_s));
        // The whole list is compared, so an extra, missing or swapped link fails as well.
        QTRY_COMPARE(opener.opened,
            QList<QUrl>({ QUrl(u"https://wikidata.test/wiki/Q42"_s),
                QUrl(u"https://tvmaze.test/"_s), QUrl(u"https://licence.test/by-sa/4.0/"_s) }));
        MetadataLinks::setHosts({});
    }

    // A rating of 0 counts as no rating. A Wikidata link needs a capital Q before the number: "Q7"
    // gives one, while "42", "q42" and an empty id do not.
    void attributionNotes_data()
    {
        QTest::addColumn<double>("rating");
        QTest::addColumn<QString>("wikidata");
        QTest::addColumn<bool>("noRating");
        QTest::addColumn<bool>("wikidataLink");
        QTest::newRow("no rating, bad id") << 0.0 << u"42"_s << true << false;
        QTest::newRow("rated, empty id") << 6.5 << QString() << false << false;
        QTest::newRow("lower-case id") << 6.5 << u"q42"_s << false << false;
        QTest::newRow("good id") << 0.0 << u"Q7"_s << true << true;
    }

    // Loads the block alone, without navigator or page.
    void attributionNotes()
    {
        QFETCH(double, rating);
        QFETCH(QString, wikidata);
        QFETCH(bool, noRating);
        QFETCH(bool, wikidataLink);
        MetadataUpdate update;
        update.rating = rating;
        update.wikidataId = wikidata;
        test::ViewHarness view(QSize(600, 300));
        QVERIFY(view.load(u"FreeMetadataAttribution"_s,
            { { u"item"_s,
                QVariant::fromValue(MediaItem(test::film(u"Film"_s).withMetadata(update))) } }));
        QCOMPARE(view.find(u"metadata-no-rating"_s) != nullptr, noRating);
        // The rating line and the note about a missing rating exclude each other, so one column
        // decides both lookups.
        QCOMPARE(view.find(u"metadata-rating-source"_s) == nullptr, noRating);
        QCOMPARE(view.find(u"metadata-wikidata"_s) != nullptr, wikidataLink);
        QVERIFY(view.find(u"metadata-no-artwork"_s));
    }

    // Both buttons of the trailer page lead to the watch address, and a failed opening is reported
    // to the viewer.
    void trailerPageOpensTheWatchPage()
    {
        test::ScriptedLinkOpener opener;
        YoutubeTrailerScreenState::setWatchHost(u"watch.test"_s);
        test::DetailsViewFixture fixture;
        // The key holds "&" and "=" to test the escaping. Left as they are, the query would end v
        // at "dQw4" and start a second parameter "w9"; escaped, they become %26 and %3D.
        QVERIFY(fixture.push(u"YoutubeTrailerScreen"_s,
            { { u"videoKey"_s, u"dQw4&w9=x"_s }, { u"title"_s, u"Kuzey Yıldızı"_s } }));
        test::ViewHarness &view = fixture.harness;
        QTRY_VERIFY(view.hasFocus(u"youtube-open"_s));
        QCOMPARE(view.text(u"youtube-trailer-title"_s), u"Kuzey Yıldızı • Fragman"_s);
        view.press(Qt::Key_Return);
        QTRY_COMPARE(opener.opened.size(), 1);
        // Compared fully encoded, since other forms of QUrl text may show escapes decoded.
        QCOMPARE(opener.opened[0].toString(QUrl::FullyEncoded),
            u"https://watch.test/watch?v=dQw4%26w9%3Dx"_s);
        QCOMPARE(opener.targets[0], LinkOpener::Target::External);
        QVERIFY(!view.find(u"catalog-notice"_s));

        // From here on the opener reports failure, which must bring up the notice that was absent
        // above.
        opener.answer = false;
        view.click(view.find(u"youtube-open-bar"_s));
        QTRY_COMPARE(view.text(u"catalog-notice-text"_s), u"YouTube fragmanı açılamadı."_s);
        view.click(view.find(u"youtube-open"_s));
        // Return, the bar button and the page button make three; failed attempts are recorded too.
        QTRY_COMPARE(opener.opened.size(), 3);
        YoutubeTrailerScreenState::setWatchHost(u"www.youtube.com"_s);
    }

    // The page is pushed without properties of its own. Only the start of the third paragraph is
    // compared, so the rest of its wording is free to change.
    void informationScreen()
    {
        test::DetailsViewFixture fixture;
        QVERIFY(fixture.push(u"TmdbSettingsScreen"_s, {}));
        test::ViewHarness &view = fixture.harness;
        QTRY_VERIFY(view.find(u"free-metadata-heading"_s));
        QCOMPARE(view.text(u"free-metadata-heading"_s), u"Ücretsiz bilgi kaynakları"_s);
        QVERIFY(view.text(u"free-metadata-paragraph-3"_s).startsWith(u"Bilgi araması için"_s));
    }
};

QTEST_MAIN(DetailsViewsTest)
#include "details_views_test.moc"
