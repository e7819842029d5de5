#pragma once

#include "platform/chunked_secure_store.h"
#include "platform/secure_store.h"

#include <chrono>

namespace vexa {

// One operating-system credential entry per key, through QtKeychain (the
// Secret Service on Linux, the credential store on Windows), never with the
// plain-file fallback. Entries are limited in size by the platform; use
// KeychainSecureStore for values of any length. Runs on the interface thread.
class KeychainEntryStore final : public SecureStore
{
    Q_OBJECT

public:
    explicit KeychainEntryStore(
        QString service, std::chrono::milliseconds timeLimit = std::chrono::seconds(30));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeLimit;
};

// The program's secure store: credential entries split into parts wherever
// the Windows limit of 2,560 bytes per entry would be passed. The same limit
// applies on every platform so that the splitting runs, and is tested, here.
class KeychainSecureStore final : public SecureStore
{
    Q_OBJECT

public:
    static constexpr qsizetype kEntryLimitBytes = 2560;

    explicit KeychainSecureStore(QString service = QStringLiteral("Vexa Player"),
        qsizetype maxEntryBytes = kEntryLimitBytes);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    ChunkedSecureStore m_store;
};

} // namespace vexa
