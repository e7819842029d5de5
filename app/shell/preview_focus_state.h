#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vexa {

// The key behaviour of a PreviewFocus control: activation keys (Select,
// Enter, keypad Enter, Space) press it; with a long-press action, a hold of
// holdMs tells a long press from a short one. Arrow keys are never consumed.
class PreviewFocusState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged)
    Q_PROPERTY(bool longPressEnabled READ longPressEnabled WRITE setLongPressEnabled NOTIFY
            longPressEnabledChanged)
    Q_PROPERTY(int holdMs READ holdMs WRITE setHoldMs NOTIFY holdMsChanged)
    Q_PROPERTY(bool holding READ holding NOTIFY holdingChanged)

public:
    explicit PreviewFocusState(QObject *parent = nullptr);

    static bool isActivationKey(int key);

    // Whether the event was handled.
    Q_INVOKABLE bool keyPressed(int key, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key, bool autoRepeat);

    bool focused() const { return m_focused; }
    void setFocused(bool focused);
    bool longPressEnabled() const { return m_longPressEnabled; }
    void setLongPressEnabled(bool enabled);
    int holdMs() const { return m_holdTimer.interval(); }
    void setHoldMs(int ms);
    bool holding() const { return m_holding; }

Q_SIGNALS:
    void activated();
    void longPressed();
    void focusedChanged();
    void longPressEnabledChanged();
    void holdMsChanged();
    void holdingChanged();

private:
    void setHolding(bool holding);
    void holdElapsed();

    QTimer m_holdTimer;
    bool m_focused = false;
    bool m_longPressEnabled = false;
    bool m_holding = false;
    bool m_longPressFired = false;
};

} // namespace vexa
