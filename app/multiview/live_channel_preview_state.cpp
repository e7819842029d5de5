/*
 * Plays a muted or audible preview of one live channel and tears it down when it is covered,
 * stopped, in the background or refused by parental controls. Each request goes through
 * scheduleOpen, which disposes the old player, waits a short delay and then opens a new one once
 * that disposal has finished. If no picture arrives in time, one retry runs with software decoding
 * before the preview is marked failed. Work resumed after a wait compares the generation number or
 * the engine pointer with the current one, and gives up when it has been overtaken.
 */
#include "multiview/live_channel_preview_state.h"

#include "core/detached_task.h"
#include "multiview/view_callback.h"
#include "parental/parental_controls.h"
#include "playback/mpv_player.h"
#include "shell/app_lifecycle.h"

#include <QPointer>
#include <coroutine>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {
// Each new request restarts this delay, so stepping quickly through channels opens only the last
// one.
constexpr milliseconds kOpenDelay{ 80 };
constexpr auto kFirstFrameHardware = std::chrono::seconds(4);
constexpr auto kFirstFrameSoftware = std::chrono::seconds(8);
constexpr char kHwdec[] = "hwdec";
} // namespace

// One disposal in the chain; finished once its player is stopped and gone.
class LiveChannelPreviewState::DisposeStep
{
public:
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        // Set before anyone resumes, and the list is emptied first: a resumed waiter that awaits
        // this step again passes straight through instead of changing the list being walked.
        done = true;
        const auto waiting = std::exchange(waiters, {});
        for (std::coroutine_handle<> waiter : waiting)
            waiter.resume();
    }
};

namespace {
template <typename Step> struct StepAwaiter
{
    std::shared_ptr<Step> step;
    // No step means nothing was ever disposed, so there is nothing to wait for.
    bool await_ready() const noexcept { return !step || step->done; }
    void await_suspend(std::coroutine_handle<> waiter) { step->waiters.push_back(waiter); }
    void await_resume() const noexcept { }
};

template <typename Step> QCoro::Task<> awaitStep(std::shared_ptr<Step> step)
{
    // The awaiter lives in the coroutine's frame and keeps the step alive while suspended.
    StepAwaiter<Step> awaiter{ std::move(step) };
    co_await awaiter;
}

// Owns the engine for the whole teardown, so it does not need the preview object. Because it waits
// for the previous step first, a finished step means that all earlier ones have finished too.
template <typename Step>
QCoro::Task<> runDisposal(std::shared_ptr<Step> previous, std::shared_ptr<Step> step,
    std::unique_ptr<PlaybackEngine> engine)
{
    co_await awaitStep(previous);
    co_await releaseSurfaceEngine(std::move(engine));
    step->finish();
}
QCoro::Task<> callHandler(QPointer<LiveChannelPreviewState> self, QJSValue handler)
{
    if (self)
        co_await callViewHandler(self, std::move(handler), {});
}
} // namespace

LiveChannelPreviewState::LiveChannelPreviewState(QObject *parent)
    : QObject(parent)
{
}

LiveChannelPreviewState::~LiveChannelPreviewState()
{
    // The disposal started below runs detached with its own engine and steps, and may end after
    // this object is gone.
    ++m_generation;
    m_openTimer.reset();
    m_firstFrameTimer.reset();
    disposePlayerAsync();
}

PlaybackClock &LiveChannelPreviewState::clock() const
{
    return m_clock ? *m_clock : PlaybackClock::system();
}

MpvPlayer *LiveChannelPreviewState::player() const
{
    return asMpvPlayer(m_engine.get());
}

// An invalid channel is refused first; then m_allows, when set, decides alone. Otherwise the
// parental controls decide, and a missing or disabled instance allows everything.
bool LiveChannelPreviewState::parentAllowed() const
{
    if (!m_channel.isValid())
        return false;
    if (m_allows)
        return m_allows(m_channel.get());
    ParentalControls *controls = ParentalControls::instance();
    return !controls || !controls->enabled() || controls->allowsMedia(m_channel.get());
}

