// The recovery side of PlayerScreenState: stall watchdog, refreshes, live
// reconnects, engine errors with their source diagnosis, and the retry
// budget that all automatic recoveries share.

#include "playback/player_screen_state.h"

#include "core/detached_task.h"

#include <QTimer>
#include <QUrl>

#include <coroutine>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

const QString kRetryLimit = u"Yayın açılmadı."_s;
const QString kVideoFailed
    = u"Video açılamadı. Kaynak adresini, dosya erişimini veya bağlantınızı kontrol edin."_s;
const QString kAutoRefreshed = u"Donan yayın otomatik yenilendi."_s;
const QString kLiveRefreshed = u"Canlı yayın yenilendi."_s;
const QString kResumedRefresh = u"Yayın kaldığınız yerden yenilendi."_s;

// One delay for each retry already taken, so the waits grow from one second to eight; the count
// must match PlaybackRetryBudget::kLimit.
constexpr milliseconds kReconnectDelays[] = { milliseconds(1000), milliseconds(2000),
    milliseconds(4000), milliseconds(6000), milliseconds(8000) };

// The first of a diagnosis and its time limit to finish.
struct DiagnosisRace
{
    // Empty until the awaiter suspends; finish() takes it out, so the coroutine is resumed at most
    // once.
    std::coroutine_handle<> waiter;
    bool done = false;
    std::optional<SourceDiagnosis> value;

    void finish(std::optional<SourceDiagnosis> result)
    {
        // The later of the two finishers arrives here and changes nothing.
        if (done)
            return;
        done = true;
        value = std::move(result);
        // Resumed from the loop, never from inside the timer that fired.
        if (auto handle = std::exchange(waiter, nullptr))
            QTimer::singleShot(0, [handle] { handle.resume(); });
    }
};

struct RaceAwaiter
{
    // Shared with the running diagnosis and the timer callback, so a check that ends after the
    // limit still writes to live memory.
    std::shared_ptr<DiagnosisRace> race;
    // True when the check ended before the wait began, in which case no handle is stored and the
    // coroutine goes straight on.
    bool await_ready() const noexcept { return race->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { race->waiter = handle; }
    std::optional<SourceDiagnosis> await_resume() const { return race->value; }
};

// Takes its arguments by value, so they live in the coroutine's own frame and outlast the caller
// if the time limit wins. Every exception is turned into an empty result.
QCoro::Task<> runDiagnosis(
    PlayerScreenState::Diagnose diagnose, QString address, std::shared_ptr<DiagnosisRace> race)
{
    try {
        QCoro::Task<SourceDiagnosis> check = diagnose(std::move(address));
        SourceDiagnosis diagnosis = co_await std::move(check);
        race->finish(std::move(diagnosis));
    } catch (...) {
        // A failed check counts as a source that did not refuse access.
        race->finish(std::nullopt);
    }
}

} // namespace

bool PlayerScreenState::isHttpSource() const
{
    const QUrl url(m_inputs.item.uri());
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s);
}

// Refreshes a playback that should be running but has made no progress for the stall limit, which
// depends on whether the engine is buffering. States that already have a recovery, a refusal or a
// recording under way are left alone.
void PlayerScreenState::checkPlaybackWatchdog()
{
    if (!m_playing || !m_opened || m_accessRefused || m_retryBudget.stopped() || m_diagnosing
        || m_opening || m_closing || m_refreshing || recordingRuns() || gone())
        return;
    const milliseconds limit = m_buffering ? kBufferingStallLimit : kStallLimit;
    if (m_clock->nowMs() - m_lastProgressAt < limit.count())
        return;
    // Restarts the stall period first, so the next check does not ask again at once if the refresh
    // returns early.
    m_lastProgressAt = m_clock->nowMs();
    detach(refreshPlayback(true));
}

