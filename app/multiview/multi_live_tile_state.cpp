/*
 * Runs one player through its whole life for a tile: opening it, waiting for a picture, recovering
 * from stalls and stopping on a parental refusal. open() is the single path that makes an engine,
 * and it awaits close() first, so starting, refreshing, retrying, changing the item and falling
 * back to software all replace the old player. Timers and engine signals feed small handlers that
 * end in a refresh, a reopening or the failed state. As this work is asynchronous, m_generation
 * and the identity of m_engine tell a resumed coroutine or late callback whether it still belongs
 * to the current opening.
 */
#include "multiview/multi_live_tile_state.h"

#include "core/detached_task.h"
#include "parental/parental_controls.h"
#include "playback/mpv_player.h"
#include "shell/app_lifecycle.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {
constexpr auto kFirstFrameHardware = std::chrono::seconds(5);
constexpr auto kFirstFrameSoftware = std::chrono::seconds(8);
constexpr auto kBufferingLimit = std::chrono::seconds(5);
constexpr auto kWatchdogTick = std::chrono::seconds(1);
constexpr qint64 kStallMs = 5000;
constexpr milliseconds kProgressStep{ 300 };
// Caps the watchdog's refreshes until the position moves again, so a stream that never advances
// gets two attempts from it instead of endless reopening.
constexpr int kWatchdogRefreshLimit = 2;

constexpr char kTitle[] = "title";
constexpr char kHwdec[] = "hwdec";
} // namespace

MultiLiveTileState::MultiLiveTileState(QObject *parent)
    : QObject(parent)
{
}

MultiLiveTileState::~MultiLiveTileState()
{
    // The timers' callbacks hold this, so they go before the engine. The release coroutine then
    // owns the engine and may finish after the tile is gone.
    ++m_generation;
    m_bufferingTimer.reset();
    m_watchdog.reset();
    m_firstFrameTimer.reset();
    if (m_engine) {
        m_engine->disconnect(this);
        runDetached(releaseSurfaceEngine(std::move(m_engine)));
    }
}

PlaybackClock &MultiLiveTileState::clock() const
{
    return m_clock ? *m_clock : PlaybackClock::system();
}

MpvPlayer *MultiLiveTileState::player() const
{
    return asMpvPlayer(m_engine.get());
}

bool MultiLiveTileState::parentAllowed() const
{
    // An invalid item is refused before the injected check is asked. Without an injected check,
    // missing or disabled parental controls allow the item.
    if (!m_item.isValid())
        return false;
    if (m_allows)
        return m_allows(m_item.get());
    ParentalControls *controls = ParentalControls::instance();
    return !controls || !controls->enabled() || controls->allowsMedia(m_item.get());
}

QString MultiLiveTileState::loadingText() const
{
    return m_item.isLive() ? u"Yayın bağlanıyor"_s : u"Video hazırlanıyor"_s;
}

QString MultiLiveTileState::refreshTooltip() const
{
    return m_item.isLive() ? u"Canlı yayını yenile"_s : u"Kaldığın yerden yenile"_s;
}

void MultiLiveTileState::setItem(const MediaItem &item)
{
    const QString before = m_item.id();
    m_item = item;
    Q_EMIT itemChanged();
    // Compares ids, not whole items: new data for the same id updates the properties without
    // interrupting playback. Before start() the item is only stored.
    if (m_started && item.id() != before) {
        m_parentStopped = false;
        m_wasAllowed = parentAllowed();
        openDetached(std::nullopt, defaultSoftwareDecode());
    }
}

void MultiLiveTileState::setSlotIndex(int slot)
{
    if (m_slotIndex == slot)
        return;
    m_slotIndex = slot;
    Q_EMIT slotIndexChanged();
}

void MultiLiveTileState::setAudible(bool audible)
{
    if (m_audible == audible)
        return;
    m_audible = audible;
    Q_EMIT audibleChanged();
    applyVolume();
}

