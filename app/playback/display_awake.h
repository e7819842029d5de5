#pragma once

#include <QObject>

#include <optional>

namespace vexa {

// Keeps the display from dimming and the screen saver from starting while
// active: on Windows through the thread's execution state, on Linux by
// asking the desktop's screen saver over the session bus. Where neither is
// there it does nothing and says so once in the log. Interface thread only.
class DisplayAwake : public QObject
{
    Q_OBJECT
public:
    explicit DisplayAwake(QObject *parent = nullptr);
    ~DisplayAwake() override;

    void setActive(bool active);
    bool active() const { return m_active; }
    // The desktop granted the request (Linux: it answered with a cookie).
    bool held() const { return m_cookie.has_value(); }

Q_SIGNALS:
    void heldChanged();

private:
    void request();
    void release();
    void granted(quint32 cookie);

    bool m_active = false;
    bool m_asking = false;
    std::optional<quint32> m_cookie;
};

} // namespace vexa
