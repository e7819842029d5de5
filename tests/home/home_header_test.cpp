// The home's media header as a view over a real home state, offscreen, with
// scripted engines behind the live preview and the trailer: which preview it
// builds, with which inputs, and where its actions go.

#include "catalog/trailer_backdrop_state.h"
#include "catalog/user_collections.h"
#include "home_fixture.h"
#include "multiview/live_channel_preview_state.h"
#include "multiview/multiview_fixtures.h"
#include "shell/app_language.h"
#include "sources/voice_search.h"
#include "support/view_harness.h"

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

namespace {

constexpr int kSlowMs = 60000;

MediaContent entry(const QString &title, const QString &kind, const QString &group)
{
    MediaContentFields fields = test::multiItem(title, kind, {}, group).fields();
    fields.backdropUri = u"http://127.0.0.1:9/art/"_s + fields.id + u".png"_s;
    if (kind == u"series"_s)
        fields.title = title + u" S01E01"_s;
    return MediaContent(std::move(fields));
}

QString openedLine(const test::ScriptedEngine *engine)
{
    for (const QString &line : engine->log)
        if (line.startsWith(u"open "_s))
            return line;
    return {};
}

} // namespace

class HomeHeaderTest : public QObject
{
    Q_OBJECT

    test::EngineMaker m_engines;
    QList<MediaContent> m_items;

    LiveChannelPreviewState *preview(test::ViewHarness &view, const QString &key)
    {
        QQuickItem *item = view.find(key);
        return item ? item->property("previewState").value<LiveChannelPreviewState *>() : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        HomeScreenState::setStartupUpdateCheckDefault(false);
        setDefaultSurfaceEngineFactory(m_engines.factory());
        m_items = { entry(u"Haber Bir"_s, u"live"_s, u"TR | Haber"_s),
            entry(u"Spor İki"_s, u"live"_s, u"TR | Spor"_s),
            entry(u"Uzak Kıyı"_s, u"movie"_s, u"Filmler | Dram"_s),
            entry(u"Gece Yolu"_s, u"series"_s, u"Diziler | Gerilim"_s) };
    }

    void cleanupTestCase() { setDefaultSurfaceEngineFactory({}); }

    // The live channel plays in the header; its full-screen and multi-view
    // controls go through the home's routing and the picture comes back
    // when the viewer does.
    void liveChannelPlaysInTheHeader()
    {
        test::HomeHarness h;
        h.store(m_items, test::makeSource(u"Bir"_s));
        HomeScreenState *home = h.start();
        QCOMPARE(home->headerMode(), u"live"_s);

        test::ViewHarness view(QSize(1280, 800));
        QVERIFY(view.load(u"HomeMediaHeader"_s, { { u"home"_s, QVariant::fromValue(home) } }));
        const QString key = u"home-live-"_s + m_items[0].id();
        LiveChannelPreviewState *state = preview(view, key);
        QVERIFY(state);
        QCOMPARE(state->channel().id(), m_items[0].id());
        QTRY_VERIFY_WITH_TIMEOUT(m_engines.alive() == 1, kSlowMs);
        QVERIFY(openedLine(m_engines.last()).contains(m_items[0].uri()));

        // The shared voice flag mutes it without the header passing anything.
        test::ScriptedEngine *engine = m_engines.last();
        QTRY_COMPARE(engine->volume(), 100.0);
        VoiceSearchActivity::instance()->setActive(true);
        QTRY_COMPARE(engine->volume(), 0.0);
        VoiceSearchActivity::instance()->setActive(false);
        QTRY_COMPARE(engine->volume(), 100.0);

        view.click(view.find(u"live-preview-play"_s));
        QTRY_VERIFY_WITH_TIMEOUT(h.openedNames().contains(u"PlayerScreen"_s), kSlowMs);
        QVERIFY(engine->log.contains(u"stop"_s));
        QCOMPARE(
            h.opened.last().properties.value(u"item"_s).value<MediaItem>().id(), m_items[0].id());
        // The scripted player page answers at once, so the picture reopens.
        QTRY_VERIFY_WITH_TIMEOUT(m_engines.alive() == 1 && m_engines.last() != engine, kSlowMs);

        QVERIFY(view.find(u"live-preview-multi"_s)->isEnabled());
        view.click(view.find(u"live-preview-multi"_s));
        QTRY_VERIFY_WITH_TIMEOUT(h.openedNames().contains(u"MultiLiveScreen"_s), kSlowMs);

        // Another channel chosen on a shelf: a new preview with its own player.
        home->selectHomeLive(MediaItem(m_items[1]));
        const QString second = u"home-live-"_s + m_items[1].id();
        QTRY_VERIFY_WITH_TIMEOUT(preview(view, second), kSlowMs);
        QVERIFY(!view.find(key));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_engines.alive() == 1 && openedLine(m_engines.last()).contains(m_items[1].uri()),
            kSlowMs);
        test::releaseView(view);
        QTRY_COMPARE(m_engines.alive(), 0);
    }

    void focusedTitleShowsItsTrailerAndButtons_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<bool>("autoPreview");
        QTest::newRow("film") << 2 << u"Oynat"_s << true;
        QTest::newRow("series") << 3 << u"Sezonlar"_s << false;
    }

    // A focused film replaces the live picture with its backdrop; the
    // trailer follows the viewer's preview settings and starts after 500 ms.
    void focusedTitleShowsItsTrailerAndButtons()
    {
        QFETCH(int, row);
        QFETCH(QString, primary);
        QFETCH(bool, autoPreview);
        test::HomeHarness h;
        h.store(m_items, test::makeSource(u"Bir"_s));
        HomeScreenState *home = h.start();
        if (!autoPreview)
            test::await(h.fixture.services->collections()->setPreviewPreferences(false));

        test::ViewHarness view(QSize(1280, 800));
        QVERIFY(view.load(u"HomeMediaHeader"_s, { { u"home"_s, QVariant::fromValue(home) } }));
        QTRY_VERIFY_WITH_TIMEOUT(m_engines.alive() == 1, kSlowMs);
        home->focusItem(MediaItem(m_items[row]));
        const QString key = u"home-vod-preview-"_s + m_items[row].id();
        QTRY_VERIFY_WITH_TIMEOUT(view.find(key), kSlowMs);
        // The live preview went with its player.
        QVERIFY(!view.find(u"home-live-"_s + m_items[0].id()));
        QTRY_COMPARE(m_engines.alive(), 0);

        auto *trailer = view.find(key)->property("controller").value<TrailerBackdropState *>();
        QVERIFY(trailer);
        QCOMPARE(trailer->item().id(), m_items[row].id());
        QCOMPARE(trailer->autoplay(), autoPreview);
        QCOMPARE(trailer->wifiOnly(), h.fixture.services->collections()->previewWifiOnly());
        QCOMPARE(trailer->startDelay(), 500);

        QCOMPARE(view.text(u"home-vod-play"_s), qyText(primary));
        QCOMPARE(view.text(u"home-vod-details"_s), qyText(u"Hakkında"_s));
        QVERIFY(view.find(u"watchlist-"_s + m_items[row].id()));
        view.click(view.find(u"home-vod-details"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!h.opened.isEmpty(), kSlowMs);
        test::releaseView(view);
    }
};

QTEST_MAIN(HomeHeaderTest)
#include "home_header_test.moc"
