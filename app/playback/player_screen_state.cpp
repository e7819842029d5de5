/*
 * Drives one playback session from the first open to the release of the engine. start() subscribes
 * to the engine and arms the save and watchdog timers, then open() prepares the audio output,
 * loads the address, seeks and plays. Engine notifications update the member fields, and redraw()
 * passes them on to the view and creates or withdraws the next episode card. Leaving runs through
 * close(), which sets the result and emits closeRequested(), while dispose() frees the engine,
 * also when the session was never closed. The flags m_opening, m_closing and m_disposed keep the
 * overlapping coroutines apart, so each wait is followed by a check of the ones that matter there.
 */
#include "playback/player_screen_state.h"

#include "catalog/user_collections.h"
#include "core/app_error.h"
#include "core/detached_task.h"
#include "library/playback_progress_store.h"
#include "playback/playback_links.h"

#include <QDateTime>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

const QString kOpenFailed = u"Oynatma başlatılamadı."_s;

// Stops a running recording, then lets the relay and the engine go. The
// engine no longer belongs to the state, which may be gone by now.
QCoro::Task<> releaseAfterRecording(PlaybackRecorder *recorder,
    std::shared_ptr<PlaybackRelay> relay, QPointer<PlaybackEngine> engine,
    std::function<void()> released)
{
    // A recorder that fails to stop must not keep the relay and the engine alive, so the release
    // goes on after an AppError.
    try {
        co_await recorder->stopRecording();
    } catch (const AppError &) {
    }
    if (relay)
        relay->dispose();
    // The pointer is null if something else deleted the engine during the wait. Otherwise deletion
    // is due here, because dispose() took the engine's parent away.
    if (engine) {
        engine->dispose();
        engine->deleteLater();
    }
    // Runs last, so the callee finds the relay and the engine already disposed.
    if (released)
        released();
}

} // namespace