// Stops the engine and opens the media again. An automatic call draws on the retry budget and
// respects a refused source; a call by the viewer clears the refusal and, once past the busy
// checks, resets the budget.
QCoro::Task<> PlayerScreenState::refreshPlayback(bool automatic)
{
    if (automatic && m_accessRefused)
        co_return;
    if (!automatic)
        m_accessRefused = false;
    if (m_opening || m_closing || m_refreshing || recordingRuns() || gone())
        co_return;
    if (automatic) {
        // A pending reconnect has already taken its retry, so refreshing as well would spend two
        // on one fault.
        if (reconnectPending() || m_retryBudget.stopped())
            co_return;
        if (!m_retryBudget.takeRetry()) {
            showRetryLimit();
            co_return;
        }
    } else {
        m_retryBudget.resetByUser();
    }
    QPointer<PlayerScreenState> self(this);
    m_refreshing = true;
    // Saved before the stop. A live channel gets no start position; other media continue from
    // m_position.
    const std::optional<milliseconds> resume
        = m_live ? std::nullopt : std::optional<milliseconds>(m_position);
    m_reconnectHeld = false;
    try {
        // A failed stop is ignored because the open that follows loads the media anew anyway.
        co_await m_engine->stop();
    } catch (const AppError &) {
    }
    if (!self)
        co_return;
    std::exception_ptr failure;
    try {
        auto task = open(resume);
        co_await std::move(task);
        if (self && !gone())
            showMessage(automatic ? kAutoRefreshed : m_live ? kLiveRefreshed : kResumedRefresh);
    } catch (...) {
        // Kept until m_refreshing is cleared below; otherwise one failed open would block every
        // later refresh.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_lastProgressAt = m_clock->nowMs();
    m_refreshing = false;
    if (failure)
        std::rethrow_exception(failure);
}

// Plans one delayed open of a live channel. A second error during the wait finds
// reconnectPending() true and takes no further retry.
void PlayerScreenState::scheduleLiveReconnect()
{
    if (gone() || m_closing || m_reconnectHeld || m_accessRefused || m_retryBudget.stopped()
        || !m_live || reconnectPending())
        return;
    // Read before takeRetry raises the count: with 0 retries the wait is 1000 ms, with 4 it is
    // 8000 ms. At 5 the index is held at 4 to stay inside the table, and takeRetry then refuses.
    const int index = std::clamp(m_retryBudget.retries(), 0, 4);
    const milliseconds delay = kReconnectDelays[index];
    if (!m_retryBudget.takeRetry()) {
        showRetryLimit();
        return;
    }
    // The wait is presented as loading instead of as an error.
    m_error.clear();
    m_buffering = true;
    m_opened = true;
    redraw();
    m_reconnectTimer->onTimeout = [this] {
        // Checked again when the timer fires, as the screen may have gone or reconnects may have
        // been held during the delay.
        if (!gone() && !m_reconnectHeld)
            detach(open());
    };
    m_reconnectTimer->start(delay, false);
}

// Gives the diagnosis at most the given time and returns an empty result when the limit comes
// first. The check is not cancelled then; its late result is dropped by the race.
QCoro::Task<std::optional<SourceDiagnosis>> PlayerScreenState::diagnoseWithin(milliseconds limit)
{
    auto race = std::make_shared<DiagnosisRace>();
    std::unique_ptr<PlaybackTimer> timer = m_clock->createTimer();
    // The timer is owned by this coroutine's frame and destroyed with it, which is why finish()
    // resumes the coroutine from the loop and not from this callback.
    timer->onTimeout = [race] { race->finish(std::nullopt); };
    timer->start(limit, false);
    runDetached(runDiagnosis(m_diagnose, m_inputs.item.uri(), race));
    RaceAwaiter awaiter{ race };
    std::optional<SourceDiagnosis> result = co_await awaiter;
    co_return result;
}

// Decides what follows an engine error: ignore it, report a refused source, plan a live reconnect
// or show a final message. An HTTP source without a picture is diagnosed first, so that a refusal
// does not use up retries.
QCoro::Task<> PlayerScreenState::handlePlaybackError()
{
    if (gone() || m_closing || m_accessRefused || m_retryBudget.stopped())
        co_return;
    const bool http = isHttpSource();
    // An error while an HTTP picture is playing is ignored; if playback really stops advancing,
    // the watchdog deals with it.
    if (http && m_engine->videoSize().isValid() && m_playing)
        co_return;
    QPointer<PlayerScreenState> self(this);
    if (http && !m_engine->videoSize().isValid()) {
        // Engine errors can arrive in bursts, and one check at a time answers for them all.
        if (m_diagnosing)
            co_return;
        m_diagnosing = true;
        auto task = diagnoseWithin(kDiagnosisLimit);
        const std::optional<SourceDiagnosis> diagnosis = co_await std::move(task);
        if (!self)
            co_return;
        // The wait may have changed everything: a valid picture size means the source opened after
        // all, so the old error no longer counts.
        if (gone() || m_closing || m_reconnectHeld || m_engine->videoSize().isValid()) {
            m_diagnosing = false;
            co_return;
        }
        if (diagnosis && diagnosis->accessRejected()) {
            // Keeps the watchdog, reconnects and automatic refreshes away until the viewer
            // refreshes or retries.
            m_accessRefused = true;
            cancelReconnect();
            m_error = diagnosis->message;
            m_buffering = false;
            redraw();
            try {
                co_await m_engine->stop();
            } catch (const AppError &) {
            }
            if (!self)
                co_return;
            m_diagnosing = false;
            co_return;
        }
        m_diagnosing = false;
    }
    // Repeated because the state may have changed during the diagnosis.
    if (gone() || m_closing || m_accessRefused || m_retryBudget.stopped())
        co_return;
    if (m_retryBudget.retries() >= PlaybackRetryBudget::kLimit) {
        showRetryLimit();
    } else if (!m_live || m_reconnectHeld) {
        // Media that is not live gets no automatic reopening after an error, and neither does a
        // channel whose reconnects are held.
        m_error = kVideoFailed;
        m_buffering = false;
        redraw();
    } else {
        scheduleLiveReconnect();
    }
}

void PlayerScreenState::showRetryLimit()
{
    // The budget and the pending reconnect are stopped even while the screen closes; only the
    // message and the engine stop are skipped then.
    m_retryBudget.stop();
    cancelReconnect();
    if (gone() || m_closing)
        return;
    m_buffering = false;
    m_error = kRetryLimit;
    redraw();
    detach(m_engine->stop());
}

// The refusal, the budget and the hold are all cleared before open(), so that a failure of this
// attempt is again handled with the full number of retries.
QCoro::Task<> PlayerScreenState::retryManually()
{
    m_accessRefused = false;
    m_retryBudget.resetByUser();
    cancelReconnect();
    m_reconnectHeld = false;
    co_await open();
}

QString PlayerScreenState::diagnosisText(const std::optional<QString> &diagnosis) const
{
    // An error outranks buffering, so a failed playback is not described as loading.
    const QString state = !m_error.isEmpty() ? u"Oynatma hatası"_s
        : m_buffering                        ? u"Yayın yükleniyor"_s
                                             : u"Oynatılıyor"_s;
    // Only the scheme enters the text, not the address: an https address reads HTTPS, while
    // C:/film.mkv has the scheme c and counts as a local file.
    const QUrl url(m_inputs.item.uri());
    // A one-letter scheme is a Windows drive, not a protocol.
    const QString scheme
        = url.isValid() && url.scheme().size() > 1 ? url.scheme().toUpper() : u"Yerel dosya"_s;
    return u"Durum: "_s + state + u"\nKaynak türü: "_s + scheme
        + u"\nBağlantı adresi ve kimlik bilgileri gizlendi.\n\n"_s
        + diagnosis.value_or(u"Kaynak bağlantısı kontrol ediliyor…"_s);
}

// Unlike diagnoseWithin this check has no time limit and leaves the recovery state untouched. Any
// failure gives an empty result instead of reaching the dialog.
QCoro::Task<std::optional<QString>> PlayerScreenState::diagnoseForDialog()
{
    try {
        QCoro::Task<SourceDiagnosis> check = m_diagnose(m_inputs.item.uri());
        const SourceDiagnosis diagnosis = co_await std::move(check);
        co_return diagnosis.message;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace vexa