QString LiveChannelPreviewState::badge() const
{
    return m_soundEnabled ? u"● CANLI • SES AÇIK"_s : u"● CANLI • SESSİZ"_s;
}

// Asked again after waits, since any of these conditions can change while a coroutine is
// suspended.
bool LiveChannelPreviewState::canRun() const
{
    return m_started && parentAllowed() && m_visible && m_foreground && !m_stopped;
}

void LiveChannelPreviewState::componentComplete()
{
    if (ParentalControls *controls = ParentalControls::instance()) {
        connect(controls, &ParentalControls::revisionChanged, this,
            &LiveChannelPreviewState::parentalChanged);
        connect(controls, &ParentalControls::lockRevisionChanged, this,
            &LiveChannelPreviewState::parentalChanged);
        connect(controls, &ParentalControls::enabledChanged, this,
            &LiveChannelPreviewState::parentalChanged);
    }
    if (AppLifecycle *lifecycle = AppLifecycle::instance()) {
        connect(lifecycle, &AppLifecycle::stateChanged, this,
            [this](AppLifecycle::State state) { applicationStateChanged(int(state)); });
        m_foreground = lifecycle->state() == AppLifecycle::State::Resumed
            || lifecycle->state() == AppLifecycle::State::Detached;
    }
    // Comes after m_foreground is read, because canRun depends on it.
    start();
}

void LiveChannelPreviewState::start()
{
    if (m_started)
        return;
    // Until this is set, canRun is false and scheduleOpen does nothing, so a channel assigned
    // earlier gets its first open from here.
    m_started = true;
    m_wasAllowed = parentAllowed();
    if (!m_engine && !(m_openTimer && m_openTimer->isActive()))
        scheduleOpen();
}

void LiveChannelPreviewState::setChannel(const MediaItem &channel)
{
    m_channel = channel;
    Q_EMIT channelChanged();
    // Taken anew for this channel, so that parentalChanged does not compare with the previous
    // channel's answer.
    m_wasAllowed = parentAllowed();
    scheduleOpen();
}

void LiveChannelPreviewState::setCovered(bool covered)
{
    // m_visible is the inverse of covered, so equality with !covered means no change.
    if (m_visible == !covered)
        return;
    m_visible = !covered;
    Q_EMIT coveredChanged();
    if (covered) {
        cancelOpenTimer();
        disposePlayer();
        Q_EMIT stateChanged();
    } else {
        scheduleOpen();
    }
}

void LiveChannelPreviewState::setVoiceSearchActive(bool active)
{
    if (m_voiceSearch == active)
        return;
    m_voiceSearch = active;
    Q_EMIT voiceSearchActiveChanged();
    applyVolume();
}

void LiveChannelPreviewState::applyVolume()
{
    if (!m_engine)
        return;
    // Voice search mutes without touching m_soundEnabled, so the user's choice returns when the
    // search ends.
    runDetached(m_engine->setVolume(!m_soundEnabled || m_voiceSearch ? 0 : 100));
}

void LiveChannelPreviewState::cancelOpenTimer()
{
    if (m_openTimer)
        m_openTimer->stop();
}

void LiveChannelPreviewState::scheduleOpen()
{
    if (!canRun())
        return;
    cancelOpenTimer();
    // Overtakes an open still waiting: one that started with 4 finds 5 here and gives up.
    const quint64 generation = ++m_generation;
    // Teardown begins at once and overlaps the delay; the open later waits for whatever remains of
    // it.
    std::shared_ptr<DisposeStep> disposal = disposePlayerAsync();
    m_firstFrame = false;
    m_failed = false;
    // A new request begins with hardware decoding again, even if the last one had fallen back.
    m_softwareDecode = false;
    Q_EMIT stateChanged();
    m_openTimer = clock().createTimer();
    m_openTimer->onTimeout
        = [this, disposal, generation] { runDetached(openAfter(disposal, generation)); };
    m_openTimer->start(kOpenDelay, false);
}

