#pragma once

// The phone-side page's part of pairing, written independently in Python
// (python3-cryptography): AES-256-GCM under SHA-256(key prefix + code), the
// tag after the ciphertext. Answers the base64 ciphertext and IV.

#include <QByteArray>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vexa::test {

inline QPair<QString, QString> sealOnThePhone(
    const QByteArray &plain, const QString &code, const QByteArray &keyPrefix, int ivLength = 12)
{
    const QString program = QStringLiteral(
        "import sys, os, base64, hashlib\n"
        "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
        "key = hashlib.sha256(sys.argv[1].encode() + sys.argv[2].encode()).digest()\n"
        "iv = os.urandom(int(sys.argv[3]))\n"
        "sealed = AESGCM(key).encrypt(iv, sys.stdin.buffer.read(), None)\n"
        "print(base64.b64encode(sealed).decode())\n"
        "print(base64.b64encode(iv).decode())\n");
    QProcess python;
    python.start(QStringLiteral("python3"),
        { QStringLiteral("-c"), program, QString::fromLatin1(keyPrefix), code,
            QString::number(ivLength) });
    python.write(plain);
    python.closeWriteChannel();
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        qFatal(
            "python3 could not seal the transfer: %s", python.readAllStandardError().constData());
    const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
    return { QString::fromLatin1(lines.at(0)), QString::fromLatin1(lines.at(1)) };
}

} // namespace vexa::test
