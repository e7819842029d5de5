/*
 * Rechecks permission on each revision change of the protection and turns the answer into stop and
 * re-arm steps. A supplied check decides if there is one, otherwise allowed() judges the item;
 * m_stopped makes sure one loss of access stops the surface once.
 */
#include "parental/parental_playback_binding.h"

#include "core/app_error.h"
#include "core/detached_task.h"
#include "parental/parental_controls.h"

namespace vexa {

ParentalPlaybackBinding::ParentalPlaybackBinding(QObject *parent)
    : ParentalPlaybackBinding({}, {}, parent)
{
}

ParentalPlaybackBinding::ParentalPlaybackBinding(
    Check check, Stop stop, QObject *parent, ParentalControls *controls)
    : QObject(parent)
    , m_controls(controls ? controls : ParentalControls::instance())
    , m_check(std::move(check))
    , m_stop(std::move(stop))
{
    if (m_controls) {
        connect(
            m_controls, &ParentalControls::revisionChanged, this, &ParentalPlaybackBinding::check);
    }
}

ParentalPlaybackBinding::~ParentalPlaybackBinding() = default;

bool ParentalPlaybackBinding::allowed(ParentalControls *controls, const MediaItem &item)
{
    // No protection object is no protection; a loaded one fails closed.
    if (!controls)
        return true;
    if (!controls->enabled())
        return true;
    // While protection is on, an item that is not valid is refused without asking the protection.
    return item.isValid() && controls->allowsMedia(item.get());
}

void ParentalPlaybackBinding::setItem(const MediaItem &item)
{
    m_item = item;
    Q_EMIT itemChanged();
}

void ParentalPlaybackBinding::dispose()
{
    if (m_controls)
        disconnect(m_controls, nullptr, this, nullptr);
    m_controls = nullptr;
}

void ParentalPlaybackBinding::check()
{
    const bool allowedNow = m_check ? m_check() : allowed(m_controls, m_item);
    if (allowedNow) {
        if (m_stopped) {
            m_stopped = false;
            Q_EMIT stoppedChanged();
        }
        return;
    }
    if (m_stopped)
        return;
    // Set before any signal or callback runs, so a change notification arriving during the stop
    // returns early instead of stopping twice.
    m_stopped = true;
    Q_EMIT stoppedChanged();
    if (m_stop) {
        try {
            // The empty handler takes an AppError from the running task; the catch below covers a
            // callback that throws before it hands back a task.
            runDetached(m_stop(), [](const AppError &) {});
        } catch (const std::exception &) {
            // A surface that cannot stop stays marked as stopped.
        }
    }
    Q_EMIT stopRequested();
}

} // namespace vexa