void MultiLiveTileState::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
    // Before start() the flag is only stored; open() reads it later to decide whether playback
    // begins at once.
    if (!m_started)
        return;
    if (enabled && parentAllowed())
        play();
    else
        pause();
}

void MultiLiveTileState::componentComplete()
{
    if (ParentalControls *controls = ParentalControls::instance()) {
        connect(controls, &ParentalControls::revisionChanged, this,
            &MultiLiveTileState::parentalChanged);
        connect(controls, &ParentalControls::lockRevisionChanged, this,
            &MultiLiveTileState::parentalChanged);
        connect(controls, &ParentalControls::enabledChanged, this,
            &MultiLiveTileState::parentalChanged);
    }
    if (AppLifecycle *lifecycle = AppLifecycle::instance())
        connect(lifecycle, &AppLifecycle::stateChanged, this,
            [this](AppLifecycle::State state) { applicationStateChanged(int(state)); });
    // QML has assigned the initial property values by now, so the first opening sees the item, the
    // slot and the enabled flag.
    start();
}

void MultiLiveTileState::start()
{
    if (m_started)
        return;
    m_started = true;
    m_wasAllowed = parentAllowed();
    openDetached(std::nullopt, defaultSoftwareDecode());
}

void MultiLiveTileState::openDetached(std::optional<milliseconds> resume, bool softwareDecode)
{
    runDetached(open(resume, softwareDecode));
}

// Brings a new engine up in steps: properties, volume, media, optional seek, then the first-frame
// limit. Each await can let another open(), a stop or the tile's destruction run, so the code then
// checks that the tile still lives and, once an engine exists, that it is still m_engine.
QCoro::Task<> MultiLiveTileState::open(std::optional<milliseconds> resume, bool softwareDecode)
{
    if (!parentAllowed()) {
        showRefused();
        co_return;
    }
    const quint64 generation = ++m_generation;
    QPointer<MultiLiveTileState> self(this);
    co_await close();
    if (!self)
        co_return;
    // The decision can change while the old player is being released, so it is asked again before
    // a new one is made.
    if (!parentAllowed()) {
        showRefused();
        co_return;
    }
    m_firstFrameSeen = false;
    m_failed = false;
    m_softwareDecode = softwareDecode;
    Q_EMIT stateChanged();
    // Two quick openings can both get past close(), but only the latest number goes on: with 7 and
    // 8 pending, 7 ends here. Checking after the signal also covers a handler that reopens the
    // tile.
    if (generation != m_generation)
        co_return;

    // A copy, because setItem() may replace m_item during the awaits below.
    const MediaContent item = m_item.get();
    const bool live = item.isLive();
    PlaybackEngine *engine = nullptr;
    try {
        SurfaceEngineConfig config{ kBufferBytes, u"error"_s };
        m_engine = m_factory ? m_factory(config) : createDefaultSurfaceEngine(config);
        engine = m_engine.get();
        attach(engine);
        // Restarts the stall measurement for this player, so that time spent by the previous one
        // is not held against it.
        m_progressTime = clock().nowMs();
        m_lastPosition = resume.value_or(milliseconds(0));
        m_watchdog = clock().createTimer();
        m_watchdog->onTimeout = [this, engine] { onWatchdog(engine); };
        m_watchdog->start(kWatchdogTick, true);
        Q_EMIT stateChanged();

        co_await engine->setProperty(QString::fromLatin1(kTitle), u"Vexa çoklu izleme"_s);
        if (!self || m_engine.get() != engine)
            co_return;
        co_await engine->setProperty(
            QString::fromLatin1(kHwdec), softwareDecode ? u"no"_s : u"auto"_s);
        if (!self || m_engine.get() != engine)
            co_return;
        co_await engine->setVolume(m_audible ? 100 : 0);
        if (!self || m_engine.get() != engine)
            co_return;
        if (!parentAllowed()) {
            stopByParent();
            co_return;
        }

        const bool start = m_enabled && parentAllowed();
        co_await engine->open(item.uri(), live ? std::nullopt : resume, start);
        if (!self || m_engine.get() != engine)
            co_return;
        // Live items ignore the resume position. An AppError from the seek is tolerated, while any
        // other exception reaches the outer handler and marks the tile failed.
        if (!live && resume && resume->count() > 0) {
            try {
                co_await engine->seek(*resume);
            } catch (const AppError &) {
                // The item plays from where the engine started it.
            }
            if (!self || m_engine.get() != engine)
                co_return;
        }
        Q_EMIT stateChanged();
        startFirstFrameWait();
    } catch (...) {
        // Only the current opening may report a failure. If making the engine threw, both pointers
        // are null and the failure still shows.
        if (self && m_engine.get() == engine) {
            m_failed = true;
            Q_EMIT stateChanged();
        }
    }
}

