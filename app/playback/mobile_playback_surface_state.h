#pragma once

#include "playback/playback_clock.h"

#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vexa {

// Whether the player's controls show: any pointer, hover or key activity
// shows them, and they hide 4 seconds after the last activity, but never
// while a pointer is down.
class MobilePlaybackSurfaceState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsVisibleChanged)

public:
    static constexpr std::chrono::milliseconds kHideAfter{ 4000 };

    explicit MobilePlaybackSurfaceState(QObject *parent = nullptr);
    explicit MobilePlaybackSurfaceState(PlaybackClock *clock, QObject *parent = nullptr);
    ~MobilePlaybackSurfaceState() override;

    bool controlsVisible() const { return m_controlsVisible; }

    Q_INVOKABLE void pointerDown(int pointerId);
    Q_INVOKABLE void pointerEnded(int pointerId);
    // Hover, the mouse entering, and every key event.
    Q_INVOKABLE void showControls();

Q_SIGNALS:
    void controlsVisibleChanged();

private:
    void scheduleHide();
    void setVisible(bool visible);

    std::unique_ptr<PlaybackTimer> m_hideTimer;
    QSet<int> m_activePointers;
    bool m_controlsVisible = true;
};

// Cells of the action grid for n actions in a row width: balanced rows of
// at most width / 48 cells, each cell width / columns wide and 48 high.
struct ActionGridLayout
{
    int rows = 0;
    int columns = 0;
    qreal cellWidth = 0;
    static constexpr qreal kCell = 48;

    static ActionGridLayout compute(int actions, qreal width);
    bool operator==(const ActionGridLayout &) const = default;
};

// The action grid's cells for a view: set count and width, bind to the rest.
class MobilePlayerActionsLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY changed)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(int rows READ rows NOTIFY changed)
    Q_PROPERTY(int columns READ columns NOTIFY changed)
    Q_PROPERTY(qreal cellWidth READ cellWidth NOTIFY changed)

public:
    using QObject::QObject;

    int count() const { return m_count; }
    void setCount(int count);
    qreal width() const { return m_width; }
    void setWidth(qreal width);
    int rows() const { return m_layout.rows; }
    int columns() const { return m_layout.columns; }
    qreal cellWidth() const { return m_layout.cellWidth; }

Q_SIGNALS:
    void changed();

private:
    void update();

    int m_count = 0;
    qreal m_width = 0;
    ActionGridLayout m_layout;
};

} // namespace vexa
