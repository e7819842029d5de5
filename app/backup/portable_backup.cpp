/*
 * Turns a JSON object into a password-protected backup file and back. seal wraps the object with a
 * version number, encrypts it under a key derived from password and salt, and stores salt, nonce
 * and tag beside the ciphertext as Base64. open works in reverse: it checks the envelope, derives
 * the same key again and parses the decrypted text once the tag has matched. encrypt and decrypt
 * hand this slow work to another thread, and encrypt also draws the salt and nonce. No state is
 * kept between calls.
 */
#include "backup/portable_backup.h"

#include "core/app_error.h"
#include "core/off_thread.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

// The count is not written into the envelope, so open relies on this constant matching the one
// used when sealing. Changing it makes existing files fail at the tag check as if the password
// were wrong.
constexpr int kIterations = 200'000;
constexpr int kKeyLength = 32;
constexpr int kSaltLength = 16;
constexpr int kNonceLength = 12;
constexpr int kTagLength = 16;
constexpr char kFormat[] = "vexa-backup";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

[[noreturn]] void fail(const QString &message)
{
    throw AppError(message);
}

[[noreturn]] void failCrypto()
{
    // Only an exhausted or broken crypto library gets here.
    fail(u"Yedek şifrelenemedi."_s);
}

QByteArray deriveKey(const QString &password, const QByteArray &salt)
{
    const QByteArray secret = password.toUtf8();
    QByteArray key(kKeyLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
            reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
            kIterations, EVP_sha256(), kKeyLength, reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        failCrypto();
    return key;
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        failCrypto();
    return bytes;
}

const unsigned char *bytesOf(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

std::string base64(const QByteArray &bytes)
{
    return bytes.toBase64().toStdString();
}

// Decoding is strict: a character outside the Base64 alphabet fails instead of being skipped. The
// error carries the member's name, not its content.
QByteArray fromBase64(const Json &envelope, const char *key)
{
    const QByteArray text = json::requiredString(envelope, key).toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw RecordFormatError(QString::fromLatin1(key));
    return *decoded;
}

// size() counts UTF-16 units, so 11 units are refused and 12 pass, and an emoji outside the basic
// plane counts as two.
void checkPassword(const QString &password)
{
    if (password.size() < PortableBackup::kMinimumPasswordLength)
        fail(u"Yedek parolası en az 12 karakter olmalı."_s);
}

} // namespace

// One salt and nonce pair must not seal two different data objects under the same password,
// because GCM loses its protection when a key and nonce are used together again.
QByteArray PortableBackup::seal(
    const Json &data, const QString &password, const QByteArray &salt, const QByteArray &nonce)
{
    checkPassword(password);
    Json inner = Json::object();
    inner["version"] = 1;
    inner["data"] = data;
    const QByteArray plaintext = json::dump(inner);
    const QByteArray key = deriveKey(password, salt);

    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // GCM adds no padding, so 500 bytes of plaintext give 500 bytes of ciphertext. The 16-byte tag
    // is fetched separately.
    QByteArray ciphertext(plaintext.size(), Qt::Uninitialized);
    QByteArray tag(kTagLength, Qt::Uninitialized);
    int written = 0, finalWritten = 0;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce loaded. The tag exists only after the final step. The chain stops at the first
    // failure, so a null context is never used.
    if (!context
        || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr)
            != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytesOf(key), bytesOf(nonce)) != 1
        || EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char *>(ciphertext.data()),
               &written, bytesOf(plaintext), int(plaintext.size()))
            != 1
        || EVP_EncryptFinal_ex(context.get(),
               reinterpret_cast<unsigned char *>(ciphertext.data()) + written, &finalWritten)
            != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, tag.data()) != 1)
        failCrypto();
    ciphertext.truncate(written + finalWritten);

    Json envelope = Json::object();
    envelope["format"] = kFormat;
    envelope["version"] = 1;
    envelope["salt"] = base64(salt);
    envelope["nonce"] = base64(nonce);
    envelope["ciphertext"] = base64(ciphertext);
    envelope["mac"] = base64(tag);
    return json::dump(envelope);
}

