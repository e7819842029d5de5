#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace vexa {

// The operating system's credential store: the only place for the database
// key, the parental protection record and tokens. Values are UTF-8 text of any
// length; an implementation splits what its platform cannot hold in one entry
// (KeychainSecureStore is the program's own). Every failure is an AppError; an
// absent entry is not a failure.
class SecureStore : public QObject
{
    Q_OBJECT

public:
    ~SecureStore() override = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// Keeps entries in memory for the run; used by tests and as a stand-in where
// no platform store exists. failNext* make the next call fail once.
class MemorySecureStore final : public SecureStore
{
    Q_OBJECT

public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QHash<QString, QString> entries;
    bool failReads = false;
    bool failWrites = false;
};

} // namespace vexa
