// The multi-view tile and the live preview over a scripted engine and a
// clock moved by hand: how they open, wait for a picture, keep a stream
// going and give their player up.

#include "multiview/live_channel_preview_state.h"
#include "multiview/multi_live_tile_state.h"
#include "shell/app_lifecycle.h"
#include "support/async_test.h"

#include "multiview_fixtures.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vexa;
using test::ScriptedEngine;

namespace {

// Holds a tile with all it depends on. The tile is declared last and so destroyed first, while the
// clock and the engines it uses still exist. The callback captures this, so a rig must stay where
// it was built.
struct TileRig
{
    test::ManualClock clock;
    test::EngineMaker engines;
    // Read each time the tile asks for permission. A test changes it and then calls
    // parentalChanged() to make a running tile ask again.
    bool allowed = true;
    std::unique_ptr<MultiLiveTileState> tile = std::make_unique<MultiLiveTileState>();

    explicit TileRig(MediaContent item, int slot = 0, bool audible = true)
    {
        // Factory, clock and permission are in place before the item is set, so nothing can open
        // with the default ones. Opening itself waits for start().
        tile->setEngineFactory(engines.factory());
        tile->setClock(&clock);
        tile->setAllows([this](const MediaContent &) { return allowed; });
        tile->setItem(MediaItem(std::move(item)));
        tile->setSlotIndex(slot);
        tile->setAudible(audible);
    }

    // Starts the tile, lets pending work finish and returns the newest engine, the one a test then
    // drives by hand.
    ScriptedEngine *start()
    {
        tile->start();
        test::settle();
        return engines.last();
    }
};

// Like TileRig, but the preview is started by the constructor. No player exists yet at that point,
// because the preview opens after a short delay; tests call opened() to let it pass.
struct PreviewRig
{
    test::ManualClock clock;
    test::EngineMaker engines;
    bool allowed = true;
    std::unique_ptr<LiveChannelPreviewState> preview = std::make_unique<LiveChannelPreviewState>();

    explicit PreviewRig(MediaContent channel)
    {
        preview->setEngineFactory(engines.factory());
        preview->setClock(&clock);
        preview->setAllows([this](const MediaContent &) { return allowed; });
        preview->setChannel(MediaItem(std::move(channel)));
        preview->start();
    }

    // Moves the clock far enough for a delayed opening to happen. Tests also call it to show that
    // nothing opens while the preview is covered, stopped or refused.
    void opened() { clock.advance(80ms); }
};

} // namespace

class SurfaceStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The volume column holds the engine's log entry and not a number, and the hwdec column holds
    // the property as the player receives it.
    void tileOpensWithItsSlotsConfiguration_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("audible");
        QTest::addColumn<QString>("hwdec");
        QTest::addColumn<QString>("volume");
        QTest::newRow("slot 0, heard") << 0 << true << "auto"
                                       << "volume 100";
        QTest::newRow("slot 2, muted") << 2 << false << "auto"
                                       << "volume 0";
        // The fourth tile decodes in software from the start, where the others begin with "auto".
        QTest::newRow("slot 3 decodes in software") << 3 << false << "no"
                                                    << "volume 0";
    }

    void tileOpensWithItsSlotsConfiguration()
    {
        QFETCH(int, slot);
        QFETCH(bool, audible);
        TileRig rig(test::multiItem(u"Kanal"_s), slot, audible);
        ScriptedEngine *engine = rig.start();
        QVERIFY(engine);
        QCOMPARE(engine->properties.value(u"title"_s), u"Vexa çoklu izleme"_s);
        QTEST(engine->properties.value(u"hwdec"_s), "hwdec");
        // Takes the first volume entry, the one from opening. If there is none, value(0) gives an
        // empty string and the comparison fails without reading past the end.
        QTEST(engine->log.filter(u"volume"_s).value(0), "volume");
        QCOMPARE(engine->log.filter(u"open"_s),
            QStringList{ u"open http://127.0.0.1:9/live/Kanal start=none play=1"_s });
        QVERIFY(rig.tile->loading());
        QCOMPARE(rig.tile->loadingText(), u"Yayın bağlanıyor"_s);
    }

    // The limits add up: 5 s without a picture in the first mode, then 8 s in software, so a dead
    // stream is reported as failed after 13 s. Both limits are tested 1 ms before and exactly on
    // time.
    void tileWithoutAPictureFallsBackToSoftwareThenRetry()
    {
        TileRig rig(test::multiItem(u"Kanal"_s), 1);
        rig.start();
        rig.clock.advance(4999ms);
        QCOMPARE(rig.engines.made.size(), 1);
        rig.clock.advance(1ms);
        QCOMPARE(rig.engines.made.size(), 2);
        // The list holds guarded pointers that turn null when an engine is deleted, so the old
        // player may be either gone or just disposed.
        QVERIFY(rig.engines.made[0].isNull() || rig.engines.made[0]->isDisposed());
        QCOMPARE(rig.engines.last()->properties.value(u"hwdec"_s), u"no"_s);
        QVERIFY(rig.tile->softwareDecode());
        // The 8 s start with the software player and do not include the 5 s already spent.
        rig.clock.advance(7999ms);
        QVERIFY(!rig.tile->failed());
        rig.clock.advance(1ms);
        QVERIFY(rig.tile->failed());
        QVERIFY(!rig.tile->loading());

        // "Tekrar dene" starts over without a position, in the current mode.
        rig.tile->retry();
        // The third engine still decodes in software: a retry does not go back to the mode that
        // gave no picture.
        test::settle();
        QCOMPARE(rig.engines.made.size(), 3);
        QCOMPARE(rig.engines.last()->properties.value(u"hwdec"_s), u"no"_s);
        Q_EMIT rig.engines.last()->firstFrame();
        QVERIFY(rig.tile->showsVideo());
        QVERIFY(!rig.tile->failed());
    }

    // With software as the first mode there is nothing to fall back to, so the tile fails after 8
    // s with a single engine and not after 5 s plus 8 s.
    void tileInSlotThreeNeverUsesHardware()
    {
        TileRig rig(test::multiItem(u"Kanal"_s), 3);
        rig.start();
        rig.clock.advance(8s);
        QVERIFY(rig.tile->failed());
        QCOMPARE(rig.engines.made.size(), 1);
        rig.tile->refresh();
        test::settle();
        rig.tile->retry();
        test::settle();
        // Engines already deleted are null and skipped below. The const view keeps the loop from
        // detaching the list.
        for (const auto &engine : std::as_const(rig.engines.made))
            if (engine)
                QCOMPARE(engine->properties.value(u"hwdec"_s), u"no"_s);
    }

    // A stream that claims to play while its position stands still for 5 s is reopened, twice at
    // most. Real movement clears the count and allows reopening again.
    void watchdogRefreshesAStalledStreamAtMostTwice()
    {
        TileRig rig(test::multiItem(u"Kanal"_s));
        ScriptedEngine *engine = rig.start();
        Q_EMIT engine->firstFrame();
        // The engine now reports playing, but its position never changes, which is what counts as
        // a stall.
        engine->setPlaying(true);
        rig.clock.advance(4s);
        QCOMPARE(rig.engines.made.size(), 1);
        rig.clock.advance(1s);
        QCOMPARE(rig.engines.made.size(), 2);
        QCOMPARE(rig.tile->watchdogRefreshes(), 1);

        // Puts a reopened engine into the same stalled state: it has a picture and reports
        // playing, but does not move.
        auto playOn = [&] {
            ScriptedEngine *current = rig.engines.last();
            Q_EMIT current->firstFrame();
            current->setPlaying(true);
            return current;
        };
        playOn();
        rig.clock.advance(5s);
        QCOMPARE(rig.engines.made.size(), 3);
        ScriptedEngine *third = playOn();
        // Six times the stall limit passes without a fourth engine, because two refreshes are used
        // up.
        rig.clock.advance(30s);
        QCOMPARE(rig.engines.made.size(), 3); // left alone

        // Movement counts as progress again; a small jitter does not.
        third->setPosition(200ms);
        QCOMPARE(rig.tile->watchdogRefreshes(), 2);
        // This step is 200 ms again, yet now it counts. The distance is thus measured from the
        // last accepted position, 0, and not from the last report: 200 ms is too little and 400 ms
        // is enough.
        third->setPosition(400ms);
        QCOMPARE(rig.tile->watchdogRefreshes(), 0);
        // With the count back at zero, the next 5 s of standing still open a fourth engine.
        rig.clock.advance(5s);
        QCOMPARE(rig.engines.made.size(), 4);
    }

    // Buffering for 4 s is tolerated and 5 s reopens the stream. The engine never reports playing
    // here, so the 10 s in between without movement do not count as a stall.
    void longBufferingReopensAndShortBufferingDoesNot()
    {
        TileRig rig(test::multiItem(u"Kanal"_s));
        ScriptedEngine *engine = rig.start();
        Q_EMIT engine->firstFrame();
        engine->setBuffering(true);
        rig.clock.advance(4s);
        engine->setBuffering(false);
        rig.clock.advance(10s);
        QCOMPARE(rig.engines.made.size(), 1);
        engine->setBuffering(true);
        rig.clock.advance(5s);
        QCOMPARE(rig.engines.made.size(), 2);
    }

    // The first entry comes from opening muted and the other two from the switches. The single
    // engine shows that sound is changed on the running player.
    void soundFollowsTheActiveTileWithoutReopening()
    {
        TileRig rig(test::multiItem(u"Kanal"_s), 1, false);
        ScriptedEngine *engine = rig.start();
        rig.tile->setAudible(true);
        rig.tile->setAudible(false);
        test::settle();
        QCOMPARE(engine->log.filter(u"volume"_s),
            (QStringList{ u"volume 0"_s, u"volume 100"_s, u"volume 0"_s }));
        QCOMPARE(rig.engines.made.size(), 1);
    }

    void tilePausesUnderTheFullPlayerAndStaysPausedOnResume()
    {
        TileRig rig(test::multiItem(u"Kanal"_s));
        ScriptedEngine *engine = rig.start();
        rig.tile->setEnabled(false);
        test::settle();
        QCOMPARE(engine->log.last(), u"pause"_s);
        // Coming back to the foreground must not start a tile that is disabled, since the full
        // player is in front of it.
        rig.tile->applicationStateChanged(int(AppLifecycle::State::Inactive));
        rig.tile->applicationStateChanged(int(AppLifecycle::State::Resumed));
        test::settle();
        QCOMPARE(engine->count(u"play"_s), 0);
        QVERIFY(!engine->playing());

        rig.tile->setEnabled(true);
        test::settle();
        QCOMPARE(engine->log.last(), u"play"_s);
        rig.tile->applicationStateChanged(int(AppLifecycle::State::Paused));
        rig.tile->applicationStateChanged(int(AppLifecycle::State::Resumed));
        test::settle();
        // One play comes from enabling the tile and one from the return to the foreground. Opening
        // with play=1 is logged as an open and does not count.
        QCOMPARE(engine->count(u"play"_s), 2);

        // Opened while disabled: the player starts paused.
        rig.tile->setEnabled(false);
        // A refresh opens a new player even while the tile is disabled, so the disabled state has
        // to go into the open call. Otherwise the tile would sound under the full player.
        rig.tile->refresh();
        test::settle();
        QVERIFY(rig.engines.last()->log.filter(u"open"_s).value(0).endsWith(u"play=0"_s));
    }

    void refusedTileShowsItsArtworkAndStopsForGood()
    {
        // Refused before opening: no player, no endless loading view.
        TileRig refused(test::multiItem(u"Kanal"_s));
        refused.allowed = false;
        refused.start();
        QVERIFY(refused.engines.made.isEmpty());
        // Neither loading nor failed: a refused tile rests on its artwork and offers no retry.
        QVERIFY(!refused.tile->loading());
        QVERIFY(!refused.tile->failed());

        TileRig rig(test::multiItem(u"Kanal"_s));
        ScriptedEngine *engine = rig.start();
        Q_EMIT engine->firstFrame();
        rig.allowed = false;
        // Makes the tile ask for permission again. A refusal pauses the player first and then
        // gives it up.
        rig.tile->parentalChanged();
        test::settle();
        QVERIFY(engine->log.contains(u"pause"_s));
        QVERIFY(engine->isDisposed());
        QVERIFY(!rig.tile->engine());
        QVERIFY(!rig.tile->loading());
        rig.allowed = true;
        rig.tile->parentalChanged();
        // Longer than the 5 s and 8 s limits together, so a timer left running would have opened a
        // new player by now.
        rig.clock.advance(20s);
        QCOMPARE(rig.engines.made.size(), 1); // not by itself
        rig.tile->refresh();
        test::settle();
        QCOMPARE(rig.engines.made.size(), 2);
    }

    // A refresh of a film goes on from where it was, while a retry starts without a position. The
    // position of 93 s appears in the log as 93000 milliseconds.
    void filmRefreshKeepsItsPlaceAndRetryStartsOver()
    {
        TileRig rig(test::multiItem(u"Film"_s, u"movie"_s));
        ScriptedEngine *engine = rig.start();
        QCOMPARE(rig.tile->refreshTooltip(), u"Kaldığın yerden yenile"_s);
        Q_EMIT engine->firstFrame();
        engine->setPosition(93s);
        test::await(rig.tile->refreshTask());
        ScriptedEngine *reopened = rig.engines.last();
        QCOMPARE(reopened->log.filter(u"open"_s).value(0),
            u"open http://127.0.0.1:9/movie/Film start=93000 play=1"_s);
        // The place is passed with the open call and also sought afterwards.
        QVERIFY(reopened->log.contains(u"seek 93000"_s));
        QVERIFY(!rig.tile->refreshing());

        rig.tile->retry();
        test::settle();
        QVERIFY(rig.engines.last()->log.filter(u"open"_s).value(0).contains(u"start=none"_s));
    }

    void failingOpenShowsRetryAndNothingEscapes()
    {
        TileRig rig(test::multiItem(u"Kanal"_s));
        // Makes the first open fail. The tile must show this at once, as the clock is not moved,
        // and the error must not leave the tile.
        rig.engines.failOpens = 1;
        rig.start();
        QVERIFY(rig.tile->failed());
        // A new item in the slot opens in the slot's mode at once.
        rig.engines.failOpens = 0;
        rig.tile->setItem(MediaItem(test::multiItem(u"Başka"_s)));
        test::settle();
        QVERIFY(!rig.tile->failed());
        // The engine that failed to open counts as made but is no longer alive, which leaves two
        // made and one alive.
        QCOMPARE(rig.engines.made.size(), 2);
        QCOMPARE(rig.engines.alive(), 1);
        // Destroying the tile must also give up its player, or the stream would go on without an
        // owner.
        rig.tile.reset();
        test::settle();
        QCOMPARE(rig.engines.alive(), 0);
    }

    // Each new channel starts the delay again. The channels are set at 0, 30 and 60 ms and the
    // clock ends at 140 ms. Without the restart the first would have opened at 80 ms and the
    // second at 110 ms.
    void previewOpensOnlyTheLastOfAQuickRun()
    {
        PreviewRig rig(test::multiItem(u"Bir"_s));
        rig.clock.advance(30ms);
        rig.preview->setChannel(MediaItem(test::multiItem(u"İki"_s)));
        rig.clock.advance(30ms);
        rig.preview->setChannel(MediaItem(test::multiItem(u"Üç"_s)));
        rig.opened();
        QCOMPARE(rig.engines.made.size(), 1);
        ScriptedEngine *engine = rig.engines.last();
        QCOMPARE(engine->log.filter(u"open"_s),
            QStringList{ u"open http://127.0.0.1:9/live/Üç start=none play=1"_s });
        QCOMPARE(engine->properties.value(u"hwdec"_s), u"auto"_s);
        QVERIFY(rig.preview->spinning());
        Q_EMIT engine->firstFrame();
        QVERIFY(!rig.preview->spinning());
    }

    void previewWithoutAddressShowsArtwork()
    {
        // The fields are copied, changed and made into a new item, since the address is set
        // through them.
        MediaContentFields fields = test::multiItem(u"Boş"_s).fields();
        fields.uri = QString();
        // The braces are needed: with parentheses this line would declare a function taking a
        // parameter named fields, and no rig would be built.
        PreviewRig rig{ MediaContent(fields) };
        rig.opened();
        QVERIFY(rig.engines.made.isEmpty());
        QVERIFY(rig.preview->failed());
        QVERIFY(!rig.preview->spinning());
    }

    // The preview waits 4 s for a picture before it turns to software, where a tile waits 5 s, and
    // then 8 s more. After that it shows the failure and opens no third engine.
    void previewRetriesInSoftwareThenFallsBack()
    {
        PreviewRig rig(test::multiItem(u"Kanal"_s));
        rig.opened();
        rig.clock.advance(4s);
        QCOMPARE(rig.engines.made.size(), 2);
        QCOMPARE(rig.engines.alive(), 1);
        QCOMPARE(rig.engines.last()->properties.value(u"hwdec"_s), u"no"_s);
        rig.clock.advance(8s);
        QVERIFY(rig.preview->failed());
        QCOMPARE(rig.engines.made.size(), 2);
    }

    // Voice search mutes on top of the viewer's own setting. In order the entries are: opening
    // 100, search on 0, search off 100, sound switched off 0, search on 0, search off 0. The last
    // stays at 0 because the viewer muted the sound.
    void previewMutesDuringVoiceSearch()
    {
        PreviewRig rig(test::multiItem(u"Kanal"_s));
        rig.opened();
        ScriptedEngine *engine = rig.engines.last();
        rig.preview->setVoiceSearchActive(true);
        rig.preview->setVoiceSearchActive(false);
        rig.preview->toggleSound();
        rig.preview->setVoiceSearchActive(true);
        rig.preview->setVoiceSearchActive(false);
        test::settle();
        QCOMPARE(engine->log.filter(u"volume"_s),
            (QStringList{ u"volume 100"_s, u"volume 0"_s, u"volume 100"_s, u"volume 0"_s,
                u"volume 0"_s, u"volume 0"_s }));
        QCOMPARE(rig.preview->badge(), u"● CANLI • SESSİZ"_s);
    }

    void previewGivesItsPlayerUpWhenCoveredOrInTheBackground()
    {
        PreviewRig rig(test::multiItem(u"Kanal"_s));
        rig.opened();
        rig.preview->setCovered(true);
        test::settle();
        QCOMPARE(rig.engines.alive(), 0);
        // The opening delay passes while the preview is covered, and still no second engine is
        // made.
        rig.opened();
        QCOMPARE(rig.engines.made.size(), 1);
        rig.preview->setCovered(false);
        rig.opened();
        QCOMPARE(rig.engines.alive(), 1);

        rig.preview->applicationStateChanged(int(AppLifecycle::State::Hidden));
        test::settle();
        QCOMPARE(rig.engines.alive(), 0);
        rig.preview->applicationStateChanged(int(AppLifecycle::State::Resumed));
        rig.opened();
        QCOMPARE(rig.engines.alive(), 1);
        // One engine from the start, one after uncovering and one after the return to the
        // foreground. Both returns open a new player without the viewer's help.
        QCOMPARE(rig.engines.made.size(), 3);
    }

    void previewStopAndStart()
    {
        PreviewRig rig(test::multiItem(u"Kanal"_s));
        rig.opened();
        rig.preview->togglePreview();
        test::settle();
        QVERIFY(rig.preview->stopped());
        QVERIFY(!rig.preview->spinning());
        QCOMPARE(rig.engines.alive(), 0);
        // A preview the viewer stopped stays stopped however long it waits; the next toggle starts
        // it.
        rig.opened();
        QCOMPARE(rig.engines.made.size(), 1);
        rig.preview->togglePreview();
        rig.opened();
        QCOMPARE(rig.engines.alive(), 1);
    }

    // The last log entry is read inside the callback, at the moment the full player would open. It
    // has to be "stop" by then, so that two players do not run at once.
    void previewStopsBeforeTheFullPlayerAndReopensAfter()
    {
        PreviewRig rig(test::multiItem(u"Kanal"_s));
        rig.opened();
        ScriptedEngine *engine = rig.engines.last();
        QStringList seen;
        test::await(rig.preview->openWithTask([&]() -> QCoro::Task<> {
            seen << engine->log.last();
            return test::doneTask();
        }));
        QCOMPARE(seen, QStringList{ u"stop"_s });
        // The callback's task is already done, so the preview is free to open again and does so
        // after its usual delay.
        rig.opened();
        QCOMPARE(rig.engines.made.size(), 2);
        QCOMPARE(rig.engines.alive(), 1);
    }

    // A refusal counts as a stop, so lifting the lock does not reopen the preview as uncovering
    // does. The viewer has to start it again.
    void parentalLockStopsThePreviewUntilStartedAgain()
    {
        PreviewRig rig(test::multiItem(u"Kanal"_s));
        rig.opened();
        rig.allowed = false;
        rig.preview->parentalChanged();
        test::settle();
        QVERIFY(rig.preview->stopped());
        QCOMPARE(rig.engines.alive(), 0);
        rig.allowed = true;
        rig.preview->parentalChanged();
        rig.opened();
        QCOMPARE(rig.engines.made.size(), 1);
        rig.preview->togglePreview();
        rig.opened();
        QCOMPARE(rig.engines.alive(), 1);
    }
};

QTEST_GUILESS_MAIN(SurfaceStateTest)
#include "surface_state_test.moc"
