/*
 * Derives, generates and checks the values behind the PIN and the recovery code. Randomness goes
 * through fillRandom, which throws rather than hand out a buffer the generator did not fill.
 * Derivation reports failure differently, by an empty string. The functions share no state, so
 * they can be called in any order and from any thread.
 */
#include "parental/parental_secrets.h"

#include "core/off_thread.h"
#include "parental/parental_controls.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

using namespace Qt::StringLiterals;

namespace vexa::parental {
namespace {

constexpr int kVerifierBytes = 32;
constexpr int kSaltBytes = 16;
constexpr int kRecoveryDigits = 20;

void fillRandom(unsigned char *buffer, int size)
{
    if (RAND_bytes(buffer, size) != 1)
        throw ParentalStateError(QString::fromUtf16(parental_text::kRandomFailed));
}

} // namespace

QString deriveVerifier(QString secret, QString saltBase64, int iterations)
{
    const QByteArray password = secret.toUtf8();
    const QByteArray salt = QByteArray::fromBase64(saltBase64.toLatin1());
    std::array<unsigned char, kVerifierBytes> out{};
    // The count is tested first, so a zero or negative one never reaches OpenSSL, whose call
    // returns 1 on success.
    if (iterations < 1
        || PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
               reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
               iterations, EVP_sha256(), int(out.size()), out.data())
            != 1)
        return QString();
    const QByteArray raw(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
    return QString::fromLatin1(raw.toBase64());
}

QCoro::Task<QString> deriveVerifierOffThread(QString secret, QString saltBase64, int iterations)
{
    // The lambda owns both strings, so the worker does not depend on the caller's copies.
    return runOffThread([secret = std::move(secret), salt = std::move(saltBase64), iterations] {
        return deriveVerifier(secret, salt, iterations);
    });
}

QString randomSalt()
{
    std::array<unsigned char, kSaltBytes> bytes{};
    fillRandom(bytes.data(), int(bytes.size()));
    const QByteArray raw(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    return QString::fromLatin1(raw.toBase64());
}

QString randomRecoveryCode()
{
    QString code;
    code.reserve(kRecoveryDigits);
    std::array<unsigned char, 32> pool{};
    // One pool of 32 bytes is enough unless more than 12 of them are rejected; then the loop draws
    // another.
    while (code.size() < kRecoveryDigits) {
        fillRandom(pool.data(), int(pool.size()));
        for (const unsigned char byte : pool) {
            // 250 is the largest multiple of 10 that fits a byte; taking the
            // remainder of anything above it would favour the low digits.
            if (byte >= 250)
                continue;
            // Byte 137 gives the digit 7. Were 250 to 255 accepted, the digits 0 to 5 would each
            // have 26 source bytes and the others 25.
            code.append(QChar(u'0' + byte % 10));
            if (code.size() == kRecoveryDigits)
                break;
        }
    }
    return code;
}

bool verifiersEqual(const QString &a, const QString &b)
{
    const QByteArray left = QByteArray::fromBase64(a.toLatin1());
    const QByteArray right = QByteArray::fromBase64(b.toLatin1());
    // Starting from the size difference makes a mere prefix unequal, although the loop covers only
    // the common length. Differences are collected without an early exit.
    quint64 difference = quint64(left.size()) ^ quint64(right.size());
    const qsizetype common = qMin(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i)
        difference |= quint8(left[i]) ^ quint8(right[i]);
    return difference == 0;
}

std::optional<QByteArray> decodeBase64(const QString &text, qsizetype size)
{
    // toLatin1 has no defined result for characters outside Latin-1, so such text is refused
    // before the conversion.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    const auto result
        = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.size() != size)
        return std::nullopt;
    return result.decoded;
}

bool isDigits(const QString &text, qsizetype length)
{
    if (text.size() != length)
        return false;
    // The explicit range keeps out other scripts' digits, which QChar::isDigit would accept.
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace vexa::parental
