/*
 * Checks the encrypted backup format from both sides: what encrypt and seal write, and what
 * decrypt refuses and with which message. Refused files pass through failure(), which turns a
 * thrown AppError into its text, so a data row only has to name the bytes and the expected
 * message. Known files come from the fixture folder, while malformed inner records are sealed by
 * sealRaw, which calls OpenSSL directly. One test times a key derivation to show that the
 * asynchronous calls keep it off the interface thread.
 */
#include "backup/portable_backup.h"

#include "support/async_test.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <openssl/evp.h>

using namespace Qt::StringLiterals;
using vexa::AppError;
using vexa::Json;
using vexa::PortableBackup;
using vexa::test::await;

namespace {

const QString kPassword = u"Şifre-ğüç-2024"_s;

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(VEXA_TEST_DATA_DIR "/backup/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// Values that a careless round trip would change: non-ASCII text, an empty array, a fraction, and
// 9007199254740993, which is 2^53 + 1 and would come back as 9007199254740992 if it passed through
// a double.
Json sampleData()
{
    return vexa::json::parse("{\"sources\":[{\"id\":\"s\",\"name\":\"Çocuk\",\"uri\":"
                             "\"http://h/p.m3u\"}],\"watchlist\":[\"a\",\"b\"],"
                             "\"homeShelfOrder\":[],\"autoNext\":true,\"ratio\":0.25,"
                             "\"big\":9007199254740993}");
}

// Gives the refusal's message, or the marker "(opened)" when decryption succeeds, so one
// comparison covers both outcomes. Only AppError is caught; another exception type fails the test.
QString failure(const QByteArray &file, const QString &password)
{
    try {
        await(PortableBackup::decrypt(file, password));
    } catch (const AppError &error) {
        return error.message();
    }
    return u"(opened)"_s;
}

QByteArray text(const Json &value)
{
    return vexa::json::dump(value);
}

Json envelopeOf(const QByteArray &file)
{
    return vexa::json::parse(file);
}

} // namespace

class PortableBackupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTripsAndDiffersEachTime()
    {
        const QByteArray first = await(PortableBackup::encrypt(sampleData(), kPassword));
        const QByteArray second = await(PortableBackup::encrypt(sampleData(), kPassword));
        // Data and password are the same both times, so the files can differ only through a fresh
        // salt or nonce.
        QVERIFY(first != second);
        QCOMPARE(text(await(PortableBackup::decrypt(first, kPassword))), text(sampleData()));
        QCOMPARE(text(await(PortableBackup::decrypt(second, kPassword))), text(sampleData()));

        const Json envelope = envelopeOf(first);
        std::vector<std::string> keys;
        for (auto it = envelope.begin(); it != envelope.end(); ++it)
            keys.push_back(it.key());
        // The order counts too: a Json type that sorted its keys would put "ciphertext" first and
        // fail here.
        QVERIFY((keys
            == std::vector<std::string>{
                "format", "version", "salt", "nonce", "ciphertext", "mac" }));
        QVERIFY(!first.contains(' '));
        // Twelve blanks are a valid password, taken as typed.
        const QString blanks(12, u' ');
        const QByteArray spaced = await(PortableBackup::encrypt(Json::object(), blanks));
        QCOMPARE(text(await(PortableBackup::decrypt(spaced, blanks))), QByteArray("{}"));
        // Thirteen blanks must not open what twelve sealed. If passwords were trimmed, both would
        // become the empty string and the file would open.
        QCOMPARE(failure(spaced, QString(13, u' ')), u"Parola yanlış veya yedek dosyası bozuk."_s);
    }

    void refusesShortPasswords()
    {
        QVERIFY_THROWS_EXCEPTION(
            AppError, await(PortableBackup::encrypt(Json::object(), u"12345678901"_s)));
        // Eleven of these letters take 22 bytes in UTF-8, so a minimum counted in bytes instead of
        // characters would accept them.
        try {
            await(PortableBackup::encrypt(Json::object(), u"ğğğğğğğğğğğ"_s));
            QFAIL("an 11-character password was accepted");
        } catch (const AppError &error) {
            QCOMPARE(error.message(), u"Yedek parolası en az 12 karakter olmalı."_s);
        }
    }

    // A file written by Python's PBKDF2 and AES-GCM (tests/data/backup/
    // make_known_backup.py): the reader opens it, and the writer, given the
    // same salt and nonce, produces it byte for byte.
    void matchesAnIndependentWriter()
    {
        const QByteArray known = fixture("known.vexabackup");
        const Json data = vexa::json::parse(fixture("known-data.json"));
        QCOMPARE(text(await(PortableBackup::decrypt(known, kPassword))), text(data));

        const Json envelope = envelopeOf(known);
        const auto bytes = [&](const char *key) {
            return QByteArray::fromBase64(QByteArray::fromStdString(envelope[key]));
        };
        // Works only because seal takes salt and nonce from the caller; encrypt gives a different
        // file on each call. It also pins the key order and the spacing of the envelope.
        QCOMPARE(PortableBackup::seal(data, kPassword, bytes("salt"), bytes("nonce")), known);
        // The same letters decomposed are other bytes, so another key.
        QCOMPARE(failure(known, kPassword.normalized(QString::NormalizationForm_D)),
            u"Parola yanlış veya yedek dosyası bozuk."_s);
    }

