/*
 * Drives the capture controls, notices and dialogs of a player screen. The buttons start detached
 * coroutine flows; a flow marks itself busy, awaits the capture service, shows the result or a
 * failure text and clears the mark, which emits idle. A start may first put a relay between player
 * and source and reopen playback through it, and a failed start takes that relay away again. As
 * this object can be destroyed during a wait, the flows check a QPointer before they go on.
 * stopRecording waits for idle, then stops whatever still runs.
 */
#include "capture/player_capture_state.h"

#include "capture/player_screen_capture_player.h"
#include "core/app_error.h"
#include "core/detached_task.h"
#include "playback/player_screen_state.h"
#include "shell/navigator.h"
#include "shell/vexa_player_app_state.h"

#include <QUrl>

#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

const QString kStarted = u"Kayıt başladı • durdurunca Videolar/Vexa Player konumuna kaydedilecek"_s;
const QString kSaved = u"MP4 kayıt kaydedildi • Videolar/Vexa Player"_s;
const QString kScreenshotSaved = u"Ekran görüntüsü kaydedildi • Resimler/Vexa Player"_s;
const QString kScreenshotFailed
    = u"Ekran görüntüsü alınamadı. Kaynak bu işlemi desteklemiyor olabilir."_s;

QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return captureFailureText(error);
    } catch (...) {
        return captureFailureText(std::runtime_error("unknown"));
    }
}

QCoro::Task<> playerGone()
{
    throw CancelledError(u"Kayıt işlemi tamamlanamadı."_s);
    // Not reached, but it makes this function a coroutine, so the error comes out where the task
    // is awaited and not at the call.
    co_return;
}

QCoro::Task<std::optional<QString>> askThroughNavigator(
    QString title, QPointer<PlayerCaptureState> state)
{
    Navigator *navigator = Navigator::instance();
    if (!navigator || !state)
        co_return std::nullopt;
    QVariantMap properties{ { u"app"_s, QVariant::fromValue(state->app()) },
        { u"title"_s, title } };
    QCoro::Task<QVariant> shown = navigator->showDialog(u"RecordDialog"_s, properties);
    const QVariant result = co_await std::move(shown);
    if (state)
        Q_EMIT state->dialogClosed();
    if (!result.isValid() || result.isNull())
        co_return std::nullopt;
    // An empty answer still starts the recording; safeCaptureName then falls back to the title.
    co_return result.toString();
}

QCoro::Task<> showSheetThroughNavigator(QPointer<PlayerCaptureState> state)
{
    Navigator *navigator = Navigator::instance();
    if (!navigator || !state)
        co_return;
    QVariantMap properties{ { u"app"_s, QVariant::fromValue(state->app()) },
        { u"capture"_s, QVariant::fromValue(state.data()) } };
    QCoro::Task<QVariant> shown = navigator->showDialog(u"CaptureSheet"_s, properties);
    co_await std::move(shown);
    if (state)
        Q_EMIT state->dialogClosed();
}

// 65 seconds give "01:05" and 3725 seconds give "1:02:05". A clock set back during a recording
// makes the span negative, which shows as "00:00".
QString formatElapsed(std::chrono::milliseconds elapsed)
{
    const qint64 total = std::max<qint64>(0, elapsed.count() / 1000);
    const QString tail
        = u"%1:%2"_s.arg(total / 60 % 60, 2, 10, QChar(u'0')).arg(total % 60, 2, 10, QChar(u'0'));
    return total >= 3600 ? QString::number(total / 3600) + u':' + tail : tail;
}

} // namespace

PlayerCaptureState::PlayerCaptureState(
    PreferenceStore *preferences, Options options, VexaPlayerAppState *app, QObject *parent)
    : QObject(parent)
    , m_service(new PlaybackCaptureService(preferences, options.service, this))
    , m_app(app)
    , m_options(std::move(options))
{
    if (!m_options.askName) {
        // The dialog can stay open longer than this object lives, so the state is passed on as a
        // weak pointer.
        m_options.askName = [self = QPointer<PlayerCaptureState>(this)](QString title) {
            return askThroughNavigator(std::move(title), self);
        };
    }
    if (!m_options.startRelay)
        m_options.startRelay = [](QUrl source) { return startMediaRelay(source); };
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTime(); };
    if (!m_options.showSheet) {
        m_options.showSheet = [this] { runDetached(showSheetThroughNavigator(this)); };
    }
    m_clock.setInterval(m_options.clockTick);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        if (!m_startedAt)
            return;
        // Computed from the start time and not added up per tick, so late or lost ticks cause no
        // drift.
        m_elapsed = std::chrono::milliseconds(m_startedAt->msecsTo(m_options.now()));
        Q_EMIT changed();
    });
    m_thumbnailTimer.setSingleShot(true);
    m_thumbnailTimer.setInterval(m_options.thumbnailTime);
    connect(&m_thumbnailTimer, &QTimer::timeout, this, [this] {
        // The picture and the capture that openLastCapture() opens expire together.
        m_thumbnail.clear();
        m_lastCapture.reset();
        Q_EMIT thumbnailChanged();
    });
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(m_options.noticeTime);
    connect(&m_noticeTimer, &QTimer::timeout, this, &PlayerCaptureState::clearNotice);
}

