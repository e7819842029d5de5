/*
 * Starts, steers and stops the trailer behind a page. Input, route and lifecycle changes lead to
 * schedule, which clears the last attempt and, if settings and network allow, starts a timer; its
 * timeout runs openTrailer, which uses a PlaybackEngine for a direct address or a web surface for
 * a YouTube key. Both coroutines can be overtaken while they wait, so scheduleTrailer and
 * stopAttempt raise m_generation, and a coroutine that finds another number, or its object gone or
 * removed, gives up.
 */
#include "catalog/trailer_backdrop_state.h"

#include "core/detached_task.h"
#include "platform/network_type.h"
#include "playback/mpv_player.h"
#include "shell/navigator.h"

#include <QQuickItem>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

constexpr char kLoopProperty[] = "loop-file";

TrailerBackdropState::EngineFactory &engineFactory()
{
    // One factory shared by every backdrop, created at first use.
    static TrailerBackdropState::EngineFactory factory
        = []() -> PlaybackEngine * { return new MpvPlayer; };
    return factory;
}

TrailerBackdropState::WebSurfaceFactory &webSurfaceFactory()
{
    // Empty until setWebSurfaceFactory is called; till then a trailer with only a YouTube key ends
    // in m_failed.
    static TrailerBackdropState::WebSurfaceFactory factory;
    return factory;
}

QString &embedHost()
{
    static QString host = u"www.youtube-nocookie.com"_s;
    return host;
}

// Holds the player alone and not the backdrop, so it can finish after the backdrop is destroyed.
// The pointer is tested again after stop because the player may vanish during that wait.
QCoro::Task<> retire(QPointer<PlaybackEngine> player)
{
    try {
        if (player)
            co_await player->stop();
    } catch (...) {
        // A player that cannot stop is disposed all the same.
    }
    if (player) {
        player->dispose();
        player->deleteLater();
    }
}

// Both arguments are taken by value and live in the coroutine frame, so the callable outlasts the
// caller that made it.
QCoro::Task<> command(
    QPointer<PlaybackEngine> player, std::function<QCoro::Task<>(PlaybackEngine *)> run)
{
    if (player)
        co_await run(player.data());
}

void detachedCommand(PlaybackEngine *player, std::function<QCoro::Task<>(PlaybackEngine *)> run)
{
    // The error of a single command is dropped and does not set m_failed.
    runDetached(command(player, std::move(run)), [](const AppError &) {});
}

} // namespace

// Resets the attempt to its starting values, then decides whether a new one may begin. The reset
// comes before the autoplay and trailer checks, so the old video also goes when nothing new will
// start. A covered or unknown route, or a removed backdrop, returns before anything is touched.
QCoro::Task<> scheduleTrailer(QPointer<TrailerBackdropState> self)
{
    if (!self->m_active || !self->m_routeKnown || !self->m_routeCurrent || self->m_removed)
        co_return;
    // Kept to recognise this call after the wait: if it holds 4 and a later call raises the member
    // to 5, this one stops without starting the timer.
    const int generation = ++self->m_generation;
    self->m_startTimer.stop();
    self->disposePlayer();
    self->m_ready = false;
    self->m_failed = false;
    self->m_playing = true;
    self->m_position = 0;
    self->m_duration = 0;
    self->m_volume = self->m_muted ? 0 : 100;
    Q_EMIT self->stateChanged();

    const MediaItem item = self->m_item;
    if (!self->m_autoplay || !item.isValid()
        || (item.trailerUri().isEmpty() && item.youtubeTrailerKey().isEmpty())) {
        co_return;
    }
    if (self->m_wifiOnly) {
        QStringList types;
        try {
            types = co_await NetworkTypeQuery::instance()->connectionTypes();
        } catch (...) {
            // When the network cannot be queried, a Wi-Fi-only trailer does not start.
            co_return;
        }
        if (!self || self->m_removed || self->m_item.id() != item.id())
            co_return;
        // Ethernet is accepted like Wi-Fi; a list with neither, even an empty one, holds the
        // trailer back.
        if (!types.contains(u"wifi"_s) && !types.contains(u"ethernet"_s))
            co_return;
    }
    if (!self || self->m_removed || self->m_item.id() != item.id() || !self->m_active
        || !self->m_routeCurrent || self->m_generation != generation) {
        co_return;
    }
    self->m_startTimer.start(self->m_startDelay);
    Q_EMIT self->stateChanged();
}

