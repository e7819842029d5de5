#pragma once

#include "models/media_item.h"
#include "parental/parental_controls.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vexa {

// Ties one playing surface to the parental protection: when its item stops
// being allowed (a lock, a changed record, the child view), the surface is
// told to stop, once, inside the change notification itself, so it stops
// before the event loop turns again. When access comes back (a grant) the
// binding re-arms and stops the surface again at the next loss. The check is
// not made at creation; only changes trigger it.
//
// C++ surfaces: construct with a check and a stop callback, keep the object
// as long as the surface plays, destroy it (or call dispose()) when it ends.
// QML surfaces: `ParentalPlaybackBinding { item: root.item; onStopRequested:
// player.stop() }`; the check is then "protection off, or the item allowed".
class ParentalPlaybackBinding : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vexa::MediaItem item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool stopped READ stopped NOTIFY stoppedChanged)

public:
    using Check = std::function<bool()>;
    // May be asynchronous; its failure is ignored and the binding stays
    // stopped.
    using Stop = std::function<QCoro::Task<>()>;

    // For QML: judged by item, stopped through stopRequested().
    explicit ParentalPlaybackBinding(QObject *parent = nullptr);
    ParentalPlaybackBinding(
        Check check, Stop stop, QObject *parent = nullptr, ParentalControls *controls = nullptr);
    ~ParentalPlaybackBinding() override;

    // Whether the item may play now: protection off, or the item allowed.
    static bool allowed(ParentalControls *controls, const MediaItem &item);

    MediaItem item() const { return m_item; }
    void setItem(const MediaItem &item);
    bool stopped() const { return m_stopped; }
    // Stops listening; nothing is stopped after this.
    Q_INVOKABLE void dispose();

Q_SIGNALS:
    void itemChanged();
    void stoppedChanged();
    void stopRequested();

private:
    void check();

    QPointer<ParentalControls> m_controls;
    Check m_check;
    Stop m_stop;
    MediaItem m_item;
    bool m_stopped = false;
};

} // namespace vexa