PlayerCaptureState::~PlayerCaptureState() = default;

void PlayerCaptureState::attach(std::unique_ptr<CapturePlayer> player)
{
    m_player = std::move(player);
    Q_EMIT changed();
}

void PlayerCaptureState::attachPlayerScreen(PlayerScreenState *screen)
{
    m_screen = screen;
    attach(std::make_unique<PlayerScreenCapturePlayer>(screen));
    connect(screen, &PlayerScreenState::changed, this, &PlayerCaptureState::changed);
    // One notice at a time: the player's own notices replace this one.
    connect(screen, &PlayerScreenState::messageChanged, this, [this] {
        // An emptied message is not a notice, so a player message that merely disappears leaves
        // the capture notice standing.
        if (m_screen && !m_screen->message().isEmpty())
            clearNotice();
    });
}

void PlayerCaptureState::clearNotice()
{
    m_noticeTimer.stop();
    // With nothing to clear, no signal goes out.
    if (m_notice.isEmpty() && !m_noticeCapture)
        return;
    m_notice.clear();
    m_noticeCapture.reset();
    Q_EMIT noticeChanged();
}

CaptureEngine *PlayerCaptureState::engine() const
{
    return m_player ? m_player->captureEngine() : nullptr;
}

bool PlayerCaptureState::recording() const
{
    return m_service->isRecording();
}

bool PlayerCaptureState::isRecording() const
{
    return m_service->isRecording();
}

bool PlayerCaptureState::available() const
{
    return m_player && m_player->opened();
}

QString PlayerCaptureState::elapsedText() const
{
    return formatElapsed(m_elapsed);
}

QString PlayerCaptureState::recordTooltip() const
{
    return recording() ? u"Kaydı durdur"_s : u"Kayıt başlat"_s;
}

QVariantList PlayerCaptureState::captures() const
{
    QVariantList rows;
    for (const PlaybackCapture &capture : m_captures) {
        rows.append(QVariantMap{ { u"name"_s, capture.name },
            { u"subtitle"_s,
                capture.video ? u"Videolar/Vexa Player"_s : u"Resimler/Vexa Player"_s },
            { u"video"_s, capture.video } });
    }
    return rows;
}

// Mirrors both flags to the player before changed goes out, so listeners find the two in
// agreement.
void PlayerCaptureState::setBusy(bool busy, bool starting)
{
    m_busy = busy;
    m_starting = starting;
    if (m_player) {
        m_player->setCaptureBusy(busy);
        m_player->setRecordingStarting(starting);
    }
    Q_EMIT changed();
    // stopRecording waits for this signal, so a flow that set busy must end with setBusy(false,
    // false) for as long as the object lives.
    if (!busy)
        Q_EMIT idle();
}

void PlayerCaptureState::toggleRecording()
{
    // With the engine's own recorder, recording() is already true while a start still waits for
    // data. A click then lands in the stop flow, which returns at once because m_busy is set.
    if (recording())
        runDetached(stopRecordingFlow());
    else
        runDetached(startRecordingFlow());
}

void PlayerCaptureState::takeScreenshot()
{
    runDetached(screenshotFlow());
}

void PlayerCaptureState::showCaptures()
{
    // When the history cannot be read, the sheet stays closed and the list is left empty.
    if (loadCaptures())
        m_options.showSheet();
}

bool PlayerCaptureState::loadCaptures()
{
    try {
        m_captures = m_service->history();
    } catch (const AppError &) {
        // An entry of the wrong shape fails the whole read.
        m_captures.clear();
        Q_EMIT capturesChanged();
        return false;
    }
    Q_EMIT capturesChanged();
    return true;
}

void PlayerCaptureState::openCapture(int row)
{
    // A row outside the list loaded last is ignored.
    if (row >= 0 && row < m_captures.size())
        m_service->open(m_captures.at(row));
}

void PlayerCaptureState::openNotice()
{
    if (m_noticeCapture)
        m_service->open(*m_noticeCapture);
}

void PlayerCaptureState::openLastCapture()
{
    if (m_lastCapture)
        m_service->open(*m_lastCapture);
}