QCoro::Task<> LiveChannelPreviewState::openAfter(
    std::shared_ptr<DisposeStep> disposal, quint64 generation)
{
    QPointer<LiveChannelPreviewState> self(this);
    co_await awaitStep(std::move(disposal));
    // The object may be gone after the wait, so self is tested before the generation is read.
    if (self && self->m_generation == generation)
        co_await self->open(false);
}

QCoro::Task<> LiveChannelPreviewState::open(bool softwareDecode)
{
    // The preview may have been covered or refused during the delay.
    if (!canRun())
        co_return;
    if (m_channel.uri().isEmpty()) {
        m_failed = true;
        Q_EMIT stateChanged();
        co_return;
    }
    QPointer<LiveChannelPreviewState> self(this);
    PlaybackEngine *engine = nullptr;
    try {
        m_engine = m_factory ? m_factory(SurfaceEngineConfig{}) : createDefaultSurfaceEngine({});
        engine = m_engine.get();
        m_softwareDecode = softwareDecode;
        connect(
            engine, &PlaybackEngine::firstFrame, this, [this, engine] { onFirstFrame(engine); });
        // Errors are left to the first-frame wait.
        Q_EMIT stateChanged();
        co_await engine->setProperty(
            QString::fromLatin1(kHwdec), softwareDecode ? u"no"_s : u"auto"_s);
        // Stops here if, during the wait, the object was destroyed, the preview lost its right to
        // run, or another engine took over.
        if (!self || !self->canRun() || self->m_engine.get() != engine)
            co_return;
        // Set before the stream opens, so a muted preview makes no sound at its start.
        co_await engine->setVolume(!m_soundEnabled || m_voiceSearch ? 0 : 100);
        if (!self || !self->canRun() || self->m_engine.get() != engine)
            co_return;
        co_await engine->open(m_channel.uri(), std::nullopt, true);
        if (!self)
            co_return;
        if (!canRun() || m_engine.get() != engine) {
            co_await engine->stop();
            co_return;
        }
        startFirstFrameWait(engine);
    } catch (...) {
        // A failure counts only for the current attempt; a null engine means that creating it
        // threw. Errors from a replaced engine say nothing about the new one.
        if (self && (!engine || m_engine.get() == engine)) {
            m_failed = true;
            Q_EMIT stateChanged();
        }
    }
}

void LiveChannelPreviewState::startFirstFrameWait(PlaybackEngine *engine)
{
    // The frame can arrive while open is still being awaited, and then no timer is needed.
    if (m_firstFrame)
        return;
    m_firstFrameTimer = clock().createTimer();
    m_firstFrameTimer->onTimeout = [this, engine] { runDetached(handleMissingVideo(engine)); };
    m_firstFrameTimer->start(
        m_softwareDecode ? milliseconds(kFirstFrameSoftware) : milliseconds(kFirstFrameHardware),
        false);
}

void LiveChannelPreviewState::onFirstFrame(PlaybackEngine *engine)
{
    // Ignores a frame from a replaced engine and repeats of the signal.
    if (!parentAllowed() || m_engine.get() != engine || m_firstFrame)
        return;
    m_firstFrame = true;
    m_failed = false;
    if (m_firstFrameTimer)
        m_firstFrameTimer->stop();
    Q_EMIT stateChanged();
}

QCoro::Task<> LiveChannelPreviewState::handleMissingVideo(PlaybackEngine *engine)
{
    if (!parentAllowed() || m_stopped || m_engine.get() != engine || m_firstFrame)
        co_return;
    // Software decoding was the second and last try: 4 s for hardware, then 8 s for software, then
    // failed.
    if (m_softwareDecode) {
        m_failed = true;
        Q_EMIT stateChanged();
        co_return;
    }
    // disposePlayerAsync leaves the generation alone, so an equal number after the wait proves
    // that no other request came in. Calling disposePlayer here would cancel the retry itself.
    const quint64 generation = m_generation;
    QPointer<LiveChannelPreviewState> self(this);
    co_await awaitStep(disposePlayerAsync());
    if (!self || self->m_generation != generation || !self->canRun())
        co_return;
    co_await self->open(true);
}