Json PortableBackup::open(const QByteArray &file, const QString &password)
{
    if (file.size() > kMaximumFileSize)
        fail(u"Yedek dosyası çok büyük."_s);
    // The JSON reader refuses malformed UTF-8 in texts; anything else that
    // is not JSON is refused with it.
    const Json envelope = json::parse(file);
    json::requireObject(envelope, "backup");
    const auto format = envelope.find("format");
    const auto version = envelope.find("version");
    if (format == envelope.end() || *format != kFormat || version == envelope.end()
        || !version->is_number() || *version != 1)
        fail(u"Desteklenmeyen yedek biçimi."_s);

    const QByteArray salt = fromBase64(envelope, "salt");
    const QByteArray nonce = fromBase64(envelope, "nonce");
    const QByteArray tag = fromBase64(envelope, "mac");
    // The decryption below passes the constant lengths, not the sizes of these arrays, so a
    // shorter nonce or tag would be read past its end. Checking here also spares a damaged file
    // the slow key derivation.
    if (salt.size() != kSaltLength || nonce.size() != kNonceLength || tag.size() != kTagLength)
        fail(u"Bozuk yedek dosyası."_s);
    const QByteArray ciphertext = fromBase64(envelope, "ciphertext");
    const QByteArray key = deriveKey(password, salt);

    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray plaintext(ciphertext.size(), Qt::Uninitialized);
    int written = 0, finalWritten = 0;
    // A wrong password does not fail in this chain: GCM decrypts to meaningless bytes without
    // complaint. The tag has to be supplied before the final step, which compares it.
    if (!context
        || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytesOf(key), bytesOf(nonce)) != 1
        || EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char *>(plaintext.data()),
               &written, bytesOf(ciphertext), int(ciphertext.size()))
            != 1
        || EVP_CIPHER_CTX_ctrl(
               context.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, const_cast<char *>(tag.constData()))
            != 1)
        failCrypto();
    // A wrong password and altered data end in the same tag mismatch, so they cannot be told apart
    // and share one message. plaintext must not be used before this step succeeds.
    if (EVP_DecryptFinal_ex(context.get(),
            reinterpret_cast<unsigned char *>(plaintext.data()) + written, &finalWritten)
        != 1)
        fail(u"Parola yanlış veya yedek dosyası bozuk."_s);
    plaintext.truncate(written + finalWritten);

    const Json inner = json::parse(plaintext);
    json::requireObject(inner, "backup.data");
    const auto innerVersion = inner.find("version");
    if (innerVersion == inner.end() || !innerVersion->is_number() || *innerVersion != 1)
        fail(u"Desteklenmeyen yedek sürümü."_s);
    const auto data = inner.find("data");
    if (data == inner.end() || !data->is_object())
        throw RecordFormatError(u"data"_s);
    return *data;
}

QCoro::Task<QByteArray> PortableBackup::encrypt(Json data, QString password)
{
    // The length rule is checked before any random bytes are drawn.
    checkPassword(password);
    // Fresh values for each call mean that sealing the same data twice gives two different files.
    QByteArray salt = randomBytes(kSaltLength);
    QByteArray nonce = randomBytes(kNonceLength);
    // Built outside the awaited expression: GCC 12 destroys lambda
    // temporaries of a co_await expression twice.
    QCoro::Task<QByteArray> sealing = runOffThread(
        [data = std::move(data), password = std::move(password), salt = std::move(salt),
            nonce = std::move(nonce)] { return seal(data, password, salt, nonce); });
    co_return co_await std::move(sealing);
}

QCoro::Task<Json> PortableBackup::decrypt(QByteArray file, QString password)
{
    // The lambda owns the file and the password, so the work on the other thread does not depend
    // on anything the caller keeps alive.
    QCoro::Task<Json> opening = runOffThread(
        [file = std::move(file), password = std::move(password)] { return open(file, password); });
    co_return co_await std::move(opening);
}

} // namespace vexa
