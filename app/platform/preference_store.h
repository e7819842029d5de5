#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vexa {

// The platform's key-value preferences (an INI file on Linux, the registry on
// Windows), under the program's documented keys exactly as spelled. Reads of
// a value of another type answer as absent. Writes report whether the store
// could save them.
class PreferenceStore : public QObject
{
    Q_OBJECT

public:
    // The program's own store in the platform's usual place.
    PreferenceStore();
    // A store in one INI file; tests use a temporary one.
    explicit PreferenceStore(const QString &iniPath);
    ~PreferenceStore() override;

    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<QStringList> stringList(const QString &key) const;
    bool contains(const QString &key) const;

    bool setString(const QString &key, const QString &value);
    bool setBoolean(const QString &key, bool value);
    bool setInteger(const QString &key, qint64 value);
    bool setStringList(const QString &key, const QStringList &value);
    bool remove(const QString &key);

private:
    bool commit();

    std::unique_ptr<QSettings> m_settings;
};

} // namespace vexa
