#pragma once

#include "models/media_item.h"
#include "parental/parental_entry.h"
#include "parental/parental_lock_button_state.h"

#include <optional>

namespace vexa {

// The lock button of a title: locks the title's series (every episode of it
// in its source), or the item itself for anything but an episode.
class ParentalContentButtonState : public ParentalLockButtonState
{
    Q_OBJECT
    QML_ELEMENT
    // The shown item; its registered entry is what gets locked.
    Q_PROPERTY(vexa::MediaItem item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY itemChanged)
    Q_PROPERTY(QString toolTip READ toolTip CONSTANT)

public:
    explicit ParentalContentButtonState(QObject *parent = nullptr);

    MediaItem item() const { return m_item; }
    void setItem(const MediaItem &item);
    // For C++ callers that already hold the entry.
    void setEntry(const ParentalEntry &entry);
    std::optional<ParentalEntry> entry() const { return m_entry; }
    bool shown() const { return m_entry.has_value(); }
    QString toolTip() const;

Q_SIGNALS:
    void itemChanged();

protected:
    QCoro::Task<> storeLock(ParentalControls &controls) override;

private:
    MediaItem m_item;
    std::optional<ParentalEntry> m_entry;
};

} // namespace vexa
