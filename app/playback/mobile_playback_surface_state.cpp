/*
 * Shows and hides the controls from a set of pressed pointer ids and one restartable timer, and
 * computes a grid from an action count and a width. A press stops the timer, and the timer starts
 * again when the set empties or showControls runs. Both grid setters go through one recompute that
 * emits a single signal.
 */
#include "playback/mobile_playback_surface_state.h"

#include <cmath>

namespace vexa {

MobilePlaybackSurfaceState::MobilePlaybackSurfaceState(QObject *parent)
    : MobilePlaybackSurfaceState(nullptr, parent)
{
}

MobilePlaybackSurfaceState::MobilePlaybackSurfaceState(PlaybackClock *clock, QObject *parent)
    : QObject(parent)
    , m_hideTimer((clock ? clock : &PlaybackClock::system())->createTimer())
{
    m_hideTimer->onTimeout = [this] {
        // showControls starts the timer even while a pointer is held, so the timeout checks the
        // set again; releasing the last pointer then starts a new countdown.
        if (m_activePointers.isEmpty())
            setVisible(false);
    };
    scheduleHide();
}

MobilePlaybackSurfaceState::~MobilePlaybackSurfaceState()
{
    m_hideTimer->stop();
}

void MobilePlaybackSurfaceState::setVisible(bool visible)
{
    if (m_controlsVisible == visible)
        return;
    m_controlsVisible = visible;
    Q_EMIT controlsVisibleChanged();
}

void MobilePlaybackSurfaceState::scheduleHide()
{
    m_hideTimer->stop();
    m_hideTimer->start(kHideAfter, false);
}

void MobilePlaybackSurfaceState::pointerDown(int pointerId)
{
    m_activePointers.insert(pointerId);
    m_hideTimer->stop();
    setVisible(true);
}

void MobilePlaybackSurfaceState::pointerEnded(int pointerId)
{
    m_activePointers.remove(pointerId);
    if (m_activePointers.isEmpty())
        scheduleHide();
}

void MobilePlaybackSurfaceState::showControls()
{
    setVisible(true);
    scheduleHide();
}

ActionGridLayout ActionGridLayout::compute(int actions, qreal width)
{
    if (actions <= 0)
        return {};
    const int perRow = std::max(1, int(std::floor(width / kCell)));
    // Both divisions round up. 7 actions in a width of 250 give perRow 5, rows 2, columns 4 and
    // cells 62.5 wide.
    const int rows = (actions + perRow - 1) / perRow;
    const int columns = (actions + rows - 1) / rows;
    return { rows, columns, width / columns };
}

void MobilePlayerActionsLayout::setCount(int count)
{
    if (m_count != count) {
        m_count = count;
        update();
    }
}

void MobilePlayerActionsLayout::setWidth(qreal width)
{
    if (m_width != width) {
        m_width = width;
        update();
    }
}

void MobilePlayerActionsLayout::update()
{
    m_layout = ActionGridLayout::compute(m_count, m_width);
    Q_EMIT changed();
}

} // namespace vexa
