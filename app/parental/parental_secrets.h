#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace vexa {

// The cryptographic pieces of the parental protection: PIN and recovery-code
// verifiers, salts and recovery codes. Base64 here is always the standard
// alphabet with padding.
namespace parental {

// PBKDF2-HMAC-SHA256 over the UTF-8 bytes of secret with the decoded salt,
// 32 bytes, as base64. Pure and thread-safe. An empty result means the
// derivation failed.
QString deriveVerifier(QString secret, QString saltBase64, int iterations);
// The same on a worker thread: the hundreds of thousands of rounds never run
// on the interface thread.
QCoro::Task<QString> deriveVerifierOffThread(QString secret, QString saltBase64, int iterations);

// 16 random bytes from the secure generator, as base64. Fails with a
// ParentalStateError when the generator cannot deliver.
QString randomSalt();

// 20 decimal digits, each uniform (rejection sampling, no modulo bias).
QString randomRecoveryCode();

// Compares two base64 verifiers in time independent of where they differ.
bool verifiersEqual(const QString &a, const QString &b);

// Decodes base64 and answers none unless it is valid and exactly size bytes.
std::optional<QByteArray> decodeBase64(const QString &text, qsizetype size);

// "^\d{6}$" (a PIN) or exactly twenty digits (a recovery code), ASCII only.
bool isDigits(const QString &text, qsizetype length);

} // namespace parental
} // namespace vexa
