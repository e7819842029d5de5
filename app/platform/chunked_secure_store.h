#pragma once

#include "platform/secure_store.h"

#include <memory>

namespace vexa {

// Holds values of any length over a store whose entries have a size limit
// (the Windows credential store keeps at most 2,560 bytes per entry). A
// value that fits is stored as it is, so entries written before splitting
// existed read unchanged. A longer value is written as numbered parts plus a
// header under the key itself; the header names the parts by the value's
// digest and carries that digest, so a write that stops half-way leaves
// either the old value or the new one, and a damaged set of parts fails to
// read instead of answering wrong text. A call that finds the store gone
// after a wait fails instead of touching it.
class ChunkedSecureStore final : public SecureStore
{
    Q_OBJECT

public:
    // maxEntryBytes counts the UTF-8 bytes of one entry; at least 128.
    ChunkedSecureStore(std::unique_ptr<SecureStore> entries, qsizetype maxEntryBytes);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    qsizetype maxEntryBytes() const { return m_maxEntryBytes; }

    // The texts one value is split into, each at most maxBytes of UTF-8,
    // never cutting a character in two.
    static QStringList split(const QString &value, qsizetype maxBytes);

private:
    QCoro::Task<> removeParts(QString key, std::optional<QString> header, QString keep);

    std::unique_ptr<SecureStore> m_entries;
    qsizetype m_maxEntryBytes;
};

} // namespace vexa
