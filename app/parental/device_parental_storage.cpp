/*
 * Keeps the record's text in the secure store and its marker in the preferences. Both stores are
 * held by QPointer and may be destroyed first, so every access except hasMarker() passes through
 * alive().
 */
#include "parental/device_parental_storage.h"

#include "core/lifetime.h"
#include "parental/parental_controls.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

const QString kGone = u"Güvenli koruma kullanılamıyor."_s;

} // namespace

DeviceParentalStorage::DeviceParentalStorage(SecureStore &secure, PreferenceStore &preferences)
    : m_secure(&secure)
    , m_preferences(&preferences)
{
}

QCoro::Task<std::optional<QString>> DeviceParentalStorage::read()
{
    // Not a coroutine: the store is checked during the call itself, before the returned task is
    // awaited.
    return alive(m_secure, kGone).read(kKey.toString());
}

QCoro::Task<> DeviceParentalStorage::write(QString text)
{
    return alive(m_secure, kGone).write(kKey.toString(), std::move(text));
}

QCoro::Task<> DeviceParentalStorage::remove()
{
    return alive(m_secure, kGone).remove(kKey.toString());
}

void DeviceParentalStorage::mark()
{
    if (!alive(m_preferences, kGone).setBoolean(kKey.toString(), true))
        throw ParentalStateError(QString::fromUtf16(parental_text::kMarkerNotSaved));
}

void DeviceParentalStorage::unmark()
{
    if (!alive(m_preferences, kGone).remove(kKey.toString()))
        throw ParentalStateError(QString::fromUtf16(parental_text::kMarkerNotCleared));
}

// A live store with no saved value answers false through value_or, so a device never marked is not
// mistaken for one whose record vanished.
bool DeviceParentalStorage::hasMarker() const
{
    // Without its store the marker counts as set: protection fails closed.
    return !m_preferences || m_preferences->boolean(kKey.toString()).value_or(false);
}

} // namespace vexa