QCoro::Task<> openTrailer(QPointer<TrailerBackdropState> self)
{
    if (!self->shownAndCurrent())
        co_return;
    // Opening belongs to the attempt that started the timer, so the number is read here and not
    // raised.
    const int generation = self->m_generation;
    const MediaItem item = self->m_item;
    const QString trailer = item.trailerUri();

    // A direct address wins when the item has a YouTube key as well.
    if (!trailer.isEmpty() || item.youtubeTrailerKey().isEmpty()) {
        QPointer<PlaybackEngine> player;
        try {
            player = engineFactory()();
            if (!player)
                throw AppError(u"no player"_s);
            self->m_player = player;
            // The raw pointer is sound in the lambdas because the backdrop is also the context
            // object: Qt drops these connections when it is destroyed.
            TrailerBackdropState *state = self.data();
            self->m_subscriptions = {
                QObject::connect(player, &PlaybackEngine::errorOccurred, state,
                    [state] {
                        state->m_failed = true;
                        Q_EMIT state->stateChanged();
                    }),
                QObject::connect(player, &PlaybackEngine::positionChanged, state,
                    [state](milliseconds position) {
                        state->m_position = position.count();
                        Q_EMIT state->stateChanged();
                    }),
                QObject::connect(player, &PlaybackEngine::durationChanged, state,
                    [state](milliseconds duration) {
                        state->m_duration = duration.count();
                        Q_EMIT state->stateChanged();
                    }),
                QObject::connect(player, &PlaybackEngine::playingChanged, state,
                    [state](bool playing) {
                        state->m_playing = playing;
                        Q_EMIT state->stateChanged();
                    }),
            };
            Q_EMIT self->stateChanged();
            co_await player->setVolume(self->effectiveVolume(self->m_muted ? 0 : 100));
            // With loop-file at inf, mpv repeats the file without end. It is set before open so
            // that it already holds for the first pass.
            if (player)
                co_await player->setProperty(QString::fromLatin1(kLoopProperty), u"inf"_s);
            // The backdrop may be gone, covered or on a newer attempt after each wait. self is
            // tested first because isStale reads its members.
            if (!self || self->isStale(generation) || !player || self->m_player != player)
                co_return;
            co_await player->open(trailer, std::nullopt, true);
            if (!self || self->isStale(generation) || !player || self->m_player != player) {
                if (player)
                    runDetached(retire(player));
                co_return;
            }
            self->m_ready = true;
            Q_EMIT self->stateChanged();
        } catch (...) {
            if (self && !self->m_removed) {
                self->m_failed = true;
                Q_EMIT self->stateChanged();
            }
        }
        co_return;
    }

    // Held locally until the page has loaded. disposePlayer cannot reach it during that time, so
    // the stale check after the load has to dispose it.
    std::unique_ptr<TrailerWebSurface> web;
    try {
        if (webSurfaceFactory())
            web = webSurfaceFactory()();
        if (!web)
            throw AppError(u"no web surface"_s);
        TrailerWebSurface *surface = web.get();
        co_await surface->load(self->embedUrl());
        if (!self || self->isStale(generation)) {
            web->dispose();
            co_return;
        }
        self->m_web = std::move(web);
        self->m_ready = true;
        Q_EMIT self->stateChanged();
    } catch (...) {
        // Null when the factory gave nothing or once the surface has moved into m_web, which
        // disposePlayer then looks after.
        if (web)
            web->dispose();
        if (self && !self->m_removed) {
            self->m_failed = true;
            Q_EMIT self->stateChanged();
        }
    }
}