// The live flag is read from m_inputs because the parameter has been moved from by then; this
// relies on m_inputs being declared before m_live. The preferences are dereferenced without a
// check, so they must not be null.
PlayerScreenState::PlayerScreenState(
    Inputs inputs, PlaybackEngine *engine, Services services, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_engine(engine)
    , m_clock(services.clock ? services.clock : &PlaybackClock::system())
    , m_window(services.window)
    , m_audioOutput(*services.preferences)
    , m_recorder(services.recorder)
    , m_allows(std::move(services.allows))
    , m_diagnose(std::move(services.diagnose))
    , m_released(std::move(services.released))
    , m_live(m_inputs.item.isLive())
{
    engine->setParent(this);
    if (!m_diagnose)
        m_diagnose = [](QString address) { return diagnoseSource(std::move(address)); };
    m_saveTimer = m_clock->createTimer();
    m_watchdogTimer = m_clock->createTimer();
    m_reconnectTimer = m_clock->createTimer();
    m_messageTimer = m_clock->createTimer();
    m_lastProgressAt = m_clock->nowMs();
    // This connection is not in m_subscriptions: it lasts until the object is destroyed, not just
    // until dispose().
    if (m_inputs.collections)
        connect(m_inputs.collections, &UserCollections::changed, this,
            &PlayerScreenState::channelsChanged);
}

PlayerScreenState::~PlayerScreenState()
{
    dispose();
}

void PlayerScreenState::start()
{
    // A second call would subscribe twice and handle each engine notification twice.
    if (m_started || m_disposed)
        return;
    m_started = true;
    m_position = m_inputs.startPosition;
    m_shownPosition = m_inputs.startPosition;
    PlaybackEngine *engine = m_engine.data();
    m_subscriptions << connect(
        engine, &PlaybackEngine::positionChanged, this, &PlayerScreenState::onPosition);
    m_subscriptions << connect(
        engine, &PlaybackEngine::durationChanged, this, &PlayerScreenState::onDuration);
    m_subscriptions << connect(
        engine, &PlaybackEngine::playingChanged, this, &PlayerScreenState::onPlaying);
    m_subscriptions << connect(
        engine, &PlaybackEngine::bufferingChanged, this, &PlayerScreenState::onBuffering);
    m_subscriptions << connect(
        engine, &PlaybackEngine::completedChanged, this, &PlayerScreenState::onCompleted);
    m_subscriptions << connect(
        engine, &PlaybackEngine::errorOccurred, this, [this] { detach(handlePlaybackError()); });
    m_saveTimer->onTimeout = [this] { detach(save()); };
    m_saveTimer->start(kSaveInterval, true);
    m_watchdogTimer->onTimeout = [this] { checkPlaybackWatchdog(); };
    m_watchdogTimer->start(kWatchdogInterval, true);
    // Comes after the subscriptions and timers, so that nothing the engine reports during the
    // first open is missed.
    detach(open());
}

void PlayerScreenState::detach(QCoro::Task<> task)
{
    // Operations turn the failures they know into the state's texts; what
    // still arrives here has nothing to show, and must not reach the loop.
    runDetached(std::move(task),
        [](const AppError &error) { qWarning("playback step failed: %s", error.what()); });
}

void PlayerScreenState::redraw()
{
    if (m_disposed)
        return;
    // The card is brought up to date before the signal, so that a view reading nextEpisodePrompt
    // in response gets the current pointer.
    updatePrompt();
    Q_EMIT changed();
}

void PlayerScreenState::updatePrompt()
{
    const bool wanted = m_showNextEpisode && m_inputs.followingEpisode && m_error.isEmpty()
        && !m_disposed && !m_closing;
    // Redraws are frequent. Leaving an existing card alone keeps its countdown from starting over
    // with each one.
    if (wanted == (m_prompt != nullptr))
        return;
    if (!wanted) {
        // The member is cleared first, so nothing reached from discard() can find the outgoing
        // card through it.
        NextEpisodePromptState *prompt = std::exchange(m_prompt, nullptr);
        // It may be inside its own signal.
        prompt->discard();
        prompt->deleteLater();
        return;
    }
    m_prompt = new NextEpisodePromptState(
        m_inputs.followingEpisode->title(), m_inputs.autoAdvance, m_clock, this);
    connect(m_prompt, &NextEpisodePromptState::playRequested, this,
        [this] { detach(playFollowingEpisode()); });
    m_prompt->show();
}

bool PlayerScreenState::reconnectPending() const
{
    return m_reconnectTimer->isActive();
}

bool PlayerScreenState::watchdogActive() const
{
    return m_watchdogTimer->isActive();
}

void PlayerScreenState::cancelReconnect()
{
    m_reconnectTimer->stop();
}

bool PlayerScreenState::recordingRuns() const
{
    return m_recorder && m_recorder->isRecording();
}

bool PlayerScreenState::parentAllowed() const
{
    return !m_allows || m_allows(m_inputs.item);
}

QString PlayerScreenState::playbackAddress()
{
    // A relay serves the engine only while it records; otherwise playback
    // goes back to the source itself.
    if (m_relay) {
        if (recordingRuns() || m_recordingStarting)
            return m_relay->playbackAddress();
        // Once no recording runs or is about to start, the relay is dropped for good, and later
        // calls return the item's own address until setRelay() hands over a new one.
        std::shared_ptr<PlaybackRelay> relay = std::exchange(m_relay, nullptr);
        relay->dispose();
    }
    return m_inputs.item.uri();
}

// Opens the item, optionally at a position, and ends playing or paused. An AppError does not leave
// this coroutine: it becomes a reconnect, the retry limit notice or an error text.
QCoro::Task<> PlayerScreenState::open(
    std::optional<milliseconds> resumePosition, bool playWhenReady)
{
    // A refused item also holds reconnects, so that no automatic attempt follows until the hold is
    // lifted.
    if (!parentAllowed()) {
        m_reconnectHeld = true;
        co_return;
    }
    // m_opening keeps two opens from driving the engine at once, so every exit below that still
    // has a living state must reset it.
    if (m_opening || m_closing || m_accessRefused || m_retryBudget.stopped() || m_disposed)
        co_return;
    QPointer<PlayerScreenState> self(this);
    m_opening = true;
    // Restarts the progress measurement, so that time which passed before this attempt does not
    // count as a stall of it.
    m_lastProgressAt = m_clock->nowMs();
    m_lastProgressPosition = resumePosition.value_or(m_position);
    cancelReconnect();
    m_error.clear();
    m_buffering = true;
    redraw();

    bool failed = false;
    try {
        auto configuring = m_audioOutput.configureMpv(m_engine.data(), m_compatibleAudio);
        co_await std::move(configuring);
        if (!self)
            co_return;
        if (gone() || m_closing) {
            m_opening = false;
            co_return;
        }
        // Live items get no start position, so a resume position passed for one has no effect on
        // what the engine opens.
        std::optional<milliseconds> start;
        if (!m_live)
            start = resumePosition.value_or(m_inputs.startPosition);
        const QString address = playbackAddress();
        m_stoppedForCapture = false;
        auto opening = m_engine->open(address, start, false);
        co_await std::move(opening);
        if (!self)
            co_return;
        // An engine error can arrive during the wait and set m_error through its own handler.
        // Going on would start playback beneath an error that is already showing.
        if (gone() || m_closing || m_retryBudget.stopped() || !m_error.isEmpty()) {
            m_opening = false;
            co_return;
        }
        // The position is also sought explicitly after opening. If that fails, the item still
        // plays and the position is taken as 0 instead of failing the whole open.
        if (start && start->count() > 0) {
            bool sought = true;
            try {
                auto task = m_engine->seek(*start);
                co_await std::move(task);
            } catch (const AppError &) {
                sought = false;
            }
            if (!self)
                co_return;
            m_position = sought ? *start : milliseconds(0);
        }
        if (!gone() && !m_closing && !m_retryBudget.stopped() && m_error.isEmpty()) {
            // Set before playback begins, because onPosition() drops reports and save() writes
            // nothing while the item does not count as opened.
            m_opened = true;
            if (playWhenReady)
                co_await parentPlay();
            else
                co_await m_engine->pause();
            if (!self)
                co_return;
        }
    } catch (const AppError &) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        // A stopped budget leaves the error text as it is. Otherwise the order matters: used up
        // retries win over a live reconnect, and the general text is left for items that are not
        // live or whose reconnects are held.
        if (m_retryBudget.stopped()) {
        } else if (m_retryBudget.retries() >= PlaybackRetryBudget::kLimit) {
            showRetryLimit();
        } else if (m_live && !m_reconnectHeld) {
            scheduleLiveReconnect();
        } else if (!gone()) {
            m_error = kOpenFailed;
            m_buffering = false;
        }
    }
    m_opening = false;
    redraw();
}

