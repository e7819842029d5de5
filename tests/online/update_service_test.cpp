/*
 * Checks UpdateService from the signed manifest to the start of the Windows installer, along with
 * the free functions for versions, manifest bytes and the updater script. A Signer makes a fresh
 * key, the helpers build manifests and packages from it, and a Fixture supplies local servers, a
 * temporary folder and matching options. Most tests are tables in which an empty failure text
 * means the input must be accepted; otherwise the exact message is compared. Options are changed
 * before the service is constructed from them, and failed downloads must also leave the updates
 * folder empty.
 */
#include "online/update_service.h"

#include "core/json.h"

#include "support/async_test.h"
#include "support/http_test_server.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <openssl/evp.h>
#include <zlib.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::UpdateAsset;
using vexa::UpdateCancellation;
using vexa::UpdateCancelled;
using vexa::UpdateFailure;
using vexa::UpdateOptions;
using vexa::UpdateRelease;
using vexa::UpdateService;
using vexa::VerifiedPackage;
using vexa::test::await;
using vexa::test::failureOf;
using vexa::test::HttpTestServer;

namespace {

// URL-safe alphabet without trailing =, the form the manifest fields use. The padding and alphabet
// rows of refusesBrokenSignatures show that other forms are refused.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// An Ed25519 key pair made for the test run.
class Signer
{
public:
    // Each Signer generates its own key, so a second Signer is enough to get a public key that
    // does not match. The key is released by EVP_PKEY_free through the unique_ptr.
    Signer()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free)
    {
    }

    // An Ed25519 public key is 32 raw bytes, which become 43 characters here. The length argument
    // goes in as the buffer size and comes back as the number of bytes written.
    QString publicKey() const
    {
        QByteArray raw(32, Qt::Uninitialized);
        size_t length = size_t(raw.size());
        EVP_PKEY_get_raw_public_key(
            m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &length);
        return QString::fromLatin1(base64Url(raw));
    }

