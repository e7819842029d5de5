#include "parental/device_parental_storage.h"

#include "parental/parental_controls.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"

using namespace Qt::StringLiterals;

namespace vexa {

DeviceParentalStorage::DeviceParentalStorage(SecureStore &secure, PreferenceStore &preferences)
    : m_secure(secure)
    , m_preferences(preferences)
{
}

QCoro::Task<std::optional<QString>> DeviceParentalStorage::read()
{
    return m_secure.read(kKey.toString());
}

QCoro::Task<> DeviceParentalStorage::write(QString text)
{
    return m_secure.write(kKey.toString(), std::move(text));
}

QCoro::Task<> DeviceParentalStorage::remove()
{
    return m_secure.remove(kKey.toString());
}

void DeviceParentalStorage::mark()
{
    if (!m_preferences.setBoolean(kKey.toString(), true))
        throw ParentalStateError(u"Protection marker could not be saved"_s);
}

void DeviceParentalStorage::unmark()
{
    if (!m_preferences.remove(kKey.toString()))
        throw ParentalStateError(u"Protection marker could not be cleared"_s);
}

bool DeviceParentalStorage::hasMarker() const
{
    return m_preferences.boolean(kKey.toString()).value_or(false);
}

} // namespace vexa