void PlayerCaptureState::showMessage(const QString &text, std::optional<PlaybackCapture> capture)
{
    // Clears the player's own message first, so that the two notices are not shown together.
    if (m_screen)
        m_screen->clearMessage();
    m_notice = text;
    m_noticeCapture = std::move(capture);
    // Starting a running timer begins its time anew, so a notice that follows another gets its
    // full time.
    m_noticeTimer.start();
    Q_EMIT noticeChanged();
}

void PlayerCaptureState::showThumbnail(
    const std::optional<QByteArray> &jpeg, const PlaybackCapture &capture)
{
    m_thumbnailTimer.stop();
    // Without a frame the picture stays empty, but the capture can still be opened until the timer
    // runs out.
    m_thumbnail = jpeg && !jpeg->isEmpty()
        ? u"data:image/jpeg;base64,"_s + QString::fromLatin1(jpeg->toBase64())
        : QString();
    m_lastCapture = capture;
    m_thumbnailTimer.start();
    Q_EMIT thumbnailChanged();
}

void PlayerCaptureState::startRecordingClock()
{
    m_clock.stop();
    m_startedAt = m_options.now();
    m_elapsed = std::chrono::milliseconds(0);
    m_clock.start();
    Q_EMIT changed();
}

void PlayerCaptureState::stopRecordingClock()
{
    // m_elapsed is left as it is, so elapsedText() keeps the final length until the next start.
    m_clock.stop();
    m_startedAt.reset();
    Q_EMIT changed();
}