    void everyAlteredByteIsRefused()
    {
        const QByteArray known = fixture("known.vexabackup");
        // Flip one bit of every byte in turn; no change may open. Each flip
        // costs one key derivation, so only a sample of positions in the long
        // ciphertext is taken.
        QSet<QString> messages;
        // Positions 0 to 61 are visited one by one, then 74, 87 and so on, and single steps return
        // within the last 40 bytes. The dense ends cover the format and version fields at the head
        // and the tag at the tail.
        for (qsizetype i = 0; i < known.size(); i += (i > 60 && i < known.size() - 40) ? 13 : 1) {
            QByteArray altered = known;
            // Flipping the lowest bit turns the version digit 1 into 0, and an 'A' into '@', which
            // base64 does not have, so the sweep meets damaged values as well as damaged syntax.
            altered[i] = char(altered[i] ^ 0x01);
            const QString message = failure(altered, kPassword);
            QVERIFY2(message != u"(opened)"_s, qPrintable(u"byte %1"_s.arg(i)));
            messages.insert(message);
        }
        // The loop alone would also pass if each change gave the same message. These checks
        // require that the sweep reached the authentication, the format check and the parsing or
        // decoding of the record.
        QVERIFY(messages.contains(u"Parola yanlış veya yedek dosyası bozuk."_s));
        QVERIFY(messages.contains(u"Desteklenmeyen yedek biçimi."_s));
        QVERIFY(messages.contains(u"Bozuk yedek dosyası."_s)
            || messages.contains(u"Kayıt biçimi geçersiz."_s));
    }

