// The player page, its dialogs and its channel list, pushed through the
// navigator over a real library, with a scripted engine and a hand-moved
// clock.

#include "models/media_item.h"
#include "parental/parental_controls.h"
#include "parental/parental_entry.h"
#include "playback/player_session.h"
#include "shell/app_language.h"
#include "shell/navigator.h"
#include "support/app_fixture.h"
#include "support/view_harness.h"

#include "playback_fixtures.h"

#include <QQmlComponent>
#include <QWindow>

using namespace Qt::StringLiterals;
using namespace vexa;
using test::ItemFields;
using test::makeItem;

namespace {

MediaContent film(const QString &title = u"Uzun Yol"_s)
{
    return makeItem(ItemFields{
        .uri = u"http://user:secret@127.0.0.1:9/films/"_s + title + u".mkv"_s, .title = title });
}

MediaContent liveChannel(int number, const QString &group, const QString &source)
{
    return makeItem(ItemFields{ .uri = u"http://127.0.0.1:9/live/%1.ts"_s.arg(number),
        .title = u"Kanal %1"_s.arg(number),
        .live = true,
        .group = group,
        .sourceId = source });
}

} // namespace

// One pushed player page over a blank first page.
class PlayerPage
{
public:
    explicit PlayerPage(QVariantMap inputs, bool holdOpen = false)
    {
        test::await(fixture.services->parental()->initialize());
        PlayerSession::setTestHooks({ .engine =
                                          [this, holdOpen] {
                                              engine = new test::ScriptedEngine();
                                              engine->setBuffering(true);
                                              engine->holdOpen = holdOpen;
                                              return engine;
                                          },
            .clock = &clock,
            .diagnose = [](QString) -> QCoro::Task<SourceDiagnosis> {
                SourceDiagnosis diagnosis;
                diagnosis.message = u"Sunucu erişimi reddetti (HTTP 403)."_s;
                co_return diagnosis;
            },
            .window = &window });
        blank.setData("import QtQuick\nItem { objectName: \"first-page\" }", QUrl());
        harness.load(u"NavigatorStack"_s,
            { { u"initialItem"_s, QVariant::fromValue(static_cast<QObject *>(&blank)) } });
        inputs.insert(u"app"_s, QVariant::fromValue(fixture.app.get()));
        result = std::make_shared<test::detail::AwaitState<QVariant>>();
        test::detail::capture(Navigator::instance()->push(u"PlayerScreen"_s, inputs), result);
        QTRY_VERIFY_WITH_TIMEOUT(harness.find(u"player-screen"_s) && engine, 10000);
        page = harness.find(u"player-screen"_s);
        // The stack takes no clicks while it moves the page in.
        QTRY_VERIFY_WITH_TIMEOUT(!harness.root->property("busy").toBool(), 10000);
        state = page->property("state").value<PlayerScreenState *>();
        test::settle();
    }

    ~PlayerPage()
    {
        delete harness.root;
        harness.root = nullptr;
        test::settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlayerSession::setTestHooks({});
    }

    // Opened and playing, with a duration.
    void play(std::chrono::milliseconds duration)
    {
        engine->setDuration(duration);
        engine->setBuffering(false);
        test::settle();
    }

    bool closedWith(QString *id)
    {
        if (!QTest::qWaitFor([&] { return result->done; }, 5000))
            return false;
        const MediaItem item = result->result ? result->result->value<MediaItem>() : MediaItem();
        *id = item.isValid() ? item.id() : QString();
        return true;
    }

    bool available(const QString &key) const
    {
        QQuickItem *item = harness.find(key);
        return item && item->property("available").toBool();
    }

    test::AppFixture fixture;
    test::ViewHarness harness{ QSize(1280, 720) };
    test::ManualClock clock;
    test::FakeWindow window;
    QQmlComponent blank{ &harness.engine };
    test::ScriptedEngine *engine = nullptr;
    QQuickItem *page = nullptr;
    PlayerScreenState *state = nullptr;
    std::shared_ptr<test::detail::AwaitState<QVariant>> result;
};

class PlayerViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void playsAFilmWithItsControls()
    {
        PlayerPage player({ { u"item"_s, QVariant::fromValue(MediaItem(film())) },
                              { u"startPosition"_s, 12000 } },
            true);
        QCOMPARE(player.engine->count(u"open http"_s), 1);
        QVERIFY(player.engine->log.filter(u"open"_s).first().contains(u"start=12000"_s));
        // Before the engine answers: busy, no centre button, no slider.
        QVERIFY(player.harness.find(u"player-busy"_s));
        QVERIFY(!player.harness.find(u"player-play-pause"_s));
        QVERIFY(!player.harness.find(u"player-position-slider"_s));
        QVERIFY(!player.available(u"windows-screenshot-button"_s));
        QVERIFY(!player.available(u"player-seek-forward"_s));
        QCOMPARE(player.harness.text(u"player-time"_s), u"00:12 / 00:00"_s);
        player.engine->release();

        player.play(std::chrono::minutes(1));
        QVERIFY(!player.harness.find(u"player-busy"_s));
        QVERIFY(player.harness.find(u"player-position-slider"_s));
        QCOMPARE(player.harness.text(u"player-time"_s), u"00:12 / 01:00"_s);
        QCOMPARE(player.harness.text(u"player-title"_s), u"Uzun Yol"_s);
        QVERIFY(player.harness.find(u"player-speed"_s));
        QVERIFY(!player.harness.find(u"player-previous-channel"_s));
        QVERIFY(player.available(u"player-seek-forward"_s));
        QCOMPARE(player.harness.find(u"player-play-pause"_s)->property("tooltip").toString(),
            qyText(u"Duraklat"_s));

        // Space pauses; a held modifier only shows the controls.
        player.harness.press(Qt::Key_Space);
        test::settle();
        QVERIFY(!player.engine->playing());
        QTest::keyClick(&player.harness.window, Qt::Key_Right, Qt::ShiftModifier);
        test::settle();
        QCOMPARE(player.engine->count(u"seek 22000"_s), 0);
        player.harness.press(Qt::Key_Right);
        test::settle();
        QCOMPARE(player.engine->count(u"seek 22000"_s), 1);

        player.harness.click(player.harness.find(u"player-back"_s));
        QString next;
        QVERIFY(player.closedWith(&next));
        QVERIFY(next.isEmpty());
        QCOMPARE(Navigator::instance()->depth(), 1);
    }

    void switchesLiveChannelsWithKeys()
    {
        const QVariantList channels{ QVariant::fromValue(
                                         MediaItem(liveChannel(1, u"News"_s, u"a"_s))),
            QVariant::fromValue(MediaItem(liveChannel(2, u"News"_s, u"a"_s))),
            QVariant::fromValue(MediaItem(liveChannel(3, u"Spor"_s, u"a"_s))) };
        PlayerPage player({ { u"item"_s, channels[0] }, { u"liveItems"_s, channels } });
        player.engine->setBuffering(false);
        test::settle();
        QCOMPARE(player.harness.text(u"player-time"_s), u"CANLI YAYIN"_s);
        QVERIFY(!player.available(u"player-seek-back"_s));
        QVERIFY(!player.harness.find(u"player-speed"_s));
        QVERIFY(player.harness.find(u"player-live-channels"_s));
        player.harness.press(Qt::Key_Up);
        QString next;
        QVERIFY(player.closedWith(&next));
        QCOMPARE(next, channels[2].value<MediaItem>().id());
    }

    void escapeLeavesFullScreenBeforeThePlayer()
    {
        PlayerPage player({ { u"item"_s, QVariant::fromValue(MediaItem(film())) } });
        player.harness.press(Qt::Key_F11);
        test::settle();
        QVERIFY(player.state->windowFullscreen());
        QCOMPARE(player.harness.find(u"player-fullscreen"_s)->property("tooltip").toString(),
            u"Tam ekrandan çık"_s);
        // The navigator's own back request is refused and leaves full screen.
        QVERIFY(!Navigator::instance()->back());
        test::settle();
        QVERIFY(!player.state->windowFullscreen());
        QCOMPARE(player.window.log, QStringList({ u"full"_s, u"window"_s }));
        QVERIFY(!player.result->done);
        player.harness.press(Qt::Key_Escape);
        QString next;
        QVERIFY(player.closedWith(&next));
    }

    void theErrorPanelRetriesAndExplainsWithoutTheAddress()
    {
        PlayerPage player({ { u"item"_s, QVariant::fromValue(MediaItem(film())) } });
        player.engine->failOpens = 1;
        player.harness.click(player.harness.find(u"player-refresh"_s));
        test::settle();
        QCOMPARE(player.harness.text(u"player-error-text"_s), u"Oynatma başlatılamadı."_s);
        QVERIFY(!player.harness.find(u"player-play-pause"_s));

        player.harness.click(player.harness.find(u"player-diagnose"_s));
        QTRY_VERIFY(player.harness.text(u"player-diagnosis-text"_s).contains(u"403"_s));
        const QString text = player.harness.text(u"player-diagnosis-text"_s);
        QVERIFY(text.startsWith(u"Durum: Oynatma hatası\nKaynak türü: HTTP\n"_s));
        QVERIFY(!text.contains(u"secret"_s) && !text.contains(u"127.0.0.1"_s));
        player.harness.press(Qt::Key_Escape);
        test::settle();
        QTRY_VERIFY(!player.harness.find(u"player-diagnosis-text"_s));

        const int opens = player.engine->count(u"open"_s);
        player.harness.click(player.harness.find(u"player-retry"_s));
        test::settle();
        QCOMPARE(player.engine->count(u"open"_s), opens + 1);
        QVERIFY(player.harness.text(u"player-error-text"_s).isEmpty());
    }

    void trackDialogsChooseTracks()
    {
        PlayerPage player({ { u"item"_s, QVariant::fromValue(MediaItem(film())) } });
        player.engine->trackList = { { u"1"_s, TrackKind::Audio, u"English"_s, u"en"_s, true },
            { u"2"_s, TrackKind::Audio, QString(), u"tur"_s, false },
            { u"1"_s, TrackKind::Subtitle, u"Türkçe"_s, u"tur"_s, false } };
        player.play(std::chrono::minutes(1));

        player.harness.click(player.harness.find(u"player-audio-tracks"_s));
        QTRY_VERIFY(player.harness.find(u"player-audio-entry-3"_s));
        QStringList labels;
        for (int i = 0; i < 4; ++i)
            labels << player.harness.find(u"player-audio-entry-%1"_s.arg(i))
                          ->property("entry")
                          .toMap()
                          .value(u"label"_s)
                          .toString();
        QCOMPARE(
            labels, QStringList({ u"Sesi düzelt"_s, u"Ses çıkışı"_s, u"English"_s, u"tur"_s }));
        QVERIFY(player.harness.hasFocus(u"player-audio-entry-0"_s));
        player.harness.click(player.harness.find(u"player-audio-entry-3"_s));
        QTRY_COMPARE(player.engine->count(u"track audio 2"_s), 1);
        QTRY_VERIFY(!player.harness.find(u"player-audio-entry-0"_s));

        player.harness.click(player.harness.find(u"player-subtitles"_s));
        QTRY_VERIFY(player.harness.find(u"player-subtitle-entry-1"_s));
        player.harness.press(Qt::Key_Down);
        player.harness.press(Qt::Key_Return);
        QTRY_COMPARE(player.engine->count(u"track sub no"_s), 1);

        // The output chooser follows the audio list's second entry.
        player.harness.click(player.harness.find(u"player-audio-tracks"_s));
        QTRY_VERIFY(player.harness.find(u"player-audio-entry-1"_s));
        player.harness.click(player.harness.find(u"player-audio-entry-1"_s));
        QTRY_VERIFY(player.harness.find(u"player-output-entry-1"_s));
        QCOMPARE(player.harness.text(u"player-output-entry-note"_s),
            u"Değişiklik bu oynatmaya uygulanır."_s);
        const int opens = player.engine->count(u"open"_s);
        player.harness.click(player.harness.find(u"player-output-entry-1"_s));
        QTRY_COMPARE(player.engine->count(u"open"_s), opens + 1);
        QCOMPARE(player.engine->properties.value(u"audio-spdif"_s), QString());
    }

    void speedAndVolumeDialogs()
    {
        PlayerPage player({ { u"item"_s, QVariant::fromValue(MediaItem(film())) } });
        player.play(std::chrono::minutes(1));
        player.harness.click(player.harness.find(u"player-speed"_s));
        QTRY_VERIFY(player.harness.find(u"player-speed-entry-1"_s));
        player.harness.click(player.harness.find(u"player-speed-entry-1"_s));
        QTRY_COMPARE(player.state->rate(), 2.0);
        player.harness.click(player.harness.find(u"player-speed"_s));
        QTRY_VERIFY(player.harness.find(u"player-speed-entry-1"_s));
        QCOMPARE(player.harness.find(u"player-speed-entry-1"_s)
                     ->property("entry")
                     .toMap()
                     .value(u"mark"_s)
                     .toString(),
            u"check"_s);
        player.harness.press(Qt::Key_Escape);
        QTRY_VERIFY(!player.harness.find(u"player-speed-entry-1"_s));

        player.engine->m_volume = 150;
        player.harness.click(player.harness.find(u"player-volume"_s));
        QTRY_VERIFY(player.harness.find(u"player-volume-slider"_s));
        QCOMPARE(player.harness.text(u"player-volume-value"_s), u"100%"_s);
        player.harness.press(Qt::Key_Left);
        QTRY_COMPARE(player.engine->count(u"volume 99"_s), 1);
        QCOMPARE(player.harness.text(u"player-volume-value"_s), u"99%"_s);
        player.harness.press(Qt::Key_Escape);
        QTRY_VERIFY(!player.harness.find(u"player-volume-slider"_s));
    }

    void theChannelListGroupsSearchesAndHandsBackAChannel()
    {
        QVariantList channels;
        channels << QVariant::fromValue(MediaItem(liveChannel(1, u"News"_s, u"a"_s)))
                 << QVariant::fromValue(MediaItem(liveChannel(2, u"News"_s, u"b"_s)))
                 << QVariant::fromValue(MediaItem(liveChannel(3, QString(), u"a"_s)))
                 << QVariant::fromValue(MediaItem(liveChannel(4, u"News"_s, u"b"_s)));
        PlayerPage player({ { u"item"_s, channels[1] }, { u"liveItems"_s, channels } });
        player.engine->setBuffering(false);
        test::settle();
        player.harness.click(player.harness.find(u"player-live-channels"_s));
        QTRY_VERIFY(player.harness.find(u"playback-channel-panel"_s));

        QQuickItem *category = player.harness.find(u"playback-channel-category"_s);
        QStringList labels;
        for (const QVariant &choice : category->property("model").toList())
            labels << choice.toMap().value(u"label"_s).toString();
        // Passed through the interface language.
        const QString list = u"News · "_s + qyText(u"Liste"_s);
        QCOMPARE(labels,
            QStringList(
                { qyText(u"Tüm kanallar"_s), list + u" 1"_s, list + u" 2"_s, u"Kategorisiz"_s }));
        // Opens on the playing channel's category: source b's News.
        QCOMPARE(category->property("currentIndex").toInt(), 2);
        const QString second = channels[1].value<MediaItem>().id();
        const QString fourth = channels[3].value<MediaItem>().id();
        QVERIFY(player.harness.find(u"playback-channel-"_s + fourth));
        QVERIFY(!player.harness.find(u"playback-channel-"_s + channels[0].value<MediaItem>().id()));

        // The list has the focus: Down highlights the next row, Enter picks it.
        QTRY_VERIFY(player.harness.hasFocus(u"playback-channel-results"_s));
        player.harness.press(Qt::Key_Down);
        player.harness.press(Qt::Key_Return);
        QString next;
        QVERIFY(player.closedWith(&next));
        QCOMPARE(next, fourth);
        QVERIFY(next != second);
    }

    void theMyListTabExplainsWhenEmpty()
    {
        QVariantList channels{ QVariant::fromValue(MediaItem(liveChannel(1, u"News"_s, u"a"_s))) };
        PlayerPage player({ { u"item"_s, channels[0] }, { u"liveItems"_s, channels } });
        player.harness.click(player.harness.find(u"player-live-channels"_s));
        QTRY_VERIFY(player.harness.find(u"playback-my-list-tab"_s));
        player.harness.click(player.harness.find(u"playback-my-list-tab"_s));
        QTRY_VERIFY(!player.harness.find(u"playback-channel-category"_s));
        QCOMPARE(player.harness.text(u"playback-channel-empty"_s),
            qyText(u"Listemde canlı kanal yok. Kanal kartına basılı tutarak ekleyebilirsin."_s));
        // Picking the playing channel closes the list and nothing else.
        player.harness.click(player.harness.find(u"playback-channels-tab"_s));
        QTRY_VERIFY(
            player.harness.find(u"playback-channel-"_s + channels[0].value<MediaItem>().id()));
        player.harness.click(
            player.harness.find(u"playback-channel-"_s + channels[0].value<MediaItem>().id()));
        QTRY_VERIFY(!player.harness.find(u"playback-channel-panel"_s));
        QVERIFY(!player.result->done);
    }

    void theNextEpisodeCardCountsDownAndStartsIt()
    {
        const MediaContent second = makeItem(ItemFields{ .uri = u"http://127.0.0.1:9/s1e2.mkv"_s,
            .title = u"Bölüm 2"_s,
            .season = 1,
            .episode = 2,
            .seriesTitle = u"Dizi"_s });
        PlayerPage player({ { u"item"_s, QVariant::fromValue(MediaItem(film())) },
            { u"followingEpisode"_s, QVariant::fromValue(MediaItem(second)) },
            { u"autoAdvance"_s, true } });
        player.play(std::chrono::minutes(1));
        QVERIFY(player.harness.find(u"player-next-episode"_s));
        // The engine holds the last picture, paused, at the end.
        player.engine->setPlaying(false);
        player.engine->setCompleted(true);
        test::settle();
        QTRY_VERIFY(player.harness.find(u"next-play"_s));
        QCOMPARE(player.harness.text(u"next-play"_s), u"Sonraki bölüm · 10 sn"_s);
        QVERIFY(player.harness.find(u"next-progress"_s));
        player.clock.advance(std::chrono::seconds(3));
        QCOMPARE(player.harness.text(u"next-play"_s), u"Sonraki bölüm · 7 sn"_s);
        player.clock.advance(std::chrono::seconds(7));
        QString next;
        QVERIFY(player.closedWith(&next));
        QCOMPARE(next, second.id());
    }

    void aParentalChangeStopsOnlyADeniedPlayback_data()
    {
        QTest::addColumn<bool>("denyThisItem");
        QTest::newRow("this title locked") << true;
        QTest::newRow("another title locked") << false;
    }

    // The page's binding pauses it inside the protection's change, before
    // the event loop turns, and for the rest of the playback.
    void aParentalChangeStopsOnlyADeniedPlayback()
    {
        QFETCH(bool, denyThisItem);
        PlayerPage player({ { u"item"_s, QVariant::fromValue(MediaItem(film())) } });
        player.play(std::chrono::minutes(1));
        ParentalControls *parental = player.fixture.services->parental();
        test::await(parental->configure(u"135790"_s));
        QVERIFY(player.engine->playing());
        const ParentalEntry entry
            = ParentalEntry::media(denyThisItem ? film() : film(u"Başka Yol"_s));
        parental->registerEntries({ entry });
        test::await(parental->setDenied(entry.itemKey(), true));
        QCOMPARE(player.engine->playing(), !denyThisItem);
        QCOMPARE(player.state->watchdogActive(), !denyThisItem);
        QCOMPARE(player.state->reconnectHeld(), denyThisItem);
    }

    void aWindowCloseWaitsForTheSave()
    {
        PlayerPage player({ { u"item"_s, QVariant::fromValue(MediaItem(film())) },
            { u"startPosition"_s, 30000 } });
        player.play(std::chrono::minutes(1));
        player.engine->setPosition(std::chrono::seconds(40));
        auto *session = player.page->findChild<PlayerSession *>();
        QVERIFY(session);
        // Stands in for the main window, which the session closes again.
        QWindow window;
        window.show();
        QVERIFY(!session->allowWindowClose(&window));
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(test::await(player.fixture.progressStore->loadAll()).size(), 1);
        QVERIFY(session->allowWindowClose(&window));
    }
};

QTEST_MAIN(PlayerViewsTest)

#include "player_views_test.moc"
