#include "models/content_id.h"

#include <openssl/sha.h>

namespace vexa {

QString contentId(const QString &address)
{
    // OpenSSL's digest uses the processor's SHA extensions; every playlist
    // entry is hashed, so this sits on the import's hot path.
    const QByteArray bytes = address.toUtf8();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(
        reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()), digest);
    static constexpr char16_t hex[] = u"0123456789abcdef";
    QString id(SHA256_DIGEST_LENGTH * 2, Qt::Uninitialized);
    QChar *out = id.data();
    for (unsigned char byte : digest) {
        *out++ = QChar(hex[byte >> 4]);
        *out++ = QChar(hex[byte & 0xF]);
    }
    return id;
}

} // namespace vexa
