/*
 * Runs one voice dictation as a coroutine that drives a capture client and turns its events into a
 * final text or an exception. listen() claims the static s_current, starts the client and polls it
 * until a final event, an error, a close or a deadline, and it awaits close() before the caller
 * learns the outcome. finish() and close() can run while listen() is suspended and steer it
 * through m_finishing and m_closed. VoiceSearchActivity mirrors the listening state for QML.
 */
#include "sources/voice_search.h"

#include "core/detached_task.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJSEngine>

using namespace Qt::StringLiterals;

namespace vexa {

VoiceSearch *VoiceSearch::s_current = nullptr;

VoiceSearchCancelled::VoiceSearchCancelled()
    : CancelledError(u"Sesli arama kapatıldı."_s)
{
}

VoiceSearchFailure::VoiceSearchFailure(QString code)
    : AppError(u"Sesli arama başarısız."_s)
    , m_code(std::move(code))
{
}

VoiceSearchActivity::VoiceSearchActivity(QObject *parent)
    : QObject(parent)
{
}

VoiceSearchActivity *VoiceSearchActivity::instance()
{
    static VoiceSearchActivity *activity = new VoiceSearchActivity(nullptr);
    return activity;
}

VoiceSearchActivity *VoiceSearchActivity::create(QQmlEngine *, QJSEngine *)
{
    VoiceSearchActivity *activity = instance();
    // C++ code reaches the same object through instance(), so the QML engine must not take
    // ownership and delete it.
    QJSEngine::setObjectOwnership(activity, QJSEngine::CppOwnership);
    return activity;
}

void VoiceSearchActivity::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

VoiceSearch::VoiceSearch(VoiceCaptureClient client, Timing timing)
    : m_client(std::move(client))
    , m_timing(std::move(timing))
{
}

VoiceSearch::~VoiceSearch()
{
    // A dictation refused as busy never became s_current, so its end must not release the slot of
    // the running one.
    if (s_current == this) {
        s_current = nullptr;
        VoiceSearchActivity::instance()->setActive(false);
    }
}

qint64 VoiceSearch::now() const
{
    if (m_timing.now)
        return m_timing.now();
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

QCoro::Task<QString> VoiceSearch::listen(Progress onProgress)
{
    const std::shared_ptr<VoiceSearch> keep = shared_from_this();
    VoiceSearchActivity *activity = VoiceSearchActivity::instance();
    QString result;
    std::exception_ptr failure;
    try {
        // Thrown before m_started is set, so the close below sends no cancel to the host.
        if (s_current)
            throw VoiceSearchFailure(u"busy"_s);
        s_current = this;
        m_started = true;
        onProgress(u"preparing"_s, 0);
        activity->setActive(true);
        co_await m_client.start();
        if (m_closed)
            throw VoiceSearchCancelled();
        // A finish() made before listen() only set the flag, so the client is told here, after its
        // start.
        if (m_finishing)
            co_await m_client.finish();
        bool finishingPhase = m_finishing;
        qint64 deadline
            = now() + (m_finishing ? m_timing.finishLimit : m_timing.listenLimit).count();
        QString lastPartial;
        bool done = false;
        while (!m_closed && !done) {
            const QList<VoiceCaptureEvent> events = co_await m_client.poll();
            for (const VoiceCaptureEvent &event : events) {
                if (event.state == u"error"_s)
                    throw VoiceSearchFailure(event.hasCode ? event.code : u"microphone"_s);
                if (event.state == u"final"_s) {
                    result = event.text.trimmed();
                    done = true;
                    break;
                }
                if (event.state == u"listening"_s && !m_finishing) {
                    onProgress(u"listening"_s, 0);
                } else if (event.state == u"partial"_s && event.text != lastPartial) {
                    lastPartial = event.text;
                    onProgress(event.text, -1);
                }
            }
            if (done)
                break;
            // A finish gets a fresh limit, set once, in the first round that notices it. With the
            // defaults, listening from 0 passes 15000, finish() is called below, and a next round
            // at about 15080 moves the deadline to about 20080.
            if (m_finishing && !finishingPhase) {
                deadline = now() + m_timing.finishLimit.count();
                onProgress(u"finishing"_s, 0);
                finishingPhase = true;
            }
            if (now() > deadline) {
                if (finishingPhase)
                    throw VoiceSearchFailure(u"timeout"_s);
                finish();
            }
            co_await QCoro::sleepFor(m_timing.pollInterval);
        }
        // Only m_closed ends the loop without done; a final text that arrived in the last batch
        // still wins over a close.
        if (!done)
            throw VoiceSearchCancelled();
    } catch (const HostChannelError &error) {
        failure = std::make_exception_ptr(VoiceSearchFailure(QString::fromStdString(error.code())));
    } catch (...) {
        failure = std::current_exception();
    }
    // C++ does not allow co_await inside a catch handler, so the failure is stored above and
    // rethrown once the close is over.
    co_await close();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

void VoiceSearch::finish()
{
    if (m_finishing || m_closed)
        return;
    m_finishing = true;
    if (!m_started)
        return;
    VoiceSearchActivity::instance()->setActive(false);
    // Its failure does not matter: the deadline still ends the dictation.
    runDetached(
        m_client.finish(), [](const AppError &) {}, [] {});
}

QCoro::Task<> VoiceSearch::close()
{
    const std::shared_ptr<VoiceSearch> keep = shared_from_this();
    // m_closing must exist before runClose() starts, because runClose() settles it and may reach
    // its end without suspending.
    if (!m_closing) {
        m_closing.emplace();
        runDetached(
            runClose(), [](const AppError &) {}, [] {});
    }
    const OneShot<bool> closing = *m_closing;
    co_await closing;
}

QCoro::Task<> VoiceSearch::runClose()
{
    const std::shared_ptr<VoiceSearch> keep = shared_from_this();
    m_closed = true;
    if (m_started) {
        // A failed cancel is swallowed so that the slot is still released and the waiters in
        // close() are still woken.
        try {
            co_await m_client.cancel();
        } catch (...) {
        }
        m_started = false;
        if (s_current == this) {
            s_current = nullptr;
            VoiceSearchActivity::instance()->setActive(false);
        }
    }
    m_closing->settle(true);
}

} // namespace vexa
