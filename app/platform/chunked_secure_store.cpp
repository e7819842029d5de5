/*
 * Stores a value either directly under its key or as parts found through a header, and tells the
 * two apart by the first character. Reading follows the header to its parts and checks the joined
 * text against the digest. Writing and removing first fetch the old entry, since its header is the
 * only record of which parts belong to it, and delete those parts last. The store can be destroyed
 * during any wait, so members are reached through a guarded pointer afterwards.
 */
#include "platform/chunked_secure_store.h"

#include "core/app_error.h"
#include "core/lifetime.h"

#include <QCryptographicHash>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

// No value this program writes begins with a control character, so the
// marker cannot be confused with a stored value; a value that does begin
// with it is always written in parts, which keeps reading unambiguous.
constexpr QChar kMarker = QChar(0x0001);
const QString kHeaderPrefix = QString(kMarker) + u"vexa-parts:1:"_s;

QString digestOf(const QString &value)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Naming parts by digest keeps a new value's parts from overwriting those of the old one. Part 2
// of key "k" becomes "k#", the first 16 digest characters, then ".2".
QString partKey(const QString &key, const QString &digest, qsizetype index)
{
    return key + u"#"_s + digest.left(16) + u"."_s + QString::number(index);
}

struct Header
{
    qsizetype count = 0;
    QString digest;
};

// A valid header is the prefix, a count and a digest, as in "3:" followed by 64 characters, the
// length of SHA-256 in hex.
std::optional<Header> parseHeader(const QString &text)
{
    if (!text.startsWith(kHeaderPrefix))
        return std::nullopt;
    const QStringList fields = text.mid(kHeaderPrefix.size()).split(u':');
    if (fields.size() != 2)
        return std::nullopt;
    bool ok = false;
    const qsizetype count = fields[0].toLongLong(&ok);
    if (!ok || count < 1 || fields[1].size() != 64)
        return std::nullopt;
    return Header{ count, fields[1] };
}

const QString kReadFailed = u"Güvenli depo okunamadı."_s;
const QString kWriteFailed = u"Güvenli depoya yazılamadı."_s;

[[noreturn]] void failRead()
{
    throw AppError(kReadFailed);
}

} // namespace

// The floor of 128 leaves room for any header: 14 characters of prefix, up to 19 digits, a colon
// and 64 of digest make 98 bytes.
ChunkedSecureStore::ChunkedSecureStore(
    std::unique_ptr<SecureStore> entries, qsizetype maxEntryBytes)
    : m_entries(std::move(entries))
    , m_maxEntryBytes(std::max<qsizetype>(maxEntryBytes, 128))
{
}

QStringList ChunkedSecureStore::split(const QString &value, qsizetype maxBytes)
{
    QStringList parts;
    qsizetype start = 0;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < value.size();) {
        const char16_t unit = value.at(i).unicode();
        qsizetype width = 1;
        qsizetype units = 1;
        // A surrogate pair is one character of 4 UTF-8 bytes and advances by two units. A lone
        // surrogate falls to the 3-byte case, the size of the replacement character toUtf8 writes
        // for it.
        if (QChar::isHighSurrogate(unit) && i + 1 < value.size()
            && QChar::isLowSurrogate(value.at(i + 1).unicode())) {
            width = 4;
            units = 2;
        } else if (unit >= 0x800) {
            width = 3;
        } else if (unit >= 0x80) {
            width = 2;
        }
        // With a limit of 5, "ab€d" has widths 1, 1, 3 and 1, so it splits into "ab€" and "d".
        // Requiring i > start prevents an empty part when a single character exceeds the limit.
        if (bytes + width > maxBytes && i > start) {
            parts.append(value.mid(start, i - start));
            start = i;
            bytes = 0;
        }
        bytes += width;
        i += units;
    }
    // An empty value still yields one empty part.
    if (start < value.size() || parts.isEmpty())
        parts.append(value.mid(start));
    return parts;
}

QCoro::Task<std::optional<QString>> ChunkedSecureStore::read(QString key)
{
    const QPointer<ChunkedSecureStore> self(this);
    const std::optional<QString> stored = co_await m_entries->read(key);
    if (!stored || !stored->startsWith(kMarker))
        co_return stored;
    const std::optional<Header> header = parseHeader(*stored);
    if (!header)
        failRead();
    QString value;
    for (qsizetype index = 1; index <= header->count; ++index) {
        const std::optional<QString> part
            = co_await alive(self, kReadFailed)
                  .m_entries->read(partKey(key, header->digest, index));
        if (!part)
            failRead();
        value += *part;
    }
    if (digestOf(value) != header->digest)
        failRead();
    co_return value;
}

QCoro::Task<> ChunkedSecureStore::write(QString key, QString value)
{
    const QPointer<ChunkedSecureStore> self(this);
    const std::optional<QString> previous = co_await m_entries->read(key);
    // The limit counts UTF-8 bytes, not QString units: "ş" is one unit but two bytes.
    if (value.toUtf8().size() <= alive(self, kWriteFailed).m_maxEntryBytes
        && !value.startsWith(kMarker)) {
        co_await alive(self, kWriteFailed).m_entries->write(key, value);
        co_await alive(self, kWriteFailed).removeParts(key, previous, QString());
        co_return;
    }
    // Parts first, header last: until the header is replaced the old value
    // stays whole and readable.
    const QString digest = digestOf(value);
    const QStringList parts = split(value, m_maxEntryBytes);
    for (qsizetype index = 0; index < parts.size(); ++index)
        co_await alive(self, kWriteFailed)
            .m_entries->write(partKey(key, digest, index + 1), parts[index]);
    co_await alive(self, kWriteFailed)
        .m_entries->write(key, kHeaderPrefix + QString::number(parts.size()) + u":"_s + digest);
    // Writing the same value again produces the same part keys, so passing the digest as keep
    // stops the cleanup from deleting the parts just written.
    co_await alive(self, kWriteFailed).removeParts(key, previous, digest);
}

QCoro::Task<> ChunkedSecureStore::remove(QString key)
{
    const QPointer<ChunkedSecureStore> self(this);
    const std::optional<QString> previous = co_await m_entries->read(key);
    // The entry goes before its parts, so an interruption leaves unused parts rather than a header
    // pointing at missing ones.
    co_await alive(self, kWriteFailed).m_entries->remove(key);
    co_await alive(self, kWriteFailed).removeParts(key, previous, QString());
}

QCoro::Task<> ChunkedSecureStore::removeParts(
    QString key, std::optional<QString> header, QString keep)
{
    if (!header)
        co_return;
    const std::optional<Header> parsed = parseHeader(*header);
    // A previous value stored directly has no header and so no parts to remove.
    if (!parsed || parsed->digest == keep)
        co_return;
    // The key no longer refers to these parts; one that cannot be removed
    // is only wasted space, so the operation that replaced it still counts.
    const QPointer<ChunkedSecureStore> self(this);
    for (qsizetype index = 1; index <= parsed->count && self; ++index) {
        try {
            co_await m_entries->remove(partKey(key, parsed->digest, index));
        } catch (const AppError &) {
        }
    }
}

} // namespace vexa