TrailerBackdropState::TrailerBackdropState(QObject *parent)
    : QObject(parent)
{
    m_startTimer.setSingleShot(true);
    connect(&m_startTimer, &QTimer::timeout, this, [this] { open(); });
    if (AppLifecycle *lifecycle = AppLifecycle::instance()) {
        connect(lifecycle, &AppLifecycle::stateChanged, this,
            [this](AppLifecycle::State state) { lifecycleChanged(state); });
    }
}

TrailerBackdropState::~TrailerBackdropState()
{
    // remove may have run already; m_removed turns the second call into nothing.
    remove();
}

void TrailerBackdropState::setEngineFactory(EngineFactory factory)
{
    // An empty factory brings back the default MpvPlayer.
    engineFactory()
        = factory ? std::move(factory) : []() -> PlaybackEngine * { return new MpvPlayer; };
}

void TrailerBackdropState::setWebSurfaceFactory(WebSurfaceFactory factory)
{
    webSurfaceFactory() = std::move(factory);
}

void TrailerBackdropState::setEmbedHost(const QString &host)
{
    embedHost() = host;
}

QUrl TrailerBackdropState::embedUrl() const
{
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(embedHost());
    // The key is encoded first and the path then taken as already encoded, so a slash in the key
    // becomes %2F and stays inside one path segment.
    url.setPath(
        u"/embed/"_s + QString::fromLatin1(QUrl::toPercentEncoding(m_item.youtubeTrailerKey())),
        QUrl::StrictMode);
    url.setQuery(m_muted ? u"mute=1"_s : u"mute=0"_s);
    return url;
}

void TrailerBackdropState::setItem(const MediaItem &item)
{
    if (m_item == item)
        return;
    m_item = item;
    Q_EMIT inputsChanged();
    inputsMayHaveChanged();
}

void TrailerBackdropState::setAutoplay(bool autoplay)
{
    if (m_autoplay == autoplay)
        return;
    m_autoplay = autoplay;
    Q_EMIT inputsChanged();
    inputsMayHaveChanged();
}

void TrailerBackdropState::setWifiOnly(bool wifiOnly)
{
    if (m_wifiOnly == wifiOnly)
        return;
    m_wifiOnly = wifiOnly;
    Q_EMIT inputsChanged();
    inputsMayHaveChanged();
}

void TrailerBackdropState::setStartDelay(int milliseconds)
{
    if (m_startDelay == milliseconds)
        return;
    // Takes effect at the next schedule.
    m_startDelay = std::max(0, milliseconds);
    Q_EMIT inputsChanged();
}

QQuickItem *TrailerBackdropState::anchor() const
{
    return m_anchor;
}

void TrailerBackdropState::setAnchor(QQuickItem *anchor)
{
    if (m_anchor == anchor)
        return;
    m_anchor = anchor;
    Q_EMIT inputsChanged();
    // Before completion nothing is looked up, as componentComplete queues the first search itself.
    if (m_complete)
        findRoute();
}

MpvPlayer *TrailerBackdropState::mpvPlayer() const
{
    return qobject_cast<MpvPlayer *>(m_player.data());
}

void TrailerBackdropState::toggleSound()
{
    m_muted = !m_muted;
    if (m_muted) {
        if (m_player)
            detachedCommand(m_player, [](PlaybackEngine *p) { return p->setVolume(0); });
        if (m_web)
            m_web->runScript(QString::fromLatin1(kMuteScript));
    } else {
        // Muting leaves m_volume alone, so a level of 40 returns as 40. A level of 0 would stay
        // silent and becomes 100.
        const int volume = effectiveVolume(m_volume == 0 ? 100 : m_volume);
        if (m_player) {
            detachedCommand(m_player, [volume](PlaybackEngine *p) { return p->setVolume(volume); });
            detachedCommand(m_player, [](PlaybackEngine *p) { return p->play(); });
        }
        // During voice search the page stays muted; setVoiceSearchActive runs the unmute script
        // when the search ends.
        if (m_web && !m_voiceSearchActive)
            m_web->runScript(QString::fromLatin1(kUnmuteScript));
    }
    Q_EMIT stateChanged();
}