void LiveChannelPreviewState::disposePlayer()
{
    // Makes an open that is waiting for a disposal give up, which stopping the timer alone cannot
    // do.
    ++m_generation;
    disposePlayerAsync();
}

std::shared_ptr<LiveChannelPreviewState::DisposeStep> LiveChannelPreviewState::disposePlayerAsync()
{
    if (m_firstFrameTimer)
        m_firstFrameTimer->stop();
    // Emptying m_engine first makes the pointer checks elsewhere fail at once, while the old
    // engine is still shutting down.
    std::unique_ptr<PlaybackEngine> engine = std::move(m_engine);
    // With no player to dispose, the caller still gets the last step, so it waits for a teardown
    // in progress.
    if (!engine)
        return m_disposeChain;
    engine->disconnect(this);
    auto step = std::make_shared<DisposeStep>();
    // The new step becomes the end of the chain before the disposal starts, so later disposals
    // queue behind it.
    std::shared_ptr<DisposeStep> previous = std::exchange(m_disposeChain, step);
    runDetached(runDisposal(std::move(previous), step, std::move(engine)));
    return step;
}

void LiveChannelPreviewState::toggleSound()
{
    m_soundEnabled = !m_soundEnabled;
    Q_EMIT stateChanged();
    applyVolume();
}

void LiveChannelPreviewState::togglePreview()
{
    m_stopped = !m_stopped;
    if (m_stopped) {
        cancelOpenTimer();
        disposePlayer();
        // scheduleOpen clears this on a restart, but stopping does not pass through it.
        m_firstFrame = false;
        Q_EMIT stateChanged();
    } else {
        Q_EMIT stateChanged();
        scheduleOpen();
    }
}

// Silences the preview by stopping its engine, runs the action, then schedules a fresh player
// whether the action succeeded or threw.
QCoro::Task<> LiveChannelPreviewState::openWithTask(Action action)
{
    QPointer<LiveChannelPreviewState> self(this);
    if (m_engine) {
        PlaybackEngine *engine = m_engine.get();
        try {
            co_await engine->stop();
        } catch (const AppError &) {
            // The full player starts all the same.
        }
        if (!self)
            co_return;
    }
    try {
        if (action)
            co_await action();
    } catch (...) {
        if (self)
            self->scheduleOpen();
        // The caller still receives the action's error after the preview has been rescheduled.
        throw;
    }
    if (self)
        self->scheduleOpen();
}

void LiveChannelPreviewState::openWith(const QJSValue &handler)
{
    // The handler runs only after the engine's stop has been awaited, when this object may be
    // gone; the guarded pointer then turns the call into nothing.
    QPointer<LiveChannelPreviewState> self(this);
    runDetached(openWithTask([self, handler] { return callHandler(self, handler); }));
}

void LiveChannelPreviewState::applicationStateChanged(int state)
{
    const auto lifecycle = AppLifecycle::State(state);
    m_foreground = lifecycle == AppLifecycle::State::Resumed;
    if (!m_foreground) {
        cancelOpenTimer();
        disposePlayer();
        Q_EMIT stateChanged();
    } else if (m_visible) {
        scheduleOpen();
    }
}

void LiveChannelPreviewState::parentalChanged()
{
    const bool allowed = parentAllowed();
    // Records the new answer before the early return, so the next change is compared with the
    // latest state.
    const bool wasAllowed = std::exchange(m_wasAllowed, allowed);
    if (!wasAllowed || allowed)
        return;
    cancelOpenTimer();
    // Lifting the restriction does not restart the preview; it stays stopped until togglePreview
    // clears this.
    m_stopped = true;
    disposePlayer();
    Q_EMIT stateChanged();
}

} // namespace vexa
