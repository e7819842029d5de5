/*
 * Presents the player screen to the capture flow and moves the relay session between the two.
 * Questions and operations go through a guarded pointer: once the screen is gone, getters give
 * empty or "closing" answers and the coroutines throw CancelledError. setRelay() wraps a session
 * in a link that the screen shares, relay() looks through that link without taking it, and
 * takeRelay() detaches it and hands the session back. A session left in its link is disposed in a
 * detached task, because a destructor cannot wait.
 */
#include "capture/player_screen_capture_player.h"

#include "core/app_error.h"
#include "core/detached_task.h"
#include "playback/playback_links.h"
#include "playback/player_screen_state.h"

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

[[noreturn]] void screenGone()
{
    throw CancelledError(u"Kayıt işlemi tamamlanamadı."_s);
}

// Taken by value so the coroutine's frame owns the session until dispose() has finished, even when
// its link is already destroyed.
QCoro::Task<> disposeRelay(std::unique_ptr<MediaRelaySession> relay)
{
    co_await relay->dispose();
}

// The screen's handle on a relay: the screen disposes it when it goes back
// to the item's own address or is disposed itself.
class RelayLink final : public PlaybackRelay
{
public:
    explicit RelayLink(std::unique_ptr<MediaRelaySession> relay)
        : m_relay(std::move(relay))
    {
    }
    ~RelayLink() override { dispose(); }

    QString playbackAddress() const override
    {
        return m_relay ? m_relay->playbackUri().toString() : QString();
    }
    void dispose() override
    {
        // Moving the session out leaves m_relay null, so a second call, such as the destructor's
        // after an explicit dispose, does nothing.
        if (m_relay)
            runDetached(disposeRelay(std::move(m_relay)));
    }
    MediaRelaySession *session() const { return m_relay.get(); }
    std::unique_ptr<MediaRelaySession> take() { return std::move(m_relay); }

private:
    std::unique_ptr<MediaRelaySession> m_relay;
};

} // namespace

PlayerScreenCapturePlayer::PlayerScreenCapturePlayer(PlayerScreenState *screen)
    : m_screen(screen)
    , m_engine(screen ? screen->engine() : nullptr)
{
}

QString PlayerScreenCapturePlayer::title() const
{
    return m_screen ? m_screen->title() : QString();
}

QString PlayerScreenCapturePlayer::address() const
{
    return m_screen ? m_screen->inputs().item.uri() : QString();
}

bool PlayerScreenCapturePlayer::isLive() const
{
    return m_screen && m_screen->isLive();
}

bool PlayerScreenCapturePlayer::opened() const
{
    return m_screen && m_screen->opened() && !m_screen->closing();
}

bool PlayerScreenCapturePlayer::closing() const
{
    return !m_screen || m_screen->closing() || m_screen->closed();
}

bool PlayerScreenCapturePlayer::parentAllowed() const
{
    return m_screen && m_screen->parentAllowed();
}

std::chrono::milliseconds PlayerScreenCapturePlayer::position() const
{
    return m_screen ? m_screen->position() : std::chrono::milliseconds(0);
}

MediaRelaySession *PlayerScreenCapturePlayer::relay() const
{
    if (!m_screen)
        return nullptr;
    // No relay, or one of another kind, makes the cast null, and the flow then sees no session.
    auto *link = dynamic_cast<RelayLink *>(m_screen->relay().get());
    return link ? link->session() : nullptr;
}

void PlayerScreenCapturePlayer::setRelay(std::unique_ptr<MediaRelaySession> relay)
{
    if (!m_screen) {
        runDetached(disposeRelay(std::move(relay)));
        return;
    }
    m_screen->setRelay(std::make_shared<RelayLink>(std::move(relay)));
}

std::unique_ptr<MediaRelaySession> PlayerScreenCapturePlayer::takeRelay()
{
    if (!m_screen)
        return nullptr;
    // Held before the screen drops its reference, which may be the last; otherwise the link's
    // destructor would dispose the session before take() could move it out.
    std::shared_ptr<PlaybackRelay> held = m_screen->relay();
    m_screen->setRelay(nullptr);
    auto *link = dynamic_cast<RelayLink *>(held.get());
    return link ? link->take() : nullptr;
}

QCoro::Task<> PlayerScreenCapturePlayer::stopForCapture()
{
    if (!m_screen)
        screenGone();
    QCoro::Task<> stopping = m_screen->stopForCapture();
    co_await std::move(stopping);
}

QCoro::Task<> PlayerScreenCapturePlayer::pause()
{
    if (!m_screen || !m_screen->engine())
        screenGone();
    QCoro::Task<> pausing = m_screen->engine()->pause();
    co_await std::move(pausing);
}

QCoro::Task<> PlayerScreenCapturePlayer::reopen(bool play)
{
    if (!m_screen)
        screenGone();
    // Stays empty for live playback, which has no position to resume; an item stopped at 12:34
    // passes 754000 ms.
    std::optional<std::chrono::milliseconds> resume;
    if (!m_screen->isLive())
        resume = m_screen->position();
    QCoro::Task<> opening = m_screen->reopenAfterCapture(resume, play);
    co_await std::move(opening);
}

void PlayerScreenCapturePlayer::setCaptureBusy(bool busy)
{
    if (m_screen)
        m_screen->setCaptureBusy(busy);
}

void PlayerScreenCapturePlayer::setRecordingStarting(bool starting)
{
    if (m_screen)
        m_screen->setRecordingStarting(starting);
}

} // namespace vexa