// Asks for the parental decision at the moment of playing, since it may have changed since the
// item was opened. A refusal pauses the engine instead of leaving it as it was.
QCoro::Task<> PlayerScreenState::parentPlay()
{
    if (parentAllowed())
        co_await m_engine->play();
    else
        co_await m_engine->pause();
}

QCoro::Task<> PlayerScreenState::togglePlayback()
{
    if (m_playing) {
        // A pause by the viewer must last, so a waiting reconnect is cancelled and new ones are
        // held until playback is resumed.
        m_reconnectHeld = true;
        cancelReconnect();
        co_await m_engine->pause();
        co_return;
    }
    m_reconnectHeld = false;
    // Without an error the engine still has the item and can simply go on. After an error, or when
    // a live stream has ended, there is nothing to resume and the item is opened again.
    if (m_error.isEmpty() && !(m_live && m_completed)) {
        co_await parentPlay();
        co_return;
    }
    // open() returns at once while access is refused or the budget is stopped, so both are cleared
    // before the viewer's new attempt.
    m_accessRefused = false;
    m_retryBudget.resetByUser();
    co_await open();
}

QCoro::Task<> PlayerScreenState::seek(int seconds)
{
    if (!seekable())
        co_return;
    // Widened to 64 bits before multiplying: 3,000,000 seconds are 3,000,000,000 ms, which no
    // longer fits a 32-bit int.
    auto task = seekTo(m_position + milliseconds(qint64(seconds) * 1000));
    co_await std::move(task);
}

QCoro::Task<> PlayerScreenState::seekTo(milliseconds target)
{
    if (!seekable())
        co_return;
    // seekable() guarantees a duration above zero, which keeps the clamp bounds in order. At 5 s,
    // a step of -10 s gives -5 s and lands on 0.
    target = std::clamp(target, milliseconds(0), m_duration);
    QPointer<PlayerScreenState> self(this);
    const bool wasPlaying = m_playing;
    try {
        auto task = m_engine->seek(target);
        co_await std::move(task);
    } catch (const AppError &) {
        // A failed seek leaves the position fields alone, so the view keeps showing where playback
        // really is.
        co_return;
    }
    if (!self || gone())
        co_return;
    // Playback is restarted only if it ran before and the engine stopped during the seek; a paused
    // item stays paused.
    if (wasPlaying && !m_engine->playing())
        co_await parentPlay();
    if (!self || gone())
        co_return;
    // Both fields are set here, so the view jumps to the target at once instead of waiting for the
    // next position report.
    m_position = target;
    m_shownPosition = target;
    redraw();
    co_await save();
}