    // Ed25519 signs the whole message in one call and takes no separate digest, hence the null
    // digest argument and the absence of update steps. The result is 64 bytes.
    QByteArray sign(const QByteArray &message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(
            EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        QByteArray signature(64, Qt::Uninitialized);
        size_t length = 64;
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
            reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        return signature;
    }

    // The signature covers the raw payload bytes, not their Base64 text. A test that wants a
    // mismatch calls envelope() directly.
    QByteArray manifest(const QByteArray &payload) const
    {
        return envelope(payload, sign(payload));
    }

    // Static and unchecked: it joins whatever payload and signature it is given, so tests can pair
    // a signature with a different payload or with a shortened one.
    static QByteArray envelope(const QByteArray &payload, const QByteArray &signature)
    {
        return "{\"algorithm\":\"Ed25519\",\"payload\":\"" + base64Url(payload)
            + "\",\"signature\":\"" + base64Url(signature) + "\"}";
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

// Compresses in a single deflate call. That works because the output buffer is sized from
// deflateBound, which is asked after deflateInit2 so that it knows the chosen settings; Z_FINISH
// then has room to complete the stream.
QByteArray gzip(const QByteArray &data)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // wrapper.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    // next_in may be declared without const, hence the cast; deflate only reads the input.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer down to the bytes really written. This must happen before deflateEnd, while
    // the stream's counters are still in use.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

const QByteArray kDigest(64, 'a');

// The version is inserted as raw JSON, so callers supply the quotes. \"1.27.0\" in quotes gives a
// string, while a bare 2 gives a number, which one row needs to be refused.
QByteArray payloadFor(const QByteArray &version, const QByteArray &asset)
{
    return "{\"version\":" + version + ",\"assets\":{\"VexaPlayer-Windows.zip\":" + asset + "}}";
}

// The size is text so that rows can write values such as 5.5. The default digest of 64 letters a
// is the value verifiesManifests expects back. Nothing is escaped, so arguments must already fit
// inside JSON.
QByteArray assetFor(const QByteArray &url, const QByteArray &size = "10",
    const QByteArray &digest = QByteArray(64, 'a'))
{
    return "{\"url\":\"" + url + "\",\"size\":" + size + ",\"sha256\":\"" + digest + "\"}";
}

// Everything one test needs, built anew for each data row. The product and maker servers are
// entered in the options as the two permitted sites; the stranger server is not, so a request
// reaching it means an address check was passed by mistake.
struct Fixture
{
    Signer signer;
    QTemporaryDir folder;
    HttpTestServer product;
    HttpTestServer maker;
    HttpTestServer stranger;
    QStringList started;

    // Returns a copy that a test may change before it constructs the service. The fixed version
    // 1.26.91 and the fixed clock make the offers and file names predictable. The public key
    // belongs to this fixture's signer, so manifests from that signer verify.
    UpdateOptions options()
    {
        UpdateOptions options;
        options.productSite = product.url(QString());
        options.makerSite = maker.url(QString());
        options.publicKey = signer.publicKey();
        options.currentVersion = [] { return u"1.26.91"_s; };
        options.supportFolder = folder.path();
        // Short limits keep a hanging request from holding up the run. Tests about timeouts lower
        // just the one limit they are about to 200 ms.
        options.limits = vexa::HttpTimeLimits{ 2s, 2s, 2s, 2s };
        options.clock = [] { return QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC); };
        return options;
    }

    QByteArray productUrl(const QString &path) const { return product.url(path).toEncoded(); }

    // Describes the body as a signed manifest would, with its true size and digest, but without
    // going through a manifest. Serving other bytes than these must therefore make the download
    // fail.
    UpdateRelease release(const QByteArray &body, const QString &path = u"/downloads/p.zip"_s)
    {
        UpdateRelease release;
        release.version = u"1.27.0"_s;
        release.asset = UpdateAsset{ u"VexaPlayer-Windows.zip"_s, product.url(path),
            qint64(body.size()), QString::fromLatin1(sha256Hex(body)) };
        return release;
    }

    // Lists plain files only. A folder that was never created gives an empty list as well, so
    // tests can compare with an empty list in both cases.
    QStringList updateFiles() const
    {
        return QDir(folder.filePath(u"updates"_s)).entryList(QDir::Files);
    }
};

} // namespace

class UpdateServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void comparesVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("equal") << u"1.26.91"_s << u"1.26.91"_s << 0;
        // Four runs of digits count and missing ones are zero, so 1.26.91 equals 1.26.91.0.
        QTest::newRow("fourth run zero") << u"1.26.91"_s << u"1.26.91.0"_s << 0;
        // The build number after the plus sign is simply the fourth run: 4162 against an absent
        // run, which is 0, makes the left side newer.
        QTest::newRow("build number newer") << u"1.26.91+4162"_s << u"1.26.91"_s << 1;
        QTest::newRow("numeric not textual") << u"10.0.0"_s << u"9.9.9"_s << 1;
        QTest::newRow("older") << u"1.2.3"_s << u"1.10.0"_s << -1;
        QTest::newRow("missing runs") << u"2"_s << u"2.0.0.0"_s << 0;
        QTest::newRow("fifth run ignored") << u"1.0.0.0.9"_s << u"1.0.0.0"_s << 0;
        // These runs have 23 digits and differ only in the last one. A 64-bit integer cannot hold
        // them, and a double would round both to the same value, so the comparison must work on
        // the digits.
        QTest::newRow("beyond 64 bits")
            << u"1.99999999999999999999999"_s << u"1.99999999999999999999998"_s << 1;
        QTest::newRow("leading zeros") << u"1.007.0"_s << u"1.7.0"_s << 0;
    }
    void comparesVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const int result = vexa::compareVersions(a, b);
        // Only the sign of the result matters, so any positive or negative number is reduced to 1
        // or -1 before comparing.
        QCOMPARE(result > 0 ? 1 : result < 0 ? -1 : 0, order);
    }

    void verifiesManifests_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("failure"); // empty: accepted
        QTest::addColumn<bool>("offered");
        const QByteArray good = assetFor("https://vexaplayer.example/downloads/p.zip");
        QTest::newRow("newer") << payloadFor("\"1.27.0\"", good) << QString() << true;
        // The version is compared before the asset is examined: a release that is not newer yields
        // no offer, even when its asset could not be used. Checking in the other order would turn
        // this row into a failure.
        QTest::newRow("same version, broken asset")
            << payloadFor("\"1.26.91\"", "{\"url\":7}") << QString() << false;
        QTest::newRow("older") << payloadFor("\"1.2.0\"", good) << QString() << false;
        // An assets object without the Windows package means there is nothing to offer. A missing
        // assets field, as in a later row, is a failure.
        QTest::newRow("no windows asset")
            << QByteArray("{\"version\":\"2.0.0\",\"assets\":{}}") << QString() << false;
        // The digest is accepted in upper case and must come back in lower case, since the test
        // compares it with 64 small letters. This row also uses the maker's host.
        QTest::newRow("upper-case digest") << payloadFor("\"2.0.0\"",
            assetFor("https://vexa-labs.example/downloads/p.zip", "5", QByteArray(64, 'A')))
                                           << QString() << true;
        // Explicit nulls count as absent: the title falls back to the player name plus the
        // version, and the notes become empty.
        QTest::newRow("null title and notes") << QByteArray(
            "{\"version\":\"1.27.0\",\"title\":null,\"notes\":null,\"assets\":"
            "{\"VexaPlayer-Windows.zip\":"
            + good + "}}") << QString() << true;
        QTest::newRow("number version")
            << payloadFor("2", good) << u"Güncelleme sürüm numarası geçersiz."_s << false;
        QTest::newRow("two runs") << payloadFor("\"1.2\"", good)
                                  << u"Güncelleme sürüm numarası geçersiz."_s << false;
        // The payload holds a JSON escape, so the decoded version ends in a real line break. A
        // pattern ending in $ could match just before it, so the check has to cover the whole
        // string.
        QTest::newRow("trailing newline") << payloadFor("\"2.0.0\\n\"", good)
                                          << u"Güncelleme sürüm numarası geçersiz."_s << false;
        QTest::newRow("no assets") << QByteArray("{\"version\":\"2.0.0\"}")
                                   << u"İmzalı güncelleme alanları eksik."_s << false;
        QTest::newRow("payload not json")
            << QByteArray("{\"version\"") << u"İmzalı güncelleme içeriği geçersiz."_s << false;
        // The byte C3 opens a two-byte sequence, but the bracket after it is no continuation byte.
        // The signature over these bytes is good, so only the decoding can refuse them.
        QTest::newRow("payload not utf-8") << QByteArray("{\"version\":\"\xC3(\"}")
                                           << u"İmzalı güncelleme içeriği geçersiz."_s << false;
        const QString invalidAsset = u"İmzalı paket bilgileri geçersiz."_s;
        const QByteArray https = "https://vexaplayer.example/downloads/p.zip";
        QTest::newRow("size 0") << payloadFor("\"2.0.0\"", assetFor(https, "0")) << invalidAsset
                                << false;
        QTest::newRow("size real")
            << payloadFor("\"2.0.0\"", assetFor(https, "5.5")) << invalidAsset << false;
        QTest::newRow("http") << payloadFor(
            "\"2.0.0\"", assetFor("http://vexaplayer.example/downloads/p.zip"))
                              << invalidAsset << false;
        QTest::newRow("port 8443")
            << payloadFor("\"2.0.0\"", assetFor("https://vexaplayer.example:8443/downloads/p.zip"))
            << invalidAsset << false;
        QTest::newRow("query") << payloadFor(
            "\"2.0.0\"", assetFor("https://vexaplayer.example/downloads/p.zip?a=1"))
                               << invalidAsset << false;
        QTest::newRow("third party")
            << payloadFor("\"2.0.0\"", assetFor("https://files.example/downloads/p.zip"))
            << invalidAsset << false;
        QTest::newRow("outside downloads")
            << payloadFor("\"2.0.0\"", assetFor("https://vexaplayer.example/p.zip")) << invalidAsset
            << false;
        QTest::newRow("63-digit digest")
            << payloadFor("\"2.0.0\"", assetFor(https, "5", QByteArray(63, 'a'))) << invalidAsset
            << false;
    }
    // Replaces the fixture's local sites with the https hosts named in the rows. No server is
    // contacted, because the manifest text is passed straight to the service.
    void verifiesManifests()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, failure);
        QFETCH(bool, offered);
        Fixture fixture;
        UpdateOptions options = fixture.options();
        options.productSite = QUrl(u"https://vexaplayer.example"_s);
        options.makerSite = QUrl(u"https://vexa-labs.example"_s);
        const UpdateService service(options);
        const QString manifest = QString::fromUtf8(fixture.signer.manifest(payload));
        // One body serves both kinds of row. If an accepted row throws, the comparison with its
        // empty failure text fails and prints the message received.
        try {
            const auto release = service.verifySignedManifest(manifest, u"1.26.91"_s);
            QVERIFY2(failure.isEmpty(), "the manifest should have been refused");
            QCOMPARE(release.has_value(), offered);
            if (release) {
                QCOMPARE(release->asset.sha256, QString(64, u'a'));
                QCOMPARE(release->asset.name, u"VexaPlayer-Windows.zip"_s);
                QCOMPARE(release->title, u"Vexa Player "_s + release->version);
                QCOMPARE(release->notes, QString());
            }
        } catch (const UpdateFailure &error) {
            QCOMPARE(error.message(), failure);
        }
    }

    void refusesBrokenSignatures_data()
    {
        QTest::addColumn<int>("mutation");
        QTest::addColumn<QString>("failure");
        QTest::newRow("flipped payload byte") << 0 << u"Güncelleme dijital imzası doğrulanamadı."_s;
        QTest::newRow("other key") << 1 << u"Güncelleme dijital imzası doğrulanamadı."_s;
        QTest::newRow("padding") << 2 << u"Güncelleme imzası biçimi geçersiz."_s;
        QTest::newRow("standard alphabet") << 3 << u"Güncelleme imzası biçimi geçersiz."_s;
        QTest::newRow("short signature") << 4 << u"Güncelleme imzası geçersiz."_s;
        QTest::newRow("algorithm") << 5 << u"Güncelleme bildirimi biçimi geçersiz."_s;
        QTest::newRow("not json") << 6 << u"Güncelleme bildirimi geçersiz JSON içeriyor."_s;
        QTest::newRow("undecodable length") << 7 << u"Güncelleme imzası çözülemedi."_s;
    }
    // Starts from a correct manifest for 9.0.0 and applies one change. The installed version is
    // given as 1.0.0, so the release counts as newer and cannot be turned down quietly for its
    // version.
    void refusesBrokenSignatures()
    {
        QFETCH(int, mutation);
        QFETCH(QString, failure);
        Fixture fixture;
        UpdateOptions options = fixture.options();
        const QByteArray payload
            = payloadFor("\"9.0.0\"", assetFor(fixture.productUrl(u"/downloads/p.zip"_s)));
        const QByteArray signature = fixture.signer.sign(payload);
        QByteArray manifest = Signer::envelope(payload, signature);
        switch (mutation) {
        case 0: {
            QByteArray changed = payload;
            // Makes the version 8.0.0 but keeps the signature of the original payload. The JSON
            // stays well formed, so only the signature check can notice.
            changed[changed.indexOf("9.0.0")] = '8';
            manifest = Signer::envelope(changed, signature);
            break;
        }
        case 1:
            options.publicKey = Signer().publicKey();
            break;
        case 2:
            // A 64-byte signature leaves one byte over after groups of three, so ordinary Base64
            // writes 86 characters and two = signs. The padding alone must be refused as a format
            // error.
            manifest = "{\"algorithm\":\"Ed25519\",\"payload\":\"" + base64Url(payload)
                + "\",\"signature\":\"" + signature.toBase64() + "\"}";
            if (!manifest.contains('='))
                manifest.replace("\"}", "==\"}");
            break;
        case 3:
            // Both + and / belong to the standard Base64 alphabet and not to the URL-safe one. The
            // format is expected to fail before the signature is verified.
            manifest = "{\"algorithm\":\"Ed25519\",\"payload\":\"" + base64Url(payload)
                + "+/\",\"signature\":\"" + base64Url(signature) + "\"}";
            break;
        case 4:
            // 63 bytes still decode cleanly, so this reaches the length check, which has its own
            // message.
            manifest = Signer::envelope(payload, signature.left(63));
            break;
        case 5:
            // The algorithm name is compared with regard to case.
            manifest.replace("Ed25519", "ed25519");
            break;
        case 6:
            manifest.chop(1);
            break;
        case 7:
            // One Base64 character carries six bits, less than a byte. The alphabet is right, so
            // this gets past the format check and fails in decoding.
            manifest = "{\"algorithm\":\"Ed25519\",\"payload\":\"A\",\"signature\":\""
                + base64Url(signature) + "\"}";
            break;
        }
        const UpdateService service(options);
        try {
            service.verifySignedManifest(QString::fromUtf8(manifest), u"1.0.0"_s);
            QFAIL("the manifest should have been refused");
        } catch (const UpdateFailure &error) {
            QCOMPARE(error.message(), failure);
        }
    }

    void decodesManifestBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        const QByteArray text = "{\"a\":\"ğ\"}";
        QTest::newRow("plain") << text << QString();
        QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + text << QString();
        QTest::newRow("gzip") << gzip(text) << QString();
        // The smallest frame is a 10-byte header and an 8-byte trailer, 18 bytes together. With 17
        // there is no room for any content.
        QTest::newRow("17-byte gzip")
            << gzip(text).left(17) << u"Güncelleme bildirimi sıkıştırması geçersiz."_s;
        // Removes the 8-byte trailer and one byte of the compressed data, so the stream never
        // reaches its end.
        QTest::newRow("truncated gzip") << gzip(QByteArray(5000, 'x')).chopped(9)
                                        << u"Güncelleme bildirimi sıkıştırması geçersiz."_s;
        // 262145 spaces shrink to a small body, so the limit must apply to the unpacked size. The
        // next row, one byte smaller at 262144, has to pass.
        QTest::newRow("gzip bomb")
            << gzip(QByteArray(262145, ' ')) << u"Güncelleme bildirimi beklenenden büyük."_s;
        QTest::newRow("gzip at the limit") << gzip(QByteArray(262144, ' ')) << QString();
        QTest::newRow("bad utf-8")
            << QByteArray("{\"a\":\"\xFF\"}") << u"Güncelleme bildirimi UTF-8 değil."_s;
        // These three bytes would encode U+D800, half of a surrogate pair, which UTF-8 does not
        // allow even though the bit pattern looks regular.
        QTest::newRow("encoded surrogate")
            << QByteArray("\"\xED\xA0\x80\"") << u"Güncelleme bildirimi UTF-8 değil."_s;
    }
    // Calls the decoder directly, without server or signature. Accepted text must not begin with a
    // byte-order mark, as the JSON parsing that follows should not have to deal with one.
    void decodesManifestBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        try {
            const QString text = vexa::decodeUpdateManifestBytes(body, vexa::kUpdateManifestLimit);
            QVERIFY(failure.isEmpty());
            QVERIFY(!text.startsWith(QChar(0xFEFF)));
        } catch (const UpdateFailure &error) {
            QCOMPARE(error.message(), failure);
        }
    }

    void checksTheChannel_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("failure");
        QTest::newRow("offered") << 0 << QString();
        QTest::newRow("gzip transfer encoding") << 1 << QString();
        QTest::newRow("status 503") << 2 << u"Güncelleme kanalı okunamadı (HTTP 503)."_s;
        QTest::newRow("one byte over the cap") << 3 << u"Güncelleme bildirimi beklenenden büyük."_s;
        QTest::newRow("redirect not followed") << 4 << u"Güncelleme kanalı okunamadı (HTTP 302)."_s;
        QTest::newRow("no answer") << 5 << u"Güncelleme bağlantısı zaman aşımına uğradı."_s;
        QTest::newRow("refused") << 6 << u"Güncelleme sunucusuna ulaşılamadı."_s;
    }
    // The mode selects how the manifest address behaves. The manifest itself is signed and newer
    // in all modes, so a refusal can only come from the transfer.
    void checksTheChannel()
    {
        QFETCH(int, mode);
        QFETCH(QString, failure);
        Fixture fixture;
        UpdateOptions options = fixture.options();
        const QByteArray manifest = fixture.signer.manifest(
            payloadFor("\"1.27.0\"", assetFor(fixture.productUrl(u"/downloads/p.zip"_s))));
        const QString path = u"/update-windows.json"_s;
        switch (mode) {
        case 0:
            fixture.product.reply(path, manifest);
            break;
        case 1:
            // The body is compressed and labelled as such. Whichever layer unpacks it, the service
            // must end up with the plain manifest.
            fixture.product.reply(path, gzip(manifest), 200, { { "Content-Encoding", "gzip" } });
            break;
        case 2:
            fixture.product.reply(path, "busy", 503);
            break;
        case 3:
            // Trailing spaces leave the JSON valid, so a body of 262145 bytes can be refused for
            // its size only.
            fixture.product.reply(path, manifest + QByteArray(262145 - manifest.size(), ' '));
            break;
        case 4:
            // The target holds a perfectly good manifest. The check must still report the 302
            // itself, and the request count below proves that the target was not asked.
            fixture.product.redirect(path, fixture.product.url(u"/other.json"_s));
            fixture.product.reply(u"/other.json"_s, manifest);
            break;
        case 5:
            fixture.product.silent(path);
            options.limits.head = 200ms;
            break;
        case 6: {
            HttpTestServer closed;
            options.productSite = closed.url(QString());
            break; // the server is gone when the check runs
        }
        }
        const UpdateService service(options);
        if (failure.isEmpty()) {
            const auto release = await(service.check());
            QVERIFY(release.has_value());
            QCOMPARE(release->version, u"1.27.0"_s);
            QByteArray agent;
            // Header names are compared without regard to case, as HTTP defines them. If the
            // header is missing, agent stays empty and the comparison fails.
            for (const auto &[name, value] : fixture.product.lastRequestHeaders(path)) {
                if (name.compare("user-agent", Qt::CaseInsensitive) == 0)
                    agent = value;
            }
            QCOMPARE(agent, QByteArray("Vexa-Player-Updater"));
        } else {
            QCOMPARE(failureOf(service.check()), failure);
            if (mode == 4)
                QCOMPARE(fixture.product.requestCount(u"/other.json"_s), 0);
        }
    }

    void downloadsVerifiedPackages_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("failure");
        QTest::newRow("direct") << 0 << QString();
        QTest::newRow("nine redirects within the channel") << 1 << QString();
        QTest::newRow("ten redirects") << 2 << u"İndirme yönlendirmesi tamamlanamadı."_s;
        QTest::newRow("redirect to another host")
            << 3 << u"Güvenli indirme yönlendirmesi geçersiz."_s;
        QTest::newRow("redirect outside downloads")
            << 4 << u"Güvenli indirme yönlendirmesi geçersiz."_s;
        QTest::newRow("one byte over the signed size")
            << 5 << u"İndirilen paket boyutu geçersiz."_s;
        QTest::newRow("short") << 6 << u"İndirilen paket eksik kaldı."_s;
        QTest::newRow("wrong digest") << 7 << u"Paket SHA-256 doğrulaması başarısız."_s;
        QTest::newRow("status 404") << 8 << u"Paket indirilemedi (HTTP 404)."_s;
        QTest::newRow("address off the list")
            << 9 << u"Paket adresi güvenilir güncelleme kanalına ait değil."_s;
        QTest::newRow("stalled body") << 10 << u"Paket indirme işlemi zaman aşımına uğradı."_s;
        QTest::newRow("maker site") << 11 << QString();
    }
    // The package is 300003 bytes and the release describes exactly that body, starting at r0.zip.
    // Each mode then changes one thing about the server, the address or the limits.
    void downloadsVerifiedPackages()
    {
        QFETCH(int, mode);
        QFETCH(QString, failure);
        Fixture fixture;
        UpdateOptions options = fixture.options();
        const QByteArray body = QByteArray(300000, 'p') + "end";
        UpdateRelease release = fixture.release(body, u"/downloads/r0.zip"_s);
        const QString file = u"/downloads/p.zip"_s;
        // Builds r0 to r(n), where each address redirects to the next and the last one serves the
        // package in two pieces. Odd steps answer 307 and even ones 302. With 9 redirects the body
        // is at r9; with 10 it is at r10, one step too far.
        auto chain = [&](int redirects) {
            for (int i = 0; i < redirects; ++i)
                fixture.product.redirect(u"/downloads/r"_s + QString::number(i) + u".zip"_s,
                    fixture.product.url(u"/downloads/r"_s + QString::number(i + 1) + u".zip"_s),
                    i % 2 ? 307 : 302);
            fixture.product.chunked(u"/downloads/r"_s + QString::number(redirects) + u".zip"_s,
                { body.left(100000), body.mid(100000) });
        };
        switch (mode) {
        case 0:
            chain(0);
            break;
        case 1:
            chain(9);
            break;
        case 2:
            chain(10);
            break;
        case 3:
            // The other host offers the correct bytes, so size and digest would both match. Only
            // the check of the redirect target can stop this download, and it must do so before a
            // request is sent.
            fixture.stranger.chunked(file, { body });
            fixture.product.redirect(u"/downloads/r0.zip"_s, fixture.stranger.url(file));
            break;
        case 4:
            // Same host and correct bytes, but the path lies outside /downloads/, so a matching
            // host is not enough.
            fixture.product.chunked(u"/p.zip"_s, { body });
            fixture.product.redirect(u"/downloads/r0.zip"_s, fixture.product.url(u"/p.zip"_s));
            break;
        case 5:
            // 300004 bytes arrive where 300003 were signed. The excess must be caught by size,
            // which has a different message from a digest mismatch.
            fixture.product.chunked(u"/downloads/r0.zip"_s, { body, "x" });
            break;
        case 6:
            fixture.product.chunked(u"/downloads/r0.zip"_s, { body.chopped(1) });
            break;
        case 7: {
            QByteArray other = body;
            // One changed byte at the same length passes the size check and leaves the digest as
            // the only thing that can tell.
            other[10] = 'q';
            fixture.product.chunked(u"/downloads/r0.zip"_s, { other });
            break;
        }
        // No reply is registered for the address, and the row expects the resulting 404 to be
        // reported.
        case 8:
            break;
        case 9:
            release.asset.url = fixture.stranger.url(file);
            break;
        case 10:
            // Ten bytes arrive and then nothing, so the headers are fine and the idle limit for
            // the body has to end the wait.
            fixture.product.stall(u"/downloads/r0.zip"_s, body.left(10));
            options.limits.bodyIdle = 200ms;
            break;
        case 11:
            fixture.maker.chunked(file, { body });
            release.asset.url = fixture.maker.url(file);
            break;
        }
        const UpdateService service(options);
        QList<QPair<qint64, qint64>> progress;
        // The callback holds a reference to the local progress list. The task is awaited in both
        // branches below, before the list goes out of scope.
        auto task = service.download(release, std::make_shared<UpdateCancellation>(),
            [&progress](qint64 received, qint64 expected) {
                progress.append({ received, expected });
            });
        if (failure.isEmpty()) {
            const VerifiedPackage package = await(std::move(task));
            QFile stored(package.path);
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QCOMPARE(stored.readAll(), body);
            // The fixed clock gives 1700000000000 milliseconds, and the name carries it in
            // microseconds, hence three more zeros. The part between this prefix and the asset
            // name is left open.
            QVERIFY(QFileInfo(package.path)
                        .fileName()
                        .startsWith(u"vexa-update-1.27.0-1700000000000000-"_s));
            QVERIFY(package.path.endsWith(u"-VexaPlayer-Windows.zip"_s));
            QVERIFY(!progress.isEmpty());
            // The last report must be complete, here 300003 of 300003.
            QCOMPARE(progress.last(), qMakePair(qint64(body.size()), qint64(body.size())));
        } else {
            QCOMPARE(failureOf(std::move(task)), failure);
            // Partial files have to be removed on each kind of failure, because anything left in
            // the folder could be taken for a package.
            QCOMPARE(fixture.updateFiles(), QStringList());
            QCOMPARE(fixture.stranger.requestCount(file), 0);
            // Ten requests, r0 to r9, are the most a download may make. The address named by the
            // tenth redirect must not be requested.
            if (mode == 2)
                QCOMPARE(fixture.product.requestCount(u"/downloads/r10.zip"_s), 0);
        }
    }

    void cancelsBetweenPieces()
    {
        Fixture fixture;
        const QByteArray body(200000, 'c');
        // Three pieces of 50000, 50000 and 100000 bytes with a 50 ms pause between them, so that
        // data is still outstanding when the first progress report cancels.
        fixture.product.chunked(u"/downloads/p.zip"_s,
            { body.left(50000), body.mid(50000, 50000), body.mid(100000) }, 50ms);
        const UpdateService service(fixture.options());
        auto cancellation = std::make_shared<UpdateCancellation>();
        bool cancelledOnce = false;
        try {
            // Cancelling from inside the progress callback is allowed. The service must notice it
            // and throw UpdateCancelled; any unrelated exception type would escape this test and
            // fail it.
            await(service.download(fixture.release(body), cancellation, [&](qint64, qint64) {
                cancellation->cancel();
                cancelledOnce = true;
            }));
            QFAIL("the download should have been cancelled");
        } catch (const UpdateCancelled &) {
        }
        // Shows that the cancellation came from the callback, after data had arrived, and not from
        // somewhere earlier.
        QVERIFY(cancelledOnce);
        QCOMPARE(fixture.updateFiles(), QStringList());
    }

    void allowsOnlyPackageAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("product") << u"https://vexaplayer.example/downloads/a.zip"_s << true;
        // 443 is the default port for https, so writing it out names the same site. Port 8443
        // below is a different one.
        QTest::newRow("maker, port given")
            << u"https://vexa-labs.example:443/downloads/a.zip"_s << true;
        QTest::newRow("upper-case host") << u"https://VEXAPLAYER.example/downloads/a.zip"_s << true;
        QTest::newRow("http") << u"http://vexaplayer.example/downloads/a.zip"_s << false;
        QTest::newRow("port") << u"https://vexaplayer.example:8443/downloads/a.zip"_s << false;
        QTest::newRow("user") << u"https://u:p@vexaplayer.example/downloads/a.zip"_s << false;
        QTest::newRow("sub-domain") << u"https://x.vexaplayer.example/downloads/a.zip"_s << false;
        QTest::newRow("dot dot") << u"https://vexaplayer.example/downloads/../a.zip"_s << false;
        // The dots are percent-encoded. A check that looked only for literal dots would let this
        // leave the downloads folder once the address is decoded.
        QTest::newRow("encoded dot dot")
            << u"https://vexaplayer.example/downloads/%2e%2e/a.zip"_s << false;
        QTest::newRow("dot") << u"https://vexaplayer.example/downloads/./a.zip"_s << false;
        QTest::newRow("fragment") << u"https://vexaplayer.example/downloads/a.zip#x"_s << false;
        // A question mark with nothing after it still counts as a query, so testing for an empty
        // query text would not be enough.
        QTest::newRow("empty query") << u"https://vexaplayer.example/downloads/a.zip?"_s << false;
        QTest::newRow("downloads alone") << u"https://vexaplayer.example/downloads"_s << false;
    }
    // The options hold just the two sites; this decision needs neither a key nor a folder, and no
    // request is made.
    void allowsOnlyPackageAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        UpdateOptions options;
        options.productSite = QUrl(u"https://vexaplayer.example"_s);
        options.makerSite = QUrl(u"https://vexa-labs.example"_s);
        QCOMPARE(UpdateService(options).allowedAssetUri(QUrl(address)), allowed);
    }

    // The package is genuine, with the right size and digest, so the platform is the only reason
    // left to refuse. The refusal must come before anything is started or written: p.zip stays the
    // only file in the folder.
    void installsOnlyOnWindows()
    {
        Fixture fixture;
        UpdateOptions options = fixture.options();
        options.windowsInstaller = false;
        bool launched = false;
        options.startDetached
            = [&](const QString &, const QStringList &) { return launched = true; };
        const QString package = fixture.folder.filePath(u"p.zip"_s);
        QFile file(package);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("zip");
        file.close();
        const QString message = failureOf(UpdateService(options).install(
            VerifiedPackage{ package, 3, QString::fromLatin1(sha256Hex("zip")) }));
        QCOMPARE(message, u"Bu platformda güncelleme desteklenmiyor."_s);
        QVERIFY(!launched);
        QCOMPARE(QDir(fixture.folder.path()).entryList(QDir::Files), QStringList{ u"p.zip"_s });
    }

    void handsOverToTheInstaller_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("behaviour"); // 0 ready, 1 no start, 2 silent, 3 tampered
        QTest::addColumn<QString>("failure");
        // PowerShell treats these curly quotation marks like the plain apostrophe. A path pasted
        // into script text would end its string early, so the folder name shows that paths travel
        // as data.
        const QString apostrophes = u"Ali's ‘x’ ‛y‚ ‚"_s;
        QTest::newRow("ready") << apostrophes << u"vexa_player.exe"_s << 0 << QString();
        // Windows file names ignore case, so the program name has to be recognised in capitals
        // too.
        QTest::newRow("plain path") << u"updates"_s << u"VEXA_PLAYER.EXE"_s << 0 << QString();
        QTest::newRow("start refused") << apostrophes << u"vexa_player.exe"_s << 1
                                       << u"Windows güncelleme yardımcısı başlatılamadı."_s;
        QTest::newRow("no ready flag")
            << apostrophes << u"vexa_player.exe"_s << 2
            << u"Windows güncelleme yardımcısı yanıt vermedi. Uygulama açık bırakıldı."_s;
        QTest::newRow("package changed after the check")
            << apostrophes << u"vexa_player.exe"_s << 3
            << u"Paket SHA-256 doğrulaması başarısız."_s;
        QTest::newRow("other program")
            << apostrophes << u"player.exe"_s << 0 << u"Windows kurulum klasörü doğrulanamadı."_s;
    }
    // Runs the Windows hand-over on any platform, since the installer flag is set and the process
    // start is replaced by a function. Rows that expect a failure return early; the others go on
    // to examine the command line, the settings and the script.
    void handsOverToTheInstaller()
    {
        QFETCH(QString, folderName);
        QFETCH(QString, program);
        QFETCH(int, behaviour);
        QFETCH(QString, failure);
        Fixture fixture;
        const QString updates = fixture.folder.filePath(u"Vexa Data/"_s + folderName);
        QVERIFY(QDir().mkpath(updates));
        const QString package = updates + u"/vexa-update-1.27.0-1-VexaPlayer-Windows.zip"_s;
        QFile file(package);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("zip bytes");
        file.close();
        const QString digest = QString::fromLatin1(sha256Hex("zip bytes"));
        // The digest was taken before this extra byte is added. The file now has 10 bytes while
        // the package record still says 9, so install() must check the file again and not rely on
        // the earlier verification.
        if (behaviour == 3) {
            QVERIFY(file.open(QIODevice::Append));
            file.write("!");
            file.close();
        }

        UpdateOptions options = fixture.options();
        options.windowsInstaller = true;
        // The target folder comes from this path, which contains a space and a curly apostrophe.
        // The test does not create the folder.
        options.programPath = fixture.folder.filePath(u"Program Files/Vexa’s Player/"_s + program);
        options.processId = 4242;
        options.readyPollInterval = 5ms;
        // Ten polls of 5 ms make about 50 ms, which is how long the silent row waits before it
        // gives up.
        options.readyPollCount = 10;
        QString startedProgram;
        QStringList startedArguments;
        // Stands where the real process start would be and runs while install() is in progress. It
        // records the command, then refuses, stays silent or answers like the script, depending on
        // the row. The captured locals stay alive because the task is awaited below.
        options.startDetached = [&](const QString &name, const QStringList &arguments) {
            startedProgram = name;
            startedArguments = arguments;
            if (behaviour == 1)
                return false;
            if (behaviour == 0) {
                // The script's first act: the ready flag named in its settings.
                QFile settings(
                    QFileInfo(arguments.last()).dir().filePath(u"install-vexa-update.json"_s));
                settings.open(QIODevice::ReadOnly);
                const auto json = vexa::json::parse(settings.readAll());
                QFile ready(
                    QDir::fromNativeSeparators(vexa::fromStd(json["ready"].get<std::string>())));
                ready.open(QIODevice::WriteOnly);
                ready.write("ready");
            }
            return true;
        };
        const UpdateService service(options);
        auto task = service.install(VerifiedPackage{ package, 9, digest });
        if (!failure.isEmpty()) {
            QCOMPARE(failureOf(std::move(task)), failure);
            return;
        }
        QCOMPARE(await(std::move(task)), u"restarting"_s);
        QCOMPARE(startedProgram, u"powershell.exe"_s);
        const QString script = updates + u"/install-vexa-update.ps1"_s;
        // The script path is exactly one argument, given after -File.
        QCOMPARE(startedArguments.last(), QDir::toNativeSeparators(script));
        QCOMPARE(startedArguments.at(startedArguments.size() - 2), u"-File"_s);
        QVERIFY(!startedArguments.contains(u"-Command"_s));
        // The flag was seen and deleted.
        QCOMPARE(QDir(updates).entryList({ u"installer-ready-*"_s }, QDir::Files), QStringList());

        QFile settingsFile(updates + u"/install-vexa-update.json"_s);
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        const auto settings = vexa::json::parse(settingsFile.readAll());
        // The settings store paths with the platform's own separators, so they are turned back to
        // forward slashes before comparing.
        auto pathOf = [&](const char *key) {
            return QDir::fromNativeSeparators(vexa::fromStd(settings[key].get<std::string>()));
        };
        QCOMPARE(pathOf("archive"), package);
        // The script gets the folder that holds the program, not the program file itself.
        QCOMPARE(pathOf("target"), QFileInfo(options.programPath).absolutePath());
        QCOMPARE(pathOf("staging"), updates + u"/unpacked-update"_s);
        QCOMPARE(pathOf("log"), updates + u"/install-error.log"_s);
        // Only the beginning is fixed; the rest of the flag's name is left to the service.
        QVERIFY(pathOf("ready").startsWith(updates + u"/installer-ready-"_s));
        QCOMPARE(settings["processId"].get<qint64>(), 4242);

        QFile scriptFile(script);
        QVERIFY(scriptFile.open(QIODevice::ReadOnly));
        const QByteArray text = scriptFile.readAll();
        QVERIFY(!text.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QString::fromUtf8(text), vexa::windowsUpdaterScript());
    }

    // Tests the script text and the settings separately, without starting anything. The script is
    // constant code, and whatever varies between machines has to reach it through the settings
    // file.
    void updaterScriptCarriesNoOutsideText()
    {
        const QString script = vexa::windowsUpdaterScript();
        // Plain ASCII reads the same under every Windows code page, and no
        // path or process id is part of the code.
        for (const QChar c : script)
            QVERIFY2(c.unicode() < 0x80, "the script must stay ASCII");
        // With this preference a failing cmdlet stops the script, where PowerShell would otherwise
        // report the error and carry on with the next step.
        QVERIFY(script.startsWith(u"$ErrorActionPreference = 'Stop'\n"_s));
        for (const QString &name :
            { u"archive"_s, u"target"_s, u"staging"_s, u"log"_s, u"ready"_s, u"processId"_s })
            QVERIFY2(script.contains(u"$settings."_s + name), qPrintable(name));
        // Every path reaches the file system through .NET calls, which read
        // it literally; none goes through -Path, which expands wildcards.
        QVERIFY(!script.contains(u"-Path "_s));
        // Invoke-Expression runs text as code, which would undo the separation between script and
        // settings.
        QVERIFY(!script.contains(u"Invoke-Expression"_s));

        // Backslashes, spaces and several kinds of quotation mark must survive the trip through
        // JSON unchanged. The five paths get different endings, so a mix-up of archive or target
        // with another argument would be noticed.
        const QString odd = u"C:\\Users\\Ali's ‘Vexa’ ‛x‚\\a b\\p.zip"_s;
        const auto settings = vexa::json::parse(vexa::windowsUpdaterSettings(
            7, odd, odd + u".log"_s, odd + u".flag"_s, odd + u"-staging"_s, odd + u"-target"_s));
        QCOMPARE(vexa::fromStd(settings["archive"].get<std::string>()), odd);
        QCOMPARE(vexa::fromStd(settings["target"].get<std::string>()), odd + u"-target"_s);
        // Turkish messages contain letters outside ASCII, which the script may not hold, so they
        // are delivered in the settings as well.
        QCOMPARE(vexa::fromStd(settings["texts"]["restored"].get<std::string>()),
            u"Önceki kurulum dosyaları geri yüklendi."_s);
    }

    void reportsThePreviousInstallFailure_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("expected"); // "-": none
        QTest::newRow("none") << QByteArray() << u"-"_s;
        // Lines of spaces are skipped, the chosen line is trimmed at both ends, and the lines
        // after it are ignored.
        QTest::newRow("first non-empty line")
            << QByteArray("\r\n  \r\n  Kopyalanamadı: erişim engellendi \r\nÖnceki\r\n")
            << u"Kopyalanamadı: erişim engellendi"_s;
        // 300 characters are cut to 240 and an ellipsis is added, giving 241 in all.
        QTest::newRow("long line") << QByteArray(300, 'x') << QString(240, u'x') + u"…"_s;
        QTest::newRow("blank") << QByteArray(" \n\n") << u"-"_s;
        // One byte above 16384. A log of this size is not reported at all, not even its first
        // line.
        QTest::newRow("too large") << QByteArray(16385, 'x') << u"-"_s;
        // 5 bytes for the word and its line break plus 16379 spaces make exactly 16384, the
        // largest size still read.
        QTest::newRow("just small enough")
            << QByteArray("hata\n") + QByteArray(16379, ' ') << u"hata"_s;
    }
    void reportsThePreviousInstallFailure()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, expected);
        Fixture fixture;
        // An empty log means that neither the file nor the folder is created, which is the state
        // after an installation without trouble.
        if (!log.isEmpty()) {
            QVERIFY(QDir().mkpath(fixture.folder.filePath(u"updates"_s)));
            // The file object ends with this block, which closes it and writes out its buffer
            // before the service reads the log.
            QFile file(fixture.folder.filePath(u"updates/install-error.log"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(log);
        }
        const auto line = UpdateService(fixture.options()).previousWindowsInstallFailure();
        QCOMPARE(line.value_or(u"-"_s), expected);
    }
};

// These tests need an event loop for the network but no window, so the core application is
// sufficient.
QTEST_GUILESS_MAIN(UpdateServiceTest)
#include "update_service_test.moc"