void TrailerBackdropState::setVolumeLevel(int volume)
{
    m_volume = std::clamp(volume, 0, 100);
    // Level 0 counts as muted, and any other level lifts the mute.
    m_muted = m_volume == 0;
    if (m_player) {
        const int level = effectiveVolume(m_volume);
        detachedCommand(m_player, [level](PlaybackEngine *p) { return p->setVolume(level); });
    }
    Q_EMIT stateChanged();
}

void TrailerBackdropState::seekTo(qint64 position)
{
    if (m_player) {
        detachedCommand(
            m_player, [position](PlaybackEngine *p) { return p->seek(milliseconds(position)); });
    }
}

void TrailerBackdropState::togglePlayback()
{
    if (!m_player)
        return;
    // m_playing is not changed here; it follows the playingChanged signal of the engine.
    if (m_playing)
        detachedCommand(m_player, [](PlaybackEngine *p) { return p->pause(); });
    else
        detachedCommand(m_player, [](PlaybackEngine *p) { return p->play(); });
}

void TrailerBackdropState::routeShown(bool known, bool current)
{
    m_routeKnown = known;
    m_routeCurrent = known && current;
    if (!m_routeCurrent) {
        routeCovered();
        return;
    }
    // A trailer that is open or waiting for its timer is left alone, so learning again that the
    // page is current does not restart it.
    if (!m_player && !m_web && !m_startTimer.isActive()) {
        m_active = true;
        schedule();
    }
}

void TrailerBackdropState::routeCovered()
{
    m_active = false;
    stopAttempt();
}

// Covering the page disposed the player, so the trailer starts anew, delay included, and does not
// resume at its old position.
void TrailerBackdropState::routeUncovered()
{
    m_active = true;
    m_routeKnown = true;
    m_routeCurrent = true;
    schedule();
}

void TrailerBackdropState::lifecycleChanged(AppLifecycle::State state)
{
    // Every state but Resumed ends the attempt. m_active keeps its value, so on return only a page
    // that is not covered gets a new one.
    if (state != AppLifecycle::State::Resumed) {
        stopAttempt();
        return;
    }
    if (m_active)
        schedule();
}

void TrailerBackdropState::remove()
{
    if (m_removed)
        return;
    // Set first, and never cleared: m_generation is not raised here, so this flag is what stops
    // the waiting coroutines.
    m_removed = true;
    if (m_route && Navigator::instance())
        Navigator::instance()->mediaRouteObserver()->unsubscribe(m_route);
    m_route = nullptr;
    if (AppLifecycle *lifecycle = AppLifecycle::instance())
        disconnect(lifecycle, nullptr, this, nullptr);
    m_startTimer.stop();
    disposePlayer();
}

void TrailerBackdropState::componentComplete()
{
    m_complete = true;
    // Remembers the inputs the first attempt will use, so that setting equal values later does not
    // restart it.
    m_seenId = m_item.id();
    m_seenTrailer = m_item.trailerUri();
    m_seenKey = m_item.youtubeTrailerKey();
    m_seenAutoplay = m_autoplay;
    m_seenWifiOnly = m_wifiOnly;
    // A page is known to the navigator only once its push has returned.
    QMetaObject::invokeMethod(this, &TrailerBackdropState::findRoute, Qt::QueuedConnection);
}

void TrailerBackdropState::schedule()
{
    runDetached(scheduleTrailer(this));
}

void TrailerBackdropState::open()
{
    runDetached(openTrailer(this));
}

void TrailerBackdropState::disposePlayer()
{
    // The connections go before the player is stopped, or its last signals would overwrite the
    // state of the next attempt.
    for (const QMetaObject::Connection &connection : std::as_const(m_subscriptions))
        disconnect(connection);
    m_subscriptions.clear();
    // The members are emptied before retiring begins, so later commands and mpvPlayer no longer
    // reach the old player.
    QPointer<PlaybackEngine> player = m_player;
    m_player = nullptr;
    std::unique_ptr<TrailerWebSurface> web = std::move(m_web);
    if (web)
        web->dispose();
    if (player)
        runDetached(retire(player));
}

