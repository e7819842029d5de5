/*
 * Gives tests an update service that runs against loopback servers and accepts what they publish.
 * Channel describes kPackage in a manifest, has its Signer sign that and serves both; service()
 * then returns a client holding the matching public key. A Channel must stay alive and in place
 * while its servers and services are in use.
 */
#pragma once

// A signed update channel on loopback for the update screen's tests: a key
// made for the run, a manifest announcing 1.27.0 and its package.

#include "online/update_service.h"

#include "fixture_server.h"
#include "support/http_test_server.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <memory>

namespace vexa::test::update_channel {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Without padding, the 32 key bytes become 43 characters and the 64 signature bytes 86. None of
// the characters needs escaping in JSON.
inline QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// An Ed25519 key made for the run; manifests signed with it verify.
class Signer
{
public:
    Signer()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free)
    {
    }

    QString publicKey() const
    {
        QByteArray raw(32, Qt::Uninitialized);
        // Goes in as the buffer's capacity and comes back as the number of bytes written.
        size_t length = size_t(raw.size());
        EVP_PKEY_get_raw_public_key(
            m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &length);
        return QString::fromLatin1(base64Url(raw));
    }

    // Signs the payload's exact bytes before they are encoded, so a reader must decode the payload
    // before verifying it.
    QByteArray manifest(const QByteArray &payload) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(
            EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // The digest type is null because Ed25519 does its own hashing. It also needs the whole
        // message in one call.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        QByteArray signature(64, Qt::Uninitialized);
        size_t length = 64;
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
            reinterpret_cast<const unsigned char *>(payload.constData()), size_t(payload.size()));
        return "{\"algorithm\":\"Ed25519\",\"payload\":\"" + base64Url(payload)
            + "\",\"signature\":\"" + base64Url(signature) + "\"}";
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

const QByteArray kPackage = QByteArray(200'000, 'p');

// A signed channel on loopback announcing 1.27.0 with its package.
struct Channel
{
    Signer signer;
    QTemporaryDir folder;
    FixtureServer site;
    // The maker's site: serves the package slowly, in pieces.
    vexa::test::HttpTestServer maker;
    bool slow = false;
    // Counts requests to site only, so it stays 0 when the package comes from maker.
    int packageRequests = 0;
    int failFirst = 0;

    explicit Channel(bool slowPackage = false)
        : slow(slowPackage)
    {
        QList<QByteArray> pieces;
        // Twenty pieces, 150 ms apart, stretch the download to about 3 seconds.
        for (qsizetype at = 0; at < kPackage.size(); at += 10'000)
            pieces.append(kPackage.mid(at, 10'000));
        maker.chunked(u"/downloads/p.zip"_s, pieces, 150ms);
        const QUrl package
            = slow ? maker.url(u"/downloads/p.zip"_s) : site.url(u"/downloads/p.zip"_s);
        const QByteArray digest
            = QCryptographicHash::hash(kPackage, QCryptographicHash::Sha256).toHex();
        const QByteArray payload = "{\"version\":\"1.27.0\",\"title\":\"Vexa 1.27\","
                                   "\"notes\":\"Daha hızlı rehber.\\nYeni kilit ekranı.\","
                                   "\"assets\":{\"VexaPlayer-Windows.zip\":{\"url\":\""
            + package.toEncoded() + "\",\"size\":" + QByteArray::number(kPackage.size())
            + ",\"sha256\":\"" + digest + "\"}}}";
        site.json(u"/update-windows.json"_s, signer.manifest(payload));
        // The handler reads failFirst at each request, so a test can set it after construction.
        // With 2, the first two requests get status 500 and the third gets the package.
        site.on(u"/downloads/p.zip"_s, [this](const FixtureRequest &) {
            ++packageRequests;
            if (packageRequests <= failFirst)
                return FixtureReply{ 500, "busy", {} };
            return FixtureReply{ 200, kPackage, {} };
        });
    }

    std::shared_ptr<UpdateService> service(QUrl productSite = {})
    {
        UpdateOptions options;
        options.productSite = productSite.isEmpty() ? site.url() : productSite;
        options.makerSite = slow ? maker.url(QString()) : site.url();
        options.publicKey = signer.publicKey();
        // Older than the announced 1.27.0, so the manifest offers an update.
        options.currentVersion = [] { return u"1.26.91"_s; };
        options.supportFolder = folder.path();
        options.limits = HttpTimeLimits{ 10s, 10s, 10s, 10s };
        options.clock = [] { return QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC); };
        return std::make_shared<UpdateService>(options);
    }

    static UpdateRelease release(const QString &version)
    {
        UpdateRelease release;
        release.version = version;
        release.title = u"Vexa "_s + version;
        return release;
    }
};

} // namespace vexa::test::update_channel
