/*
 * Keeps entries in a public hash and fails on request through two flags, one for reads and one
 * shared by writes and removals.
 */
#include "platform/secure_store.h"

#include "core/app_error.h"

using namespace Qt::StringLiterals;

namespace vexa {

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    // The flag is not cleared here, so reads keep failing until its owner resets it.
    if (failReads)
        throw AppError(u"Güvenli depo okunamadı."_s);
    const auto it = entries.constFind(key);
    if (it == entries.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    if (failWrites)
        throw AppError(u"Güvenli depoya yazılamadı."_s);
    entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    if (failWrites)
        throw AppError(u"Güvenli depoya yazılamadı."_s);
    entries.remove(key);
    co_return;
}

} // namespace vexa