QCoro::Task<> PlayerScreenState::save()
{
    // With an error showing, or before the item has opened, the position is not trustworthy and
    // must not replace a stored one.
    if (!m_inputs.savesProgress || !m_opened || m_live || !m_error.isEmpty()
        || !m_inputs.progressStore)
        co_return;
    PlaybackProgressStore *store = m_inputs.progressStore;
    try {
        // A finished item loses its entry, so it is not offered for resuming. Below ten seconds
        // nothing is written and an earlier entry stays: 9,999 ms is skipped, 10,000 ms is stored.
        if (m_completed) {
            auto task = store->remove(m_inputs.item.id());
            co_await std::move(task);
        } else if (m_position >= milliseconds(10000)) {
            PlaybackProgress progress{ m_inputs.item.id(), m_position, m_duration,
                QDateTime::currentDateTime() };
            auto task = store->save(std::move(progress));
            co_await std::move(task);
        }
    } catch (const AppError &) {
        // The next trigger tries again.
    }
}

// Leaves in a fixed order: recording, full screen, pause, save, result. A failure in one of the
// first three steps is swallowed so that the later ones still run.
QCoro::Task<> PlayerScreenState::close(std::optional<MediaContent> next)
{
    if (m_closing || m_disposed)
        co_return;
    QPointer<PlayerScreenState> self(this);
    // Never reset here, so leaving is final: a second close() returns at once and open() refuses
    // to start.
    m_closing = true;
    cancelReconnect();
    if (recordingRuns()) {
        try {
            co_await m_recorder->stopRecording();
        } catch (const AppError &) {
        }
        if (!self)
            co_return;
    }
    // The viewer can always leave: a window that refuses to leave full
    // screen does not keep the player open.
    try {
        co_await exitFullscreen();
    } catch (const AppError &) {
    }
    if (!self)
        co_return;
    try {
        if (!gone())
            co_await m_engine->pause();
    } catch (const AppError &) {
    }
    if (!self)
        co_return;
    co_await save();
    if (!self || gone())
        co_return;
    m_closed = true;
    // The result has to be in place before closeRequested(), whose receivers read it.
    m_result = std::move(next);
    redraw();
    Q_EMIT closeRequested();
}

QCoro::Task<> PlayerScreenState::handleBack()
{
    if (m_windowFullscreen)
        co_await toggleTvFullscreen();
    else
        co_await close();
}

QCoro::Task<> PlayerScreenState::switchLiveChannel(int delta)
{
    const QList<MediaContent> &items = m_inputs.liveItems;
    if (!m_live || items.isEmpty())
        co_return;
    qsizetype index = -1;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].id() == m_inputs.item.id()) {
            index = i;
            break;
        }
    if (index < 0)
        co_return;
    const qsizetype n = items.size();
    // Adding n before the second remainder handles negative steps, as % keeps the sign in C++.
    // With 5 channels, index 0 and delta -1 give (-1 + 5) % 5 = 4, the last one; index 4 and delta
    // 1 wrap to 0.
    auto task = close(items[((index + delta) % n + n) % n]);
    co_await std::move(task);
}

QCoro::Task<> PlayerScreenState::toggleTvFullscreen()
{
    if (!m_window)
        co_return;
    QPointer<PlayerScreenState> self(this);
    const bool value = !m_windowFullscreen;
    auto task = m_window->setFullscreen(value);
    co_await std::move(task);
    if (!self || gone())
        co_return;
    // Changed only after the window has complied. If the call throws, the flag still matches the
    // real window and the exception goes to the caller.
    m_windowFullscreen = value;
    redraw();
}

QCoro::Task<> PlayerScreenState::exitFullscreen()
{
    if (!m_windowFullscreen || !m_window)
        co_return;
    QPointer<PlayerScreenState> self(this);
    auto task = m_window->setFullscreen(false);
    co_await std::move(task);
    if (!self)
        co_return;
    m_windowFullscreen = false;
    redraw();
}

