/*
 * Turns key presses and releases into activated() and longPressed(). Without a long press the
 * press itself activates; with one, the press starts a single-shot timer and the release decides,
 * unless holdElapsed() has already fired.
 */
#include "shell/preview_focus_state.h"

namespace vexa {

PreviewFocusState::PreviewFocusState(QObject *parent)
    : QObject(parent)
{
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(650);
    connect(&m_holdTimer, &QTimer::timeout, this, &PreviewFocusState::holdElapsed);
}

bool PreviewFocusState::isActivationKey(int key)
{
    return key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter
        || key == Qt::Key_Space;
}

bool PreviewFocusState::keyPressed(int key, bool autoRepeat)
{
    if (!isActivationKey(key))
        return false;
    if (!m_longPressEnabled) {
        if (autoRepeat)
            return false;
        Q_EMIT activated();
        return true;
    }
    // A repeat must not restart the timer, or a held key would keep pushing the timeout away.
    if (!autoRepeat && !m_holding) {
        m_longPressFired = false;
        setHolding(true);
        m_holdTimer.start();
    }
    return true;
}

bool PreviewFocusState::keyReleased(int key, bool autoRepeat)
{
    if (!isActivationKey(key) || !m_longPressEnabled)
        return false;
    if (autoRepeat || !m_holding)
        return true;
    m_holdTimer.stop();
    setHolding(false);
    // With focus and the initial 650 ms, a release after 300 ms activates; after 700 ms
    // longPressed() has already come and the release adds nothing.
    if (!m_longPressFired)
        Q_EMIT activated();
    return true;
}

void PreviewFocusState::setFocused(bool focused)
{
    if (!focused) {
        // Ending the hold here makes the later release find m_holding false, so a control that
        // lost focus is not activated.
        m_holdTimer.stop();
        setHolding(false);
    }
    if (m_focused == focused)
        return;
    m_focused = focused;
    Q_EMIT focusedChanged();
}

void PreviewFocusState::setLongPressEnabled(bool enabled)
{
    if (m_longPressEnabled == enabled)
        return;
    m_longPressEnabled = enabled;
    Q_EMIT longPressEnabledChanged();
}

void PreviewFocusState::setHoldMs(int ms)
{
    if (ms == m_holdTimer.interval())
        return;
    m_holdTimer.setInterval(ms);
    Q_EMIT holdMsChanged();
}

void PreviewFocusState::setHolding(bool holding)
{
    if (m_holding == holding)
        return;
    m_holding = holding;
    Q_EMIT holdingChanged();
}

void PreviewFocusState::holdElapsed()
{
    if (!m_holding || !m_focused)
        return;
    m_longPressFired = true;
    Q_EMIT longPressed();
}

} // namespace vexa