QCoro::Task<> PlayerCaptureState::startRecordingFlow()
{
    if (m_busy || !m_player || !m_player->opened() || recording())
        co_return;
    QPointer<PlayerCaptureState> self(this);
    std::optional<QString> name;
    {
        QCoro::Task<std::optional<QString>> asking = m_options.askName(m_player->title());
        name = co_await std::move(asking);
    }
    // The dialog may have been open for long and m_busy was not set during it, so the conditions
    // are tested again: the player may be closing, or another flow may have begun.
    if (!self || !name || !m_player || m_player->closing() || m_busy || recording())
        co_return;
    setBusy(true, true);
    // Marks a relay made by this start. One that was there before stays in place when the start
    // fails.
    bool created = false;
    std::exception_ptr failure;
    try {
        MediaRelaySession *relay = m_player->relay();
        CaptureCallback activate;
        // An http address without a relay gets a new one. With a relay present, activate stays
        // empty and playback goes on without being reopened; a local file goes to the engine's
        // recorder.
        if (PlaybackCaptureService::requiresPlaybackCaptureRelay(
                relay != nullptr, m_player->address())) {
            co_await prepareRecordingRelay();
            if (!self)
                co_return;
            // Set only after the preparation has succeeded, since a failed one leaves no relay
            // behind.
            created = true;
            relay = m_player->relay();
            activate = [self] { return self ? self->activateRecordingRelay() : playerGone(); };
        }
        // The service may call these after this object is gone; they then hand back a task that
        // fails with a cancellation.
        CaptureCallback stopPlayback = [self] {
            return self && self->m_player ? self->m_player->stopForCapture() : playerGone();
        };
        CaptureCallback resumePlayback
            = [self] { return self ? self->resumeAfterCapture() : playerGone(); };
        QCoro::Task<> starting = m_service->startRecording(engine(), m_player->title(), name, relay,
            std::move(activate), std::move(stopPlayback), std::move(resumePlayback));
        co_await std::move(starting);
        if (!self)
            co_return;
        // Asked after the start, which can take seconds. The stop still converts and saves what
        // was recorded, and no clock or notice appears.
        if (!m_player->parentAllowed()) {
            // Access was withdrawn meanwhile: keep nothing running, say nothing.
            co_await m_service->stopRecording(engine());
            if (!self)
                co_return;
            co_await m_player->pause();
        } else {
            startRecordingClock();
            // Ends the starting state ahead of the busy state, which lasts until the end of the
            // flow.
            m_starting = false;
            m_player->setRecordingStarting(false);
            Q_EMIT changed();
            showMessage(kStarted);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (created) {
            try {
                // Takes the new relay out and plays from the source again. An error here is
                // swallowed so that the notice names the original failure.
                co_await restoreDirectPlayback();
            } catch (...) {
            }
            if (!self)
                co_return;
        }
        showMessage(failureText(failure));
    }
    setBusy(false, false);
}

QCoro::Task<> PlayerCaptureState::prepareRecordingRelay()
{
    const QUrl source(m_player->address(), QUrl::StrictMode);
    const QString scheme = source.scheme().toLower();
    if (!source.isValid() || (scheme != u"http"_s && scheme != u"https"_s))
        throw CaptureFailure(u"R_OPEN"_s, u"Kayıt kaynağı geçersiz"_s);
    // Held locally until playback has stopped: up to the setRelay call below, this coroutine has
    // to dispose of the relay itself.
    std::unique_ptr<MediaRelaySession> relay = m_options.startRelay(source);
    QPointer<PlayerCaptureState> self(this);
    std::exception_ptr failure;
    try {
        co_await m_player->stopForCapture();
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested before m_player, which is a member and may be read only while the object
    // exists.
    if (failure || !self || !m_player) {
        try {
            co_await relay->dispose();
        } catch (...) {
        }
        if (failure)
            std::rethrow_exception(failure);
        // Reached when the stop went well but this object or its player disappeared during it.
        throw CancelledError(u"Kayıt işlemi tamamlanamadı."_s);
    }
    m_player->setRelay(std::move(relay));
}

QCoro::Task<> PlayerCaptureState::activateRecordingRelay()
{
    // The service calls this after the relay has begun copying; the player may have lost its relay
    // since the preparation.
    if (!m_player || !m_player->relay())
        throw CaptureFailure(u"R_OPEN"_s, u"Kayıt bağlantısı hazırlanamadı"_s);
    co_await m_player->reopen(true);
}

QCoro::Task<> PlayerCaptureState::resumeAfterCapture()
{
    if (!m_player)
        throw CancelledError(u"Kayıt işlemi tamamlanamadı."_s);
    co_await m_player->reopen(true);
}

QCoro::Task<> PlayerCaptureState::restoreDirectPlayback()
{
    QPointer<PlayerCaptureState> self(this);
    // The relay is taken from the player first, so that the reopening below goes to the source
    // address again.
    std::unique_ptr<MediaRelaySession> relay = m_player ? m_player->takeRelay() : nullptr;
    std::exception_ptr failure;
    if (relay) {
        try {
            co_await relay->dispose();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Playback comes back even if the disposal failed, and that error is passed on only
    // afterwards. A closing player is left alone.
    if (self && m_player && !m_player->closing())
        co_await m_player->reopen(true);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> PlayerCaptureState::stopRecordingFlow()
{
    if (!recording() || m_busy)
        co_return;
    QPointer<PlayerCaptureState> self(this);
    setBusy(true, false);
    std::exception_ptr failure;
    try {
        // Grabbed before the stop, whose conversion can take a while, so that the thumbnail shows
        // the moment of stopping. A missing frame does not hold up the stop.
        QCoro::Task<std::optional<QByteArray>> grabbing = m_service->previewFrame(engine());
        const std::optional<QByteArray> frame = co_await std::move(grabbing);
        if (!self)
            co_return;
        QCoro::Task<PlaybackCapture> stopping = m_service->stopRecording(engine());
        const PlaybackCapture capture = co_await std::move(stopping);
        if (!self)
            co_return;
        stopRecordingClock();
        showThumbnail(frame, capture);
        showMessage(kSaved, capture);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The clock stops after a failure too, because the service forgets its recording before it
        // begins to wait.
        stopRecordingClock();
        showMessage(failureText(failure));
    }
    setBusy(false, false);
}

QCoro::Task<> PlayerCaptureState::screenshotFlow()
{
    // A running recording does not prevent a screenshot; only another flow in progress does.
    if (m_busy || !available())
        co_return;
    QPointer<PlayerCaptureState> self(this);
    setBusy(true, false);
    try {
        QCoro::Task<CapturedFrame> taking = m_service->screenshot(engine(), m_player->title());
        const CapturedFrame frame = co_await std::move(taking);
        if (!self)
            co_return;
        showThumbnail(frame.bytes, frame.capture);
        showMessage(kScreenshotSaved, frame.capture);
    } catch (...) {
        if (!self)
            co_return;
        // The notice is the same for whatever went wrong, so the error itself is not kept.
        showMessage(kScreenshotFailed);
    }
    if (self)
        setBusy(false, false);
}

// Each wait for idle is limited to 250 ms, so the loop looks again at self and m_busy even when
// the signal does not come, for instance because the object was destroyed.
QCoro::Task<> PlayerCaptureState::stopRecording()
{
    QPointer<PlayerCaptureState> self(this);
    // A start, stop or screenshot in flight ends first; then whatever
    // recording it left running is stopped too.
    while (self && m_busy)
        co_await qCoro(this, &PlayerCaptureState::idle, std::chrono::milliseconds(250));
    // The flow waited for may have been the stop itself, and then nothing is left to do.
    if (!self || !recording())
        co_return;
    // A failed stop ends as a notice inside the flow and not as an exception for the caller.
    co_await stopRecordingFlow();
}

} // namespace vexa
