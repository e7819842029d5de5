/*
 * Keeps typed preferences in QSettings, either in the platform's native store or in one INI file.
 * Each read fetches a variant and checks its type, with allowances for INI files, which give back
 * text where a typed value was stored. Each change goes through commit(), so it is written out
 * before the setter returns its result.
 */
#include "platform/preference_store.h"

#include <QMetaType>

using namespace Qt::StringLiterals;

namespace vexa {

// Keys hold dots; QSettings groups on "/", so dots pass through unchanged.
PreferenceStore::PreferenceStore()
    : m_settings(std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, u"Vexa"_s, u"Vexa Player"_s))
{
}

PreferenceStore::PreferenceStore(const QString &iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

PreferenceStore::~PreferenceStore() = default;

std::optional<QString> PreferenceStore::string(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    // An absent key gives an invalid variant, which fails this test as well.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> PreferenceStore::boolean(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // An INI file keeps no types: a boolean comes back as its text.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // Only these exact spellings count: "True" or "1" reads as absent.
        if (text == u"true"_s)
            return true;
        if (text == u"false"_s)
            return false;
    }
    return std::nullopt;
}

std::optional<qint64> PreferenceStore::integer(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    // Absent keys and lists are turned away before the number conversion is tried.
    if (!value.isValid() || value.typeId() == QMetaType::QStringList
        || value.typeId() == QMetaType::QVariantList)
        return std::nullopt;
    bool ok = false;
    // The conversion also accepts text, which is how INI numbers come back: "42" gives 42, while
    // "abc" clears ok and reads as absent.
    const qint64 result = value.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return result;
}

std::optional<QStringList> PreferenceStore::stringList(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    switch (value.typeId()) {
    case QMetaType::QStringList:
        return value.toStringList();
    case QMetaType::QVariantList: {
        QStringList list;
        for (const QVariant &entry : value.toList()) {
            // One entry that is not text makes the whole list absent, so a caller does not get a
            // shortened list.
            if (entry.typeId() != QMetaType::QString)
                return std::nullopt;
            list.append(entry.toString());
        }
        return list;
    }
    // The stored text "a" therefore reads as a list holding just "a".
    case QMetaType::QString:
        // QSettings writes a one-entry list to INI as a plain value.
        return QStringList{ value.toString() };
    default:
        return std::nullopt;
    }
}

bool PreferenceStore::contains(const QString &key) const
{
    return m_settings->contains(key);
}

bool PreferenceStore::setString(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
    return commit();
}

bool PreferenceStore::setBoolean(const QString &key, bool value)
{
    m_settings->setValue(key, value);
    return commit();
}

bool PreferenceStore::setInteger(const QString &key, qint64 value)
{
    m_settings->setValue(key, value);
    return commit();
}

bool PreferenceStore::setStringList(const QString &key, const QStringList &value)
{
    // Stored as a variant list so that an empty or one-entry list reads back
    // as a list, not as an absent or plain value.
    QVariantList list;
    list.reserve(value.size());
    for (const QString &entry : value)
        list.append(entry);
    m_settings->setValue(key, list);
    return commit();
}

bool PreferenceStore::remove(const QString &key)
{
    // QSettings also removes the keys grouped below this one with "/". Removing an absent key is
    // not an error.
    m_settings->remove(key);
    return commit();
}

bool PreferenceStore::commit()
{
    // setValue and remove may only change QSettings' memory at first. Syncing now writes the
    // change out, so that the status read next can include a failure to save it.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

} // namespace vexa