QCoro::Task<> PlayerScreenState::parentRevoked()
{
    QPointer<PlayerScreenState> self(this);
    m_reconnectHeld = true;
    cancelReconnect();
    m_watchdogTimer->stop();
    // co_await is not allowed inside a catch handler, so the failure is kept until the recording
    // has been stopped and is rethrown after that.
    std::exception_ptr pauseFailure;
    try {
        co_await m_engine->pause();
    } catch (...) {
        pauseFailure = std::current_exception();
    }
    if (!self)
        co_return;
    if (recordingRuns())
        co_await m_recorder->stopRecording();
    if (pauseFailure)
        std::rethrow_exception(pauseFailure);
}

QCoro::Task<> PlayerScreenState::stopForCapture()
{
    cancelReconnect();
    m_reconnectHeld = true;
    // Makes onPosition() ignore reports from the stopped engine, so the watch position survives
    // until open() clears the flag.
    m_stoppedForCapture = true;
    co_await m_engine->stop();
}

QCoro::Task<> PlayerScreenState::reopenAfterCapture(
    std::optional<milliseconds> resumePosition, bool play)
{
    if (m_disposed)
        co_return;
    m_opened = false;
    m_completed = false;
    m_reconnectHeld = false;
    redraw();
    auto task = open(resumePosition, play);
    co_await std::move(task);
}

void PlayerScreenState::applicationStateChanged(LifecycleState state)
{
    // Hidden does not trigger a save, while the card counts as active in Resumed alone.
    if (state == LifecycleState::Inactive || state == LifecycleState::Paused
        || state == LifecycleState::Detached)
        detach(save());
    if (m_prompt)
        m_prompt->applicationActive(state == LifecycleState::Resumed);
}

QCoro::Task<> PlayerScreenState::requestAppExit()
{
    QPointer<PlayerScreenState> self(this);
    if (recordingRuns()) {
        try {
            co_await m_recorder->stopRecording();
        } catch (const AppError &) {
        }
        if (!self)
            co_return;
    }
    // Reached even if the recording could not be stopped, so the watch position is still written
    // before the exit.
    co_await save();
}

void PlayerScreenState::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that coroutines resuming later see the end of the session and redraw() stays
    // silent during the teardown.
    m_disposed = true;
    if (m_windowFullscreen && m_window)
        runDetached(m_window->setFullscreen(false));
    m_watchdogTimer->stop();
    m_saveTimer->stop();
    m_reconnectTimer->stop();
    m_messageTimer->stop();
    if (NextEpisodePromptState *prompt = std::exchange(m_prompt, nullptr)) {
        prompt->discard();
        prompt->deleteLater();
    }
    // Cut off before the engine is disposed, so that its last notifications cannot start saves or
    // reconnects.
    for (const auto &subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    m_subscriptions.clear();
    PlaybackEngine *engine = m_engine.data();
    // Moving the relay and the callback out of the members lets them outlive this object when the
    // release has to wait for a recording.
    std::shared_ptr<PlaybackRelay> relay = std::exchange(m_relay, nullptr);
    std::function<void()> released = std::exchange(m_released, nullptr);
    if (recordingRuns()) {
        // The recording reads from the engine until it has stopped, also
        // when this state is deleted right after.
        if (engine)
            engine->setParent(nullptr);
        runDetached(releaseAfterRecording(m_recorder, relay, engine, std::move(released)));
        return;
    }
    if (relay)
        relay->dispose();
    if (engine)
        engine->dispose();
    if (released)
        released();
}

QString PlayerScreenState::formatPosition(milliseconds position)
{
    // Cuts off fractions of a second and treats negative positions as zero. 3,725,000 ms is 3,725
    // s, so 1 hour, 62 % 60 = 2 minutes and 5 seconds give 1:02:05; 65,999 ms gives 01:05.
    const qint64 total = std::max<qint64>(0, position.count() / 1000);
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 % 60;
    const qint64 seconds = total % 60;
    const QString tail
        = u"%1:%2"_s.arg(minutes, 2, 10, QChar(u'0')).arg(seconds, 2, 10, QChar(u'0'));
    return hours > 0 ? QString::number(hours) + u':' + tail : tail;
}

