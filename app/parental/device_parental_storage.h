#pragma once

#include "platform/preference_store.h"
#include "platform/secure_store.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace vexa {

// Where the protection record lives: its text in the secure store, and a
// marker in the preferences that says a record must exist, so that a record
// that vanished from the secure store is told apart from one never made.
// Both live under one key.
class DeviceParentalStorage
{
public:
    static constexpr QStringView kKey = u"qy.parental.secure.v1";

    // A store that has gone away fails every call that needs it.
    DeviceParentalStorage(SecureStore &secure, PreferenceStore &preferences);

    QCoro::Task<std::optional<QString>> read();
    QCoro::Task<> write(QString text);
    QCoro::Task<> remove();

    // Sets the marker; a preference store that cannot save it fails with a
    // ParentalStateError.
    void mark();
    // Clears the marker; only for taking back a first record that was never
    // handed to the viewer.
    void unmark();
    bool hasMarker() const;

private:
    QPointer<SecureStore> m_secure;
    QPointer<PreferenceStore> m_preferences;
};

} // namespace vexa
