#pragma once

// Stores and a harness for driving ParentalControls in tests: a real INI
// preference file, an in-memory secure store behind a wrapper that can be
// told to misbehave, and a clock the test moves by hand.

#include "core/json.h"
#include "parental/device_parental_storage.h"
#include "parental/parental_controls.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "support/async_test.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace vexa::test {

inline const QString kPin = QStringLiteral("246810");
inline const QString kRecoveryCode = QStringLiteral("01234567890123456789");

inline QString recordKey()
{
    return DeviceParentalStorage::kKey.toString();
}

// The record of tests/data/parental/record_v1.json, written by Python with
// 1000 iterations for kPin and kRecoveryCode.
inline Json fixtureRecord()
{
    QFile file(QStringLiteral(VEXA_TEST_DATA_DIR "/parental/record_v1.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing parental record fixture");
    return json::parse(file.readAll());
}

// Wraps the in-memory store: counts calls, can run a hook inside the next
// write (to land a lock in the middle of a commit) and can hand back other
// text than was written.
class ScriptedSecureStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        std::optional<QString> value = co_await inner.read(key);
        if (value && corruptReads)
            value->append(u' ');
        co_return value;
    }

    QCoro::Task<> write(QString key, QString value) override
    {
        ++writes;
        if (onNextWrite)
            std::exchange(onNextWrite, {})();
        co_await inner.write(key, value);
    }

    QCoro::Task<> remove(QString key) override { co_await inner.remove(key); }

    MemorySecureStore inner;
    std::function<void()> onNextWrite;
    bool corruptReads = false;
    int reads = 0;
    int writes = 0;
};

class ParentalHarness
{
public:
    static constexpr qint64 kStart = 1'700'000'000'000;

    explicit ParentalHarness(SecureStore *secure = nullptr)
        : m_secure(secure ? secure : &scripted)
    {
        preferences = std::make_unique<PreferenceStore>(dir.filePath(QStringLiteral("prefs.ini")));
        controls = create();
    }

    std::unique_ptr<ParentalControls> create(int iterations = 1000)
    {
        ParentalControls::Options options;
        options.clock = [this] { return clock; };
        options.iterations = iterations;
        return std::make_unique<ParentalControls>(*m_secure, *preferences, options);
    }

    void store(const Json &record)
    {
        scripted.inner.entries.insert(recordKey(), QString::fromUtf8(json::dump(record)));
        preferences->setBoolean(recordKey(), true);
    }

    std::optional<Json> stored() const
    {
        const auto it = scripted.inner.entries.constFind(recordKey());
        if (it == scripted.inner.entries.cend())
            return std::nullopt;
        return json::parse(it->toUtf8());
    }

    bool marker() const { return preferences->boolean(recordKey()).value_or(false); }

    void load() { await(controls->initialize()); }

    void loadFixture()
    {
        store(fixtureRecord());
        load();
    }

    bool authenticate(const QString &code = kPin, bool recovery = false)
    {
        return await(controls->authenticate(code, recovery));
    }

    QTemporaryDir dir;
    ScriptedSecureStore scripted;
    std::unique_ptr<PreferenceStore> preferences;
    qint64 clock = kStart;
    std::unique_ptr<ParentalControls> controls;

private:
    SecureStore *m_secure;
};

} // namespace vexa::test
