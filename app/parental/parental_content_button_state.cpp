/*
 * Holds the entry that the lock button of one title acts on, resolved from a media item or handed
 * over directly, and denies that entry's series key on request.
 */
#include "parental/parental_content_button_state.h"

#include "parental/parental_controls.h"

using namespace Qt::Literals::StringLiterals;

namespace vexa {

ParentalContentButtonState::ParentalContentButtonState(QObject *parent)
    : ParentalLockButtonState(parent)
{
}

void ParentalContentButtonState::setItem(const MediaItem &item)
{
    // An invalid item leaves no entry, which makes shown() false; without controls the entry is
    // built from the item alone.
    m_item = item;
    if (!item.isValid())
        m_entry.reset();
    else if (controls())
        m_entry = controls()->resolve(item.get());
    else
        m_entry = ParentalEntry::media(item.get());
    Q_EMIT itemChanged();
}

void ParentalContentButtonState::setEntry(const ParentalEntry &entry)
{
    // Cleared so that an earlier item cannot disagree with the entry.
    m_item = MediaItem();
    m_entry = entry;
    Q_EMIT itemChanged();
}

QString ParentalContentButtonState::toolTip() const
{
    return u"İçeriği PIN ile kilitle"_s;
}

QCoro::Task<> ParentalContentButtonState::storeLock(ParentalControls &controls)
{
    // The flag is fixed to true: this button only locks, while the category button toggles.
    return controls.setDenied(m_entry->seriesKey(), true);
}

} // namespace vexa