void TrailerBackdropState::stopAttempt()
{
    // Makes waiting coroutines stale even if the page is active again by the time they resume.
    ++m_generation;
    m_startTimer.stop();
    disposePlayer();
    Q_EMIT stateChanged();
}

void TrailerBackdropState::inputsMayHaveChanged()
{
    if (!m_complete)
        return;
    // Compares only what the trailer depends on; an item that differs in other fields leaves the
    // video running.
    const bool differs = m_item.id() != m_seenId || m_item.trailerUri() != m_seenTrailer
        || m_item.youtubeTrailerKey() != m_seenKey || m_autoplay != m_seenAutoplay
        || m_wifiOnly != m_seenWifiOnly;
    if (!differs)
        return;
    m_seenId = m_item.id();
    m_seenTrailer = m_item.trailerUri();
    m_seenKey = m_item.youtubeTrailerKey();
    m_seenAutoplay = m_autoplay;
    m_seenWifiOnly = m_wifiOnly;
    // New inputs start with sound, and scheduleTrailer derives a volume of 100 from this.
    m_muted = false;
    // A new attempt even when this one cannot start: the old trailer stops.
    if (!m_active || !m_routeCurrent)
        stopAttempt();
    schedule();
}

void TrailerBackdropState::findRoute()
{
    // Without an anchor its owner tells it about the route.
    if (m_removed || !m_anchor)
        return;
    Navigator *navigator = Navigator::instance();
    QQuickItem *page = nullptr;
    if (navigator) {
        // Climbs from the anchor to the nearest ancestor that the navigator knows as a page.
        for (QQuickItem *item = m_anchor; item; item = item->parentItem()) {
            if (navigator->isPage(item)) {
                page = item;
                break;
            }
        }
    }
    if (page != m_route) {
        if (m_route && navigator)
            navigator->mediaRouteObserver()->unsubscribe(m_route);
        m_route = page;
        if (page) {
            RouteObserver *observer = navigator->mediaRouteObserver();
            observer->subscribe(page);
        }
        if (page && !m_observing) {
            // Connected once. The handlers compare with the current m_route, so a later change of
            // page needs only a new subscription.
            m_observing = true;
            RouteObserver *observer = navigator->mediaRouteObserver();
            connect(observer, &RouteObserver::covered, this, [this](QQuickItem *covered) {
                if (covered == m_route)
                    routeCovered();
            });
            connect(observer, &RouteObserver::uncovered, this, [this](QQuickItem *uncovered) {
                if (uncovered == m_route)
                    routeUncovered();
            });
        }
    }
    // If no page was found the route counts as unknown, which stops the current attempt.
    routeShown(page != nullptr, page && navigator->currentPage() == page);
}

bool TrailerBackdropState::isStale(int generation) const
{
    return !shownAndCurrent() || m_generation != generation;
}

int TrailerBackdropState::effectiveVolume(int wanted) const
{
    // Silences the output only: m_volume and m_muted keep the user's choice for when voice search
    // ends.
    return m_voiceSearchActive ? 0 : wanted;
}

void TrailerBackdropState::setVoiceSearchActive(bool active)
{
    if (m_voiceSearchActive == active)
        return;
    m_voiceSearchActive = active;
    Q_EMIT inputsChanged();
    // With m_volume at 40 and no mute, this gives 0 when voice search begins and 40 when it ends.
    const int level = effectiveVolume(m_muted ? 0 : (m_volume == 0 ? 100 : m_volume));
    if (m_player)
        detachedCommand(m_player, [level](PlaybackEngine *p) { return p->setVolume(level); });
    if (m_web) {
        m_web->runScript(QString::fromLatin1(active || m_muted ? kMuteScript : kUnmuteScript));
    }
}

bool TrailerBackdropState::shownAndCurrent() const
{
    return !m_removed && m_active && m_routeKnown && m_routeCurrent;
}

} // namespace vexa