    void refusesBrokenEnvelopes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        const QByteArray known = fixture("known.vexabackup");
        const Json envelope = envelopeOf(known);
        // Each row starts from a valid envelope and changes one field, so the expected message can
        // come only from that field.
        auto with = [&](const char *key, Json value) {
            Json copy = envelope;
            copy[key] = std::move(value);
            return vexa::json::dump(copy);
        };
        auto without = [&](const char *key) {
            Json copy = envelope;
            copy.erase(key);
            return vexa::json::dump(copy);
        };
        const QString wrongFormat = u"Desteklenmeyen yedek biçimi."_s;
        const QString broken = u"Bozuk yedek dosyası."_s;
        const QString record = u"Kayıt biçimi geçersiz."_s;
        QTest::newRow("truncated") << known.left(known.size() / 2) << record;
        QTest::newRow("empty") << QByteArray() << record;
        QTest::newRow("not an object") << QByteArray("[1]") << record;
        QTest::newRow("version 2") << with("version", 2) << wrongFormat;
        // The number 1 written as text is not accepted as version 1.
        QTest::newRow("version text") << with("version", "1") << wrongFormat;
        QTest::newRow("other format") << with("format", "vexa-backup2") << wrongFormat;
        QTest::newRow("no format") << without("format") << wrongFormat;
        // Well-formed base64 of the wrong length: 20 characters without padding give 15 bytes
        // where salt and tag need 16, and 16 characters with one padding sign give 11 where the
        // nonce needs 12. These count as broken, whereas a wrong type or bad base64 below counts
        // as an invalid record.
        QTest::newRow("15-byte salt") << with("salt", "AAECAwQFBgcICQoLDA0O") << broken;
        QTest::newRow("short nonce") << with("nonce", "ZGVmZ2hpamtsbW4=") << broken;
        QTest::newRow("short tag") << with("mac", "cNnNNRSawJrFakNSmlec") << broken;
        QTest::newRow("salt not text") << with("salt", 5) << record;
        QTest::newRow("salt not base64") << with("salt", "!!!!") << record;
        QTest::newRow("no ciphertext") << without("ciphertext") << record;
        // Three bytes are an acceptable ciphertext length, so this passes the envelope checks and
        // fails only at the tag, with the same message as a wrong password.
        QTest::newRow("ciphertext cut")
            << with("ciphertext", "AAAA") << u"Parola yanlış veya yedek dosyası bozuk."_s;
        QTest::newRow("nested 100,000 deep")
            << "{\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}" << record;
        // One byte over the limit. Blanks hold no record either, so getting the size message shows
        // that the size is checked before the parsing.
        QTest::newRow("too large")
            << QByteArray(16 * 1024 * 1024 + 1, ' ') << u"Yedek dosyası çok büyük."_s;
    }
    void refusesBrokenEnvelopes()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        QCOMPARE(failure(file, kPassword), message);
    }

    void checksTheInnerRecord_data()
    {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<QString>("message");
        // The message speaks of the version (sürümü), where the envelope's speaks of the format
        // (biçimi), so these rows cannot pass through a refusal by the outer check.
        QTest::newRow("version 2")
            << QByteArray("{\"version\":2,\"data\":{}}") << u"Desteklenmeyen yedek sürümü."_s;
        QTest::newRow("no version")
            << QByteArray("{\"data\":{}}") << u"Desteklenmeyen yedek sürümü."_s;
        QTest::newRow("data not an object")
            << QByteArray("{\"version\":1,\"data\":[]}") << u"Kayıt biçimi geçersiz."_s;
        // The byte 0xff occurs nowhere in valid UTF-8.
        QTest::newRow("bad utf-8") << QByteArray("{\"version\":1,\"data\":{\"a\":\"\xff\"}}")
                                   << u"Kayıt biçimi geçersiz."_s;
        // Deep nesting would exhaust the stack of the walks over the data.
        QTest::newRow("data nested 100,000 deep") << "{\"version\":1,\"data\":{\"a\":"
                + QByteArray(100000, '[') + QByteArray(100000, ']')
                + "}}" << u"Kayıt biçimi geçersiz."_s;
        // The explicit size keeps the tail: the record is 23 bytes, the NUL is the 24th and the
        // brace the 25th. Without it the array would end at the NUL and hold a valid record.
        QTest::newRow("bytes after a NUL")
            << QByteArray("{\"version\":1,\"data\":{}}\0{", 25) << u"Kayıt biçimi geçersiz."_s;
    }
    void checksTheInnerRecord()
    {
        QFETCH(QByteArray, inner);
        QFETCH(QString, message);
        // Sealed properly, so only the inner check can refuse it.
        QCOMPARE(failure(sealRaw(inner), kPassword), message);
    }

    void fileOfExactlyTheLimitIsParsed()
    {
        QByteArray file = fixture("known.vexabackup");
        // JSON allows blanks after the value, so the padding changes the size and nothing else.
        file.append(QByteArray(16 * 1024 * 1024 - file.size(), ' '));
        QCOMPARE(file.size(), 16 * 1024 * 1024);
        // Compares with the fixture's raw bytes, so known-data.json must stay in the compact form
        // that dump writes, without a final line break.
        QCOMPARE(text(await(PortableBackup::decrypt(file, kPassword))), fixture("known-data.json"));
    }

    void keepsTheInterfaceResponsive()
    {
        const QByteArray file = fixture("known.vexabackup");
        QElapsedTimer clock;
        clock.start();
        // The synchronous call sets the yardstick on this machine: one derivation on this thread.
        // If encrypt or decrypt derived its key here too, the event loop would stall about that
        // long and the gap would reach it.
        PortableBackup::open(file, kPassword);
        const qint64 oneDerivation = clock.elapsed();

        vexa::test::EventLoopProbe probe;
        const QByteArray sealed = await(PortableBackup::encrypt(sampleData(), kPassword));
        await(PortableBackup::decrypt(sealed, kPassword));
        QVERIFY2(probe.longestGapMs() < oneDerivation,
            qPrintable(
                u"gap %1 ms, derivation %2 ms"_s.arg(probe.longestGapMs()).arg(oneDerivation)));
    }

private:
    // Seals any bytes as the envelope's plaintext, with OpenSSL directly.
    static QByteArray sealRaw(const QByteArray &plaintext)
    {
        // Salt and nonce lengths, the 200000 rounds, SHA-256 and the 32-byte key must match what
        // the reader uses. Otherwise the tag check would refuse each record and
        // checksTheInnerRecord would never reach the inner check.
        const QByteArray salt(16, 's'), nonce(12, 'n');
        const QByteArray secret = kPassword.toUtf8();
        unsigned char key[32];
        PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
            reinterpret_cast<const unsigned char *>(salt.constData()), 16, 200000, EVP_sha256(), 32,
            key);
        EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
        // GCM adds no padding, so the ciphertext is exactly as long as the plaintext.
        QByteArray ciphertext(plaintext.size(), Qt::Uninitialized);
        QByteArray tag(16, Qt::Uninitialized);
        int written = 0, last = 0;
        EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key,
            reinterpret_cast<const unsigned char *>(nonce.constData()));
        EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(ciphertext.data()), &written,
            reinterpret_cast<const unsigned char *>(plaintext.constData()), int(plaintext.size()));
        // Writes no further bytes in GCM, hence the null output, but it completes the tag, which
        // can be read only afterwards.
        EVP_EncryptFinal_ex(context, nullptr, &last);
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
        EVP_CIPHER_CTX_free(context);
        return "{\"format\":\"vexa-backup\",\"version\":1,\"salt\":\"" + salt.toBase64()
            + "\",\"nonce\":\"" + nonce.toBase64() + "\",\"ciphertext\":\"" + ciphertext.toBase64()
            + "\",\"mac\":\"" + tag.toBase64() + "\"}";
    }
};

QTEST_GUILESS_MAIN(PortableBackupTest)
#include "portable_backup_test.moc"