void MultiLiveTileState::attach(PlaybackEngine *engine)
{
    // Each lambda carries the engine it was connected for, so the handlers can drop a signal from
    // a player that has been replaced.
    connect(engine, &PlaybackEngine::positionChanged, this,
        [this, engine](milliseconds position) { onPosition(engine, position); });
    connect(engine, &PlaybackEngine::bufferingChanged, this,
        [this, engine](bool buffering) { onBuffering(engine, buffering); });
    connect(engine, &PlaybackEngine::firstFrame, this, [this, engine] { onFirstFrame(engine); });
    // Errors are left to the first-frame limit, the buffering timer and the
    // watchdog.
}

void MultiLiveTileState::startFirstFrameWait()
{
    // The first frame can arrive while open() is still awaiting; no limit is needed then.
    if (m_firstFrameSeen)
        return;
    const quint64 generation = m_generation;
    m_firstFrameTimer = clock().createTimer();
    m_firstFrameTimer->onTimeout = [this, generation] { onFirstFrameLimit(generation); };
    m_firstFrameTimer->start(
        m_softwareDecode ? milliseconds(kFirstFrameSoftware) : milliseconds(kFirstFrameHardware),
        false);
}

void MultiLiveTileState::onFirstFrame(PlaybackEngine *engine)
{
    if (m_engine.get() != engine || m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    // A frame that comes after the limit has expired brings a failed tile back.
    m_failed = false;
    if (m_firstFrameTimer)
        m_firstFrameTimer->stop();
    Q_EMIT stateChanged();
}

void MultiLiveTileState::onFirstFrameLimit(quint64 generation)
{
    if (!parentAllowed() || generation != m_generation || !m_engine || m_firstFrameSeen)
        return;
    // Hardware decoding gets one fallback: no frame within 5 s reopens in software, and 8 s more
    // without one ends as failed. A tile already in software, such as slot 3 by default, goes
    // straight to failed.
    if (m_softwareDecode) {
        m_failed = true;
        Q_EMIT stateChanged();
        return;
    }
    openDetached(std::nullopt, true);
}

void MultiLiveTileState::onPosition(PlaybackEngine *engine, milliseconds position)
{
    if (m_engine.get() != engine)
        return;
    // Measured from the last counted position, so small updates add up: starting at 0, positions
    // 100 and 200 ms are ignored and 300 ms counts as progress.
    if (std::chrono::abs(position - m_lastPosition) < kProgressStep)
        return;
    m_lastPosition = position;
    m_progressTime = clock().nowMs();
    m_watchdogRefreshes = 0;
}

void MultiLiveTileState::onBuffering(PlaybackEngine *engine, bool buffering)
{
    if (m_engine.get() != engine)
        return;
    // Every buffering change cancels the running limit, so a refresh needs 5 s in which buffering
    // is not reported as over.
    if (m_bufferingTimer)
        m_bufferingTimer->stop();
    if (!buffering || !m_enabled)
        return;
    m_bufferingTimer = clock().createTimer();
    m_bufferingTimer->onTimeout = [this, engine] {
        if (m_engine.get() == engine)
            refresh();
    };
    m_bufferingTimer->start(kBufferingLimit, false);
}

void MultiLiveTileState::onWatchdog(PlaybackEngine *engine)
{
    // A paused player is not stalled, and one without a first frame is left to the first-frame
    // limit.
    if (!parentAllowed() || !m_enabled || !m_firstFrameSeen || m_refreshing
        || m_engine.get() != engine || !engine->playing())
        return;
    const qint64 now = clock().nowMs();
    if (now - m_progressTime >= kStallMs && m_watchdogRefreshes < kWatchdogRefreshLimit) {
        ++m_watchdogRefreshes;
        m_progressTime = now;
        refresh();
    }
}

void MultiLiveTileState::refresh()
{
    runDetached(refreshTask());
}

QCoro::Task<> MultiLiveTileState::refreshTask()
{
    if (m_refreshing)
        co_return;
    m_refreshing = true;
    m_parentStopped = false;
    std::optional<milliseconds> position;
    // Read before open(), which releases the engine that knows the position. Live items reopen
    // without one.
    if (!m_item.isLive() && m_engine)
        position = m_engine->position();
    QPointer<MultiLiveTileState> self(this);
    // Runs after success and failure alike; a flag left set would block later refreshes and
    // silence the watchdog.
    const auto finish = [&] {
        if (!self)
            return;
        self->m_progressTime = self->clock().nowMs();
        self->m_refreshing = false;
    };
    try {
        // Software decoding sticks once the fallback has switched to it, so a refresh does not try
        // hardware again.
        co_await open(position, m_softwareDecode || defaultSoftwareDecode());
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void MultiLiveTileState::retry()
{
    m_parentStopped = false;
    openDetached(std::nullopt, defaultSoftwareDecode() || m_softwareDecode);
}

QCoro::Task<> MultiLiveTileState::close()
{
    if (m_bufferingTimer)
        m_bufferingTimer->stop();
    if (m_watchdog)
        m_watchdog->stop();
    if (m_firstFrameTimer)
        m_firstFrameTimer->stop();
    // Emptying the member first makes player() null by the time stateChanged is emitted, so
    // bindings drop the player before its release begins.
    std::unique_ptr<PlaybackEngine> old = std::move(m_engine);
    if (!old)
        co_return;
    old->disconnect(this);
    Q_EMIT stateChanged();
    co_await releaseSurfaceEngine(std::move(old));
}

void MultiLiveTileState::applyVolume()
{
    if (!m_engine)
        return;
    runDetached(m_engine->setVolume(m_audible ? 100 : 0));
}

void MultiLiveTileState::play()
{
    if (m_engine)
        runDetached(m_engine->play());
}

void MultiLiveTileState::pause()
{
    if (m_engine)
        runDetached(m_engine->pause());
}

void MultiLiveTileState::applicationStateChanged(int state)
{
    if (AppLifecycle::State(state) != AppLifecycle::State::Resumed) {
        pause();
        return;
    }
    // The full player covers the tiles while they are disabled; they must
    // stay paused under it.
    if (m_enabled && parentAllowed())
        play();
}

void MultiLiveTileState::parentalChanged()
{
    const bool allowed = parentAllowed();
    // Acts only on the change from allowed to refused. Repeated signals while refused do nothing,
    // and a return to allowed updates the record without reopening the tile.
    const bool wasAllowed = std::exchange(m_wasAllowed, allowed);
    if (wasAllowed && !allowed)
        stopByParent();
}

void MultiLiveTileState::showRefused()
{
    // A refused item shows its artwork, not a loading view that never ends.
    m_parentStopped = true;
    Q_EMIT stateChanged();
}

void MultiLiveTileState::stopByParent()
{
    // The new number makes an open() still waiting in close() give up. pause() has to come before
    // close(), which takes the engine out of the member that pause() uses.
    ++m_generation;
    m_parentStopped = true;
    pause();
    runDetached(close());
    Q_EMIT stateChanged();
}

} // namespace vexa
