/*
 * Gives catalogue entries the stable keys by which they can be locked, allowed or granted. An
 * entry wraps shared constant data, so copies are cheap and share the keys, which are computed on
 * first use. Each key is a prefix, a colon and the SHA-256 of a JSON array of identifying parts,
 * so the same parts give the same key in every run.
 */
#include "parental/parental_entry.h"

#include "models/media_content.h"

#include <openssl/sha.h>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

// Writes one JSON string the way a compact encoder without ASCII escaping
// does: only the quote, the backslash and control characters are escaped,
// with the short forms where JSON has them and lower-case \u00xx otherwise.
void appendJsonString(QByteArray &out, const QString &text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (byte < 0x20) {
                out.append("\\u00");
                out.append(hex[byte >> 4]);
                out.append(hex[byte & 0xf]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

QString folded(const QString &text)
{
    // QString::toLower is locale-independent by contract.
    return text.trimmed().toLower();
}

} // namespace

// Hashing a JSON array instead of joined text keeps the parts apart: ["a","bc"] and ["ab","c"] get
// different keys. Any change to the escaping, the order of parts or the prefix changes the keys,
// and those already stored would no longer match.
QString parentalIdentity(QStringView prefix, const QStringList &parts)
{
    QByteArray json;
    json.reserve(160);
    json.append('[');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            json.append(',');
        appendJsonString(json, parts[i]);
    }
    json.append(']');
    // OpenSSL's digest uses the processor's SHA extensions; a catalogue of a
    // few hundred thousand items needs four digests per item.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(json.constData()), size_t(json.size()), digest);
    static constexpr char16_t hex[] = u"0123456789abcdef";
    // The length must equal what the loops below write, as the buffer starts uninitialised. For
    // "source" that is 6 + 1 + 64 = 71 characters.
    QString key(prefix.size() + 1 + SHA256_DIGEST_LENGTH * 2, Qt::Uninitialized);
    QChar *out = key.data();
    for (const QChar c : prefix)
        *out++ = c;
    *out++ = u':';
    for (const unsigned char byte : digest) {
        *out++ = QChar(hex[byte >> 4]);
        *out++ = QChar(hex[byte & 0xf]);
    }
    return key;
}

// Delegating keeps m_data non-null even for a default entry, which the other methods rely on.
ParentalEntry::ParentalEntry()
    : ParentalEntry(Fields{})
{
}

ParentalEntry::ParentalEntry(Fields fields)
    : m_data(std::make_shared<const Data>(std::move(fields)))
{
}

ParentalEntry ParentalEntry::media(
    const MediaContent &item, const std::optional<QString> &sourceName)
{
    const CatalogMetadata placement = item.metadata();
    return ParentalEntry(Fields{
        .id = item.id(),
        .sourceId = item.sourceId().value_or(kLocalParentalSource.toString()),
        .sourceName = sourceName.value_or(kDefaultParentalSourceName.toString()),
        .title = item.title(),
        .category = placement.category,
        .kind = mediaKindName(placement.kind),
        .seriesTitle = placement.title,
    });
}

const std::array<QString, 4> &ParentalEntry::derivedKeys() const
{
    // call_once lets copies on several threads ask for the keys together: one computes, the others
    // wait and then read the finished array.
    std::call_once(m_data->once, [data = m_data.get()] {
        const Fields &f = data->fields;
        auto &keys = data->keys;
        keys[0] = parentalIdentity(u"source", { f.sourceId });
        // Folding makes " Drama " and "drama" one category, while the kind keeps equal names of
        // different kinds apart. Ids are hashed exactly as given.
        keys[1] = parentalIdentity(u"category", { f.sourceId, f.kind, folded(f.category) });
        keys[3] = parentalIdentity(u"item", { f.sourceId, f.id });
        const QString series = folded(f.seriesTitle);
        // Index 2 falls back to the item key, so it must be filled after index 3. Entries that are
        // not series, or lack a series title, then have no shared series key.
        keys[2] = (f.kind == u"series"_s && !series.isEmpty())
            ? parentalIdentity(u"series", { f.sourceId, series })
            : keys[3];
    });
    return m_data->keys;
}

bool ParentalEntry::operator==(const ParentalEntry &other) const
{
    // Copies share their data and are equal without comparing strings. The keys are left out below
    // because they follow from the fields.
    if (m_data == other.m_data)
        return true;
    const Fields &a = m_data->fields;
    const Fields &b = other.m_data->fields;
    return a.id == b.id && a.sourceId == b.sourceId && a.sourceName == b.sourceName
        && a.title == b.title && a.category == b.category && a.kind == b.kind
        && a.seriesTitle == b.seriesTitle;
}

} // namespace vexa