QString PlayerScreenState::timeText() const
{
    // A live stream that reports a duration can be sought in, so it shows times like any other
    // item once opened.
    if (!m_live || (m_opened && m_duration.count() > 0))
        return formatPosition(m_position) + u" / "_s + formatPosition(m_duration);
    return u"CANLI YAYIN"_s;
}

QString PlayerScreenState::followingEpisodeTitle() const
{
    return m_inputs.followingEpisode ? m_inputs.followingEpisode->title() : QString();
}

void PlayerScreenState::showMessage(const QString &text, milliseconds duration)
{
    if (m_disposed)
        return;
    m_message = text;
    Q_EMIT messageChanged();
    m_messageTimer->onTimeout = [this] {
        m_message.clear();
        Q_EMIT messageChanged();
    };
    m_messageTimer->start(duration, false);
}

void PlayerScreenState::clearMessage()
{
    m_messageTimer->stop();
    // Without a text there is nothing to withdraw, and the view is spared a needless signal.
    if (m_message.isEmpty())
        return;
    m_message.clear();
    Q_EMIT messageChanged();
}

void PlayerScreenState::setRelay(std::shared_ptr<PlaybackRelay> relay)
{
    // The engine keeps the address it already plays; the relay comes into use when open() next
    // asks for one.
    m_relay = std::move(relay);
}

void PlayerScreenState::setCaptureBusy(bool busy)
{
    m_captureBusy = busy;
    redraw();
}

void PlayerScreenState::setRecordingStarting(bool starting)
{
    m_recordingStarting = starting;
    redraw();
}

void PlayerScreenState::onPosition(milliseconds position)
{
    if (!m_opened || gone() || m_stoppedForCapture)
        return;
    m_position = position;
    // Progress counts in steps of at least 300 ms in either direction, measured from the last
    // counted position. From 10,000 ms, 10,200 changes nothing, while 10,300 renews the progress
    // time.
    if (std::chrono::abs(position - m_lastProgressPosition) >= milliseconds(300)) {
        m_lastProgressPosition = position;
        m_lastProgressAt = m_clock->nowMs();
    }
    // The view is redrawn only after a full second of movement, although m_position follows every
    // accepted report.
    if (std::chrono::abs(position - m_shownPosition) >= milliseconds(1000)) {
        m_shownPosition = position;
        redraw();
    }
}

void PlayerScreenState::onDuration(milliseconds duration)
{
    m_duration = duration;
    redraw();
}

void PlayerScreenState::onPlaying(bool playing)
{
    m_playing = playing;
    redraw();
    // A pause is a likely moment to leave, so the position is saved without waiting for the timer.
    if (!playing && m_opened)
        detach(save());
}

void PlayerScreenState::onBuffering(bool buffering)
{
    // After the retries were stopped, a late report must not bring back the waiting state over the
    // final one.
    if (gone() || m_retryBudget.stopped())
        return;
    m_buffering = buffering;
    redraw();
}

void PlayerScreenState::onCompleted(bool completed)
{
    // Must be set before finishEpisode() runs, because save() reads it to choose between removing
    // and storing the entry.
    m_completed = completed;
    // Playback left the end, for instance by seeking back, so the offered card is withdrawn.
    if (!completed) {
        if (!gone()) {
            m_showNextEpisode = false;
            redraw();
        }
        return;
    }
    // A live stream has no natural end, so its completion is handled as a lost connection.
    if (m_live)
        scheduleLiveReconnect();
    else
        detach(finishEpisode());
}

QCoro::Task<> PlayerScreenState::finishEpisode()
{
    QPointer<PlayerScreenState> self(this);
    // Comes before the check for a following episode, so the finished item's entry is removed even
    // if there is nothing to offer.
    co_await save();
    if (!self || !m_inputs.followingEpisode || gone() || m_closing)
        co_return;
    try {
        co_await exitFullscreen();
    } catch (const AppError &) {
        // The card is offered in the window as it is.
    }
    // The viewer may have sought back while full screen was ending; the card then no longer fits.
    if (!self || gone() || m_closing || !m_completed)
        co_return;
    m_showNextEpisode = true;
    redraw();
}

QCoro::Task<> PlayerScreenState::playFollowingEpisode()
{
    if (!m_inputs.followingEpisode)
        co_return;
    // This state never opens the next episode itself. It closes with the episode as its result.
    auto task = close(m_inputs.followingEpisode);
    co_await std::move(task);
}

} // namespace vexa
