#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace vexa {

// The encrypted backup file: a compact JSON envelope ("format", "version",
// "salt", "nonce", "ciphertext", "mac", in that order) around AES-256-GCM
// data sealed under a PBKDF2-HMAC-SHA256 key (200,000 iterations) derived
// from the viewer's password. The key derivation and the cipher run off the
// interface thread. Failures are AppErrors with the final Turkish message;
// an envelope that is not JSON or lacks a member is a RecordFormatError.
class PortableBackup
{
public:
    // Seals `data` (a JSON object) with a fresh salt and nonce.
    static QCoro::Task<QByteArray> encrypt(Json data, QString password);
    // Opens a file and answers its data object.
    static QCoro::Task<Json> decrypt(QByteArray file, QString password);

    // The synchronous halves, with the salt and nonce given, so that a file
    // can be checked byte for byte against one made elsewhere.
    static QByteArray seal(
        const Json &data, const QString &password, const QByteArray &salt, const QByteArray &nonce);
    static Json open(const QByteArray &file, const QString &password);

    static constexpr qsizetype kMinimumPasswordLength = 12;
    static constexpr qsizetype kMaximumFileSize = 16 * 1024 * 1024;
};

} // namespace vexa
