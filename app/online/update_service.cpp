/*
 * Finds, downloads and installs program updates. check() fetches a manifest, verifies its Ed25519
 * signature and yields a release only if it is newer; download() stores that release's package and
 * compares its size and SHA-256 with the signed values; install() writes a settings file and a
 * PowerShell script beside the package and starts the script, which replaces the program files
 * once this process has ended. The three must run in that order, each taking the result of the one
 * before. Each of these coroutines works on a copy of the service, so it may outlive the object it
 * was called on. Expected failures are thrown as UpdateFailure with a Turkish text fit for
 * display.
 */
#include "online/update_service.h"

#include "core/json.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

#include <QCoroTimer>

#include <openssl/evp.h>
#include <zlib.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono;

namespace vexa {

// A type of its own, so that callers can tell a cancellation from a failure and neither retry it
// nor report it as an error.
UpdateCancelled::UpdateCancelled()
    : CancelledError(u"İndirme iptal edildi."_s)
{
}

UpdateUnsupported::UpdateUnsupported()
    : AppError(u"Bu platformda güncelleme desteklenmiyor."_s)
{
}

namespace {

// Counts requests, not redirects: up to nine redirects are followed, and a redirect in answer to
// the tenth request fails.
constexpr int kMaxDownloadRequests = 10;

// The maker's manifest signing key. Replaced by the build's configuration;
// without the private half nothing verifies against it.
constexpr char16_t kDefaultPublicKey[] = u"WdwTc9KXMYDt4mO9GM4YGW3bhbwGQoVVPI0Q6llT7eM";

// Being noreturn, it lets callers use a checked value directly after the test that calls it.
[[noreturn]] void fail(const QString &message)
{
    throw UpdateFailure(message);
}

bool matches(const QString &pattern, const QString &text)
{
    // Anchored at both ends, so the whole text must fit: the version pattern takes 1.2.3 but not
    // 1.2.3-beta.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    return expression.match(text).hasMatch();
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isGiven(const Json &object, const char *key)
{
    // A JSON null counts as not given.
    const auto found = object.find(key);
    return found != object.end() && !found->is_null();
}

// A JSON value as text: strings as they are, everything else in its JSON
// form; a missing or null value is the empty text.
QString textOf(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return QString();
    if (found->is_string())
        return fromStd(found->get_ref<const std::string &>());
    return fromStd(found->dump());
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    // The flag keeps a leading byte order mark as a character, so a caller that does not want it
    // has to strip it first. Malformed bytes give no text at all instead of replacement
    // characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Inflates a gzip body in pieces of 16 KiB. The limit applies to the inflated size, so a small
// body that expands enormously is stopped early.
QByteArray gunzip(const QByteArray &body, qint64 limit)
{
    const QString corrupt = u"Güncelleme bildirimi sıkıştırması geçersiz."_s;
    z_stream stream{};
    // Adding 16 to the window bits makes zlib accept the gzip format only, not a plain zlib
    // stream.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        fail(corrupt);
    // Frees zlib's state on every way out, including the exceptions thrown by fail().
    std::unique_ptr<z_stream, int (*)(z_stream *)> guard(&stream, &inflateEnd);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
    stream.avail_in = uInt(body.size());
    QByteArray out;
    char buffer[16384];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            fail(corrupt);
        const qsizetype produced = qsizetype(sizeof buffer - stream.avail_out);
        // Tested before appending, so the result never grows past the limit: with a limit of
        // 20000, a first piece of 16384 is kept and a second full one fails.
        if (out.size() + produced > limit)
            fail(u"Güncelleme bildirimi beklenenden büyük."_s);
        out.append(buffer, produced);
        if (result == Z_STREAM_END)
            return out;
        // The input ran out before the stream's end mark: the body was cut short.
        if (produced == 0 && stream.avail_in == 0)
            fail(corrupt);
    }
}

bool verifyEd25519(const QByteArray &key, const QByteArray &message, const QByteArray &signature)
{
    // Takes the raw 32 key bytes, without any PEM or DER wrapping. The smart pointers free both
    // OpenSSL objects on each return.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
            reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size())),
        &EVP_PKEY_free);
    if (!publicKey)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(
        EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so no digest is named here and the message must be passed
    // whole in one call.
    if (!context
        || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    // OpenSSL returns 1 for a match, 0 for a mismatch and may return a negative value on error;
    // comparing with 1 turns the latter two into false.
    return EVP_DigestVerify(context.get(),
               reinterpret_cast<const unsigned char *>(signature.constData()),
               size_t(signature.size()),
               reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
        == 1;
}

// Compares two runs of decimal digits of any length by value.
int compareDigits(QString a, QString b)
{
    // Leading zeros would falsify the length comparison below. One digit is kept, so 000 becomes 0
    // and not an empty text.
    while (a.size() > 1 && a.startsWith(u'0'))
        a.remove(0, 1);
    while (b.size() > 1 && b.startsWith(u'0'))
        b.remove(0, 1);
    // Without leading zeros the longer number is the larger one, so 10 beats 9. At equal length,
    // text order is numeric order, and no number can overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// Yields exactly four runs of digits, filled up with 0: 1.2 gives 1, 2, 0, 0. Further runs are
// ignored.
QStringList versionRuns(const QString &text)
{
    static const QRegularExpression digits(u"[0-9]+"_s);
    QStringList runs;
    auto it = digits.globalMatch(text);
    while (it.hasNext() && runs.size() < 4)
        runs.append(it.next().captured());
    while (runs.size() < 4)
        runs.append(u"0"_s);
    return runs;
}

// Fills in the scheme's default port, so that an https address with :443 and one without a port
// count as the same origin.
int effectivePort(const QUrl &address)
{
    if (address.scheme() == u"https")
        return address.port(443);
    if (address.scheme() == u"http")
        return address.port(80);
    return address.port();
}

bool sameOrigin(const QUrl &address, const QUrl &origin)
{
    // An unset origin is an invalid QUrl and matches nothing, so a site left out of the options
    // permits no address.
    return origin.isValid() && address.scheme() == origin.scheme()
        && address.host() == origin.host() && effectivePort(address) == effectivePort(origin);
}

QString connectionReason(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        return u"sunucu bağlantıyı reddetti"_s;
    case QNetworkReply::RemoteHostClosedError:
        return u"sunucu bağlantıyı kapattı"_s;
    case QNetworkReply::HostNotFoundError:
        return u"sunucu bulunamadı"_s;
    case QNetworkReply::OperationCanceledError:
        return u"bağlantı iptal edildi"_s;
    default:
        return u"ağ hatası"_s;
    }
}

bool isProtocolError(QNetworkReply::NetworkError code)
{
    return code == QNetworkReply::ProtocolFailure || code == QNetworkReply::ProtocolUnknownError
        || code == QNetworkReply::ProtocolInvalidOperationError
        || code == QNetworkReply::UnknownServerError;
}

// The texts stand in the order connection, timeout, size; downloadTexts() follows the same order.
HttpFailureTexts checkTexts()
{
    return { u"Güncelleme sunucusuna ulaşılamadı."_s,
        u"Güncelleme bağlantısı zaman aşımına uğradı."_s,
        u"Güncelleme bildirimi beklenenden büyük."_s };
}

HttpFailureTexts downloadTexts()
{
    return { u"Paket bağlantısı kesildi."_s, u"Paket indirme işlemi zaman aşımına uğradı."_s,
        u"İndirilen paket boyutu geçersiz."_s };
}

std::unique_ptr<QNetworkAccessManager> makeClient()
{
    auto client = std::make_unique<QNetworkAccessManager>();
    // Redirects are handed back as answers instead of being followed, which lets download() test
    // each target address before asking for it.
    client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return client;
}

// With autoUncompress false the body arrives as stored on the server. The package needs this,
// because its byte count and hash are compared with the signed values.
QNetworkRequest updateRequest(const QUrl &address, const QByteArray &accept, bool autoUncompress)
{
    QNetworkRequest request(address);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 120);
    request.setRawHeader("Accept", accept);
    request.setRawHeader("User-Agent", "Vexa-Player-Updater");
    // Without its own Accept-Encoding the client asks for gzip and inflates.
    if (!autoUncompress)
        request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

// Keeps digits and dots only, so that nothing in the version text can act as a folder separator in
// the file name.
QString versionDigits(const QString &version)
{
    QString kept;
    for (const QChar c : version) {
        if ((c >= u'0' && c <= u'9') || c == u'.')
            kept.append(c);
    }
    return kept;
}

qint64 microsSinceEpoch(const QDateTime &time)
{
    // The clock delivers milliseconds, so the last three digits are zero: 1500 ms gives 1500000.
    return time.toMSecsSinceEpoch() * 1000;
}

// Removes the package file unless the download completed and verified.
struct PartialFile
{
    QFile file;
    bool keep = false;
    // Closed before removal because Windows refuses to delete an open file. The name is still
    // empty if the download failed before the file was set up, and then nothing is removed.
    ~PartialFile()
    {
        file.close();
        if (!keep && !file.fileName().isEmpty())
            QFile::remove(file.fileName());
    }
};

} // namespace

UpdateOptions defaultUpdateOptions()
{
    UpdateOptions options;
    options.productSite = QUrl(u"https://vexaplayer.example"_s);
    options.makerSite = QUrl(u"https://vexa-labs.example"_s);
    options.publicKey = QString::fromUtf16(kDefaultPublicKey);
    // Evaluated at each call, not when the options are made. 2.1.0+14 becomes 2.1.0.
    options.currentVersion = [] {
        // The package version without its build number.
        QString version = QCoreApplication::applicationVersion();
        const qsizetype plus = version.indexOf(u'+');
        return plus < 0 ? version : version.left(plus);
    };
    options.supportFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    options.limits = HttpTimeLimits{ seconds(20), seconds(20), hours(24), hours(24) };
    options.clock = [] { return QDateTime::currentDateTimeUtc(); };
#ifdef Q_OS_WIN
    // install() throws UpdateUnsupported unless this is set.
    options.windowsInstaller = true;
#endif
    // The folder of this path is what install() replaces, and the process id is what the script
    // waits for.
    options.programPath = QCoreApplication::applicationFilePath();
    options.processId = QCoreApplication::applicationPid();
    // The helper must outlive this process, since it replaces the files after the program has
    // ended.
    options.startDetached = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return options;
}

UpdateService::UpdateService(UpdateOptions options)
    : m_options(std::move(options))
{
    // download() and install() call the clock without testing it, so an empty one is filled in
    // here. The other two functions are tested where they are used.
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentDateTimeUtc(); };
}

QString UpdateService::currentVersion() const
{
    // An empty version compares as 0.0.0, so nearly any published version then counts as newer.
    return m_options.currentVersion ? m_options.currentVersion() : QString();
}

QString UpdateService::updatesFolder() const
{
    // download() stores packages here and install() writes its files beside the package, which is
    // why previousWindowsInstallFailure() finds the script's log in this folder.
    return QDir(m_options.supportFolder).filePath(u"updates"_s);
}

QByteArray decodeBase64Url(const QString &text)
{
    // Rejects empty text, and also text that already carries padding, since the equals sign is not
    // in the pattern.
    if (!matches(u"[A-Za-z0-9_-]+"_s, text))
        fail(u"Güncelleme imzası biçimi geçersiz."_s);
    // Restores the padding that base64url usually leaves out: a 32-byte key has 43 characters and
    // gets one sign to reach 44, a 64-byte signature has 86 and gets two.
    QByteArray padded = text.toLatin1();
    while (padded.size() % 4 != 0)
        padded.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        padded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        fail(u"Güncelleme imzası çözülemedi."_s);
    return *decoded;
}

// The first differing run decides, and only the sign of the result has a meaning. For 1.10.0 and
// 1.9.5 the first runs are equal, then 10 beats 9, so the result is positive.
int compareVersions(const QString &a, const QString &b)
{
    const QStringList left = versionRuns(a);
    const QStringList right = versionRuns(b);
    for (int i = 0; i < 4; ++i) {
        const int order = compareDigits(left.at(i), right.at(i));
        if (order != 0)
            return order;
    }
    return 0;
}

// Accepts plain or gzip-compressed text. The limit is applied only while inflating; a plain body
// must have been bounded by the caller, as check() does when reading it.
QString decodeUpdateManifestBytes(const QByteArray &body, qint64 limit)
{
    QByteArray bytes = body;
    // The two bytes 1F 8B mark a gzip stream. Its 10-byte header and 8-byte trailer alone make 18
    // bytes, so anything shorter is incomplete.
    if (bytes.size() >= 2 && uchar(bytes.at(0)) == 0x1F && uchar(bytes.at(1)) == 0x8B) {
        if (bytes.size() < 18)
            fail(u"Güncelleme bildirimi sıkıştırması geçersiz."_s);
        bytes = gunzip(bytes, limit);
    }
    // Removed here because strictUtf8() would keep the mark as the first character.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const std::optional<QString> text = strictUtf8(bytes);
    if (!text)
        fail(u"Güncelleme bildirimi UTF-8 değil."_s);
    return *text;
}

// Permits only addresses on the product or maker site, below /downloads/, without user info, query
// or fragment. It is applied to the signed address and again to every redirect target.
bool UpdateService::allowedAssetUri(const QUrl &address) const
{
    if (!address.isValid() || !address.userInfo().isEmpty())
        return false;
    if (!sameOrigin(address, m_options.productSite) && !sameOrigin(address, m_options.makerSite))
        return false;
    const QString path = address.path(QUrl::FullyDecoded);
    if (!path.startsWith(u"/downloads/"))
        return false;
    // Both forms are searched for dot segments, which could lead out of /downloads/. The test for
    // %2e also catches double encoding: %252e%252e decodes once to %2e%2e, which a test for two
    // plain dots would miss.
    for (const QString &encoded : { path, address.path(QUrl::FullyEncoded) }) {
        const QStringList segments = encoded.split(u'/');
        for (const QString &segment : segments) {
            const QString lowered = segment.toLower();
            if (lowered == u"." || lowered == u".." || lowered.contains(u"%2e"))
                return false;
        }
    }
    return !address.hasQuery() && !address.hasFragment();
}

// Returns none if the manifest is genuine but offers nothing newer, or has no package under the
// expected name; a malformed or wrongly signed one throws. Beyond its format fields, the envelope
// contributes just the payload and the signature.
std::optional<UpdateRelease> UpdateService::verifySignedManifest(
    const QString &text, const QString &current) const
{
    const QByteArray utf8 = text.toUtf8();
    const Json envelope = json::parseOrDiscarded(utf8);
    if (envelope.is_discarded())
        fail(u"Güncelleme bildirimi geçersiz JSON içeriyor."_s);
    if (!envelope.is_object() || !envelope.contains("algorithm")
        || envelope["algorithm"] != "Ed25519" || !envelope.contains("payload")
        || !envelope["payload"].is_string() || !envelope.contains("signature")
        || !envelope["signature"].is_string())
        fail(u"Güncelleme bildirimi biçimi geçersiz."_s);

    const QByteArray payload = decodeBase64Url(textOf(envelope, "payload"));
    const QByteArray signature = decodeBase64Url(textOf(envelope, "signature"));
    const QByteArray key = decodeBase64Url(m_options.publicKey);
    // Ed25519 signatures have 64 bytes and public keys 32; other lengths are refused before
    // OpenSSL is called.
    if (payload.size() > kSignedPayloadLimit || signature.size() != 64 || key.size() != 32)
        fail(u"Güncelleme imzası geçersiz."_s);
    // The signature covers the decoded payload bytes exactly as received. It is verified before
    // the payload is parsed, so no field of an unsigned payload is ever used.
    if (!verifyEd25519(key, payload, signature))
        fail(u"Güncelleme dijital imzası doğrulanamadı."_s);

    if (!strictUtf8(payload))
        fail(u"İmzalı güncelleme içeriği geçersiz."_s);
    const Json signedData = json::parseOrDiscarded(payload);
    if (signedData.is_discarded())
        fail(u"İmzalı güncelleme içeriği geçersiz."_s);
    if (!signedData.is_object() || !signedData.contains("assets")
        || !signedData["assets"].is_object())
        fail(u"İmzalı güncelleme alanları eksik."_s);

    const QString version = textOf(signedData, "version");
    if (!matches(u"[0-9]+\\.[0-9]+\\.[0-9]+"_s, version))
        fail(u"Güncelleme sürüm numarası geçersiz."_s);
    // Equal and older versions are no update, so a correctly signed older manifest does not cause
    // a downgrade.
    if (compareVersions(version, current) <= 0)
        return std::nullopt;

    const Json &assets = signedData["assets"];
    const std::string assetName = toStd(QString::fromUtf16(kUpdateAssetName));
    // A release may lack this package; that means no update here, not a failure.
    if (!assets.contains(assetName) || !assets[assetName].is_object())
        return std::nullopt;
    const Json &entry = assets[assetName];

    const QUrl url(textOf(entry, "url"), QUrl::StrictMode);
    // Put in lower case because fileSha256() returns lower-case hex and download() compares the
    // two as text.
    const QString digest = textOf(entry, "sha256").toLower();
    const auto size = entry.find("size");
    // The size must be a JSON integer from 1 to the largest qint64; 0, -5, 12.5 and a quoted 120
    // all fail. An unsigned value above that range also fails the second test, since it converts
    // to a negative number.
    const bool sizeValid = size != entry.end()
        && ((size->is_number_unsigned() && size->get<std::uint64_t>() > 0
                && size->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max()))
            || (size->is_number_integer() && size->get<qint64>() > 0));
    // This check has to precede the building of the release, which reads the size without testing
    // it again.
    if (!url.isValid() || !allowedAssetUri(url) || !sizeValid
        || !matches(u"[0-9a-f]{64}"_s, digest))
        fail(u"İmzalı paket bilgileri geçersiz."_s);

    UpdateRelease release;
    release.version = version;
    // The default covers a missing or null title; an empty string is passed on as it is.
    release.title
        = isGiven(signedData, "title") ? textOf(signedData, "title") : u"Vexa Player "_s + version;
    release.notes = textOf(signedData, "notes");
    release.asset
        = UpdateAsset{ QString::fromUtf16(kUpdateAssetName), url, size->get<qint64>(), digest };
    return release;
}

QCoro::Task<std::optional<UpdateRelease>> UpdateService::check() const
{
    // Copies, so that the task does not depend on this object after its
    // first suspension.
    const UpdateService service = *this;
    const QString current = currentVersion();
    // Declared before the request, so that it is destroyed after it: the request uses this client.
    std::unique_ptr<QNetworkAccessManager> client = makeClient();
    QUrl manifest = service.m_options.productSite;
    manifest.setPath(u"/update-windows.json"_s);
    HttpRequest exchange(client.get(), updateRequest(manifest, "application/json", true),
        service.m_options.limits, checkTexts());
    QByteArray body;
    try {
        co_await exchange.waitForHead();
        if (exchange.status() != 200) {
            const int status = exchange.status();
            exchange.abort();
            fail(u"Güncelleme kanalı okunamadı (HTTP "_s + QString::number(status) + u")."_s);
        }
        body = co_await exchange.readAll(kUpdateManifestLimit);
    } catch (const HttpTooLargeError &error) {
        fail(error.message());
    } catch (const HttpFailure &error) {
        fail(error.message());
    }
    // The same limit bounds the body as read and the text inflated from it. The version compared
    // is the one taken before the first wait.
    co_return service.verifySignedManifest(
        decodeUpdateManifestBytes(body, kUpdateManifestLimit), current);
}

QString fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(u"Güncelleme dosyası hazırlanamadı: "_s + file.errorString());
    // The hash reads from the file itself, so a large package is not loaded into memory as a
    // whole.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        fail(u"Güncelleme dosyası hazırlanamadı: "_s + file.errorString());
    return QString::fromLatin1(hash.result().toHex());
}

// Yields a package only after its size and hash match the signed values. Whatever goes wrong
// before that, the partly written file is removed.
QCoro::Task<VerifiedPackage> UpdateService::download(UpdateRelease release,
    std::shared_ptr<UpdateCancellation> cancellation,
    std::function<void(qint64, qint64)> onProgress) const
{
    const UpdateService service = *this;
    const UpdateAsset asset = release.asset;
    // Tested before a folder is created or a request sent, since the caller may pass a release
    // that did not come from check().
    if (!service.allowedAssetUri(asset.url))
        fail(u"Paket adresi güvenilir güncelleme kanalına ait değil."_s);
    const QString folder = service.updatesFolder();
    if (!QDir().mkpath(folder))
        fail(u"Güncelleme dosyası hazırlanamadı: "_s + folder);
    // The time keeps attempts apart, so a retry does not write over an earlier file. Version 2.1.0
    // at 1000 ms gives vexa-update-2.1.0-1000000- followed by the asset's name.
    const QString path = QDir(folder).filePath(u"vexa-update-"_s + versionDigits(release.version)
        + u'-' + QString::number(microsSinceEpoch(service.m_options.clock())) + u'-' + asset.name);

    std::unique_ptr<QNetworkAccessManager> client = makeClient();
    // Stands outside the try block, so it is still alive when a handler throws a new error and
    // removes the file as that error leaves the function.
    PartialFile partial;
    try {
        QUrl current = asset.url;
        std::unique_ptr<HttpRequest> exchange;
        for (int attempt = 0;; ++attempt) {
            if (!service.allowedAssetUri(current))
                fail(u"Güvenli indirme yönlendirmesi geçersiz."_s);
            exchange = std::make_unique<HttpRequest>(client.get(),
                updateRequest(current, "application/octet-stream", false), service.m_options.limits,
                downloadTexts());
            co_await exchange->waitForHead();
            const int status = exchange->status();
            if (!isRedirect(status))
                break;
            // The redirect's body is dropped with its request.
            const QByteArray location = exchange->header("location");
            exchange.reset();
            if (location.isEmpty())
                fail(u"Güvenli indirme yönlendirmesi geçersiz."_s);
            // A Location may be relative; it is resolved against the address just asked, not
            // against the first one.
            const QUrl next = current.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
            if (!next.isValid() || !service.allowedAssetUri(next))
                fail(u"Güvenli indirme yönlendirmesi geçersiz."_s);
            if (attempt + 1 == kMaxDownloadRequests)
                fail(u"İndirme yönlendirmesi tamamlanamadı."_s);
            current = next;
        }
        if (exchange->status() != 200) {
            const int status = exchange->status();
            exchange->abort();
            fail(u"Paket indirilemedi (HTTP "_s + QString::number(status) + u")."_s);
        }

        // The file gets its name only after a 200 answer, so the failures above leave nothing on
        // disk.
        partial.file.setFileName(path);
        if (!partial.file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(u"Güncelleme dosyası hazırlanamadı: "_s + partial.file.errorString());
        qint64 received = 0;
        for (;;) {
            const QByteArrayView piece = co_await exchange->readChunk();
            // An empty piece marks the end of the body.
            if (piece.isEmpty())
                break;
            // UpdateCancelled matches none of the handlers below and reaches the caller unchanged.
            // A cancel takes effect when a piece arrives, before that piece is written.
            if (cancellation && cancellation->isCancelled())
                throw UpdateCancelled();
            received += piece.size();
            // Stops as soon as the signed size is exceeded, before the surplus is written: with a
            // size of 1000 and 900 bytes stored, a piece of 200 fails.
            if (received > asset.size)
                fail(u"İndirilen paket boyutu geçersiz."_s);
            if (partial.file.write(piece.data(), piece.size()) != piece.size())
                fail(u"Güncelleme dosyası hazırlanamadı: "_s + partial.file.errorString());
            if (onProgress)
                onProgress(received, asset.size);
        }
        exchange.reset();
        // Flushed and closed before hashing, because fileSha256() opens the file anew and must
        // find all bytes there. Errors of a delayed write also show up here.
        if (!partial.file.flush())
            fail(u"Güncelleme dosyası hazırlanamadı: "_s + partial.file.errorString());
        partial.file.close();
        // The loop above catches only a surplus; a body that ended early is found here.
        if (received != asset.size)
            fail(u"İndirilen paket eksik kaldı."_s);
        if (fileSha256(path) != asset.sha256)
            fail(u"Paket SHA-256 doğrulaması başarısız."_s);
    } catch (const HttpTimeoutError &) {
        fail(u"Paket indirme işlemi zaman aşımına uğradı."_s);
    } catch (const HttpConnectionError &error) {
        if (error.code() == QNetworkReply::SslHandshakeFailedError)
            fail(u"GitHub ile güvenli bağlantı kurulamadı. Windows tarihini ve internet "
                 u"bağlantısını kontrol edin."_s);
        if (isProtocolError(error.code()))
            fail(u"Paket aktarımı başarısız: "_s + connectionReason(error.code()));
        fail(u"Paket bağlantısı kesildi: "_s + connectionReason(error.code()));
    }
    // Reached only after all checks; from here on the file belongs to the caller.
    partial.keep = true;
    co_return VerifiedPackage{ path, asset.size, asset.sha256 };
}

// Prepares and starts the replacement but does not perform it. On return the script is waiting for
// this process to end, so the caller has to quit soon.
QCoro::Task<QString> UpdateService::install(VerifiedPackage package) const
{
    const UpdateService service = *this;
    if (!service.m_options.windowsInstaller)
        throw UpdateUnsupported();
    if (!package.path.toLower().endsWith(u".zip"))
        throw UpdateUnsupported();
    const QFileInfo program(service.m_options.programPath);
    const QString target = program.absolutePath();
    // The target's files will be overwritten, so the running program must have the expected name,
    // and a drive root such as C:/ with its three characters is refused.
    if (program.fileName().toLower() != u"vexa_player.exe" || target.size() < 4)
        fail(u"Windows kurulum klasörü doğrulanamadı."_s);
    // The file may have changed since it was verified.
    if (fileSha256(package.path) != package.sha256)
        fail(u"Paket SHA-256 doğrulaması başarısız."_s);

    // Everything goes beside the package. The script looks for its settings in its own folder, so
    // these two files must stay together.
    const QDir folder = QFileInfo(package.path).absoluteDir();
    const QString script = folder.filePath(QString::fromUtf16(kUpdaterScriptName));
    const QString settings = folder.filePath(QString::fromUtf16(kUpdaterSettingsName));
    const QString staging = folder.filePath(u"unpacked-update"_s);
    const QString log = folder.filePath(QString::fromUtf16(kInstallErrorLogName));
    // The time in the name keeps a flag left over from an earlier run from being taken for this
    // helper's answer.
    const QString ready = folder.filePath(u"installer-ready-"_s
        + QString::number(microsSinceEpoch(service.m_options.clock())) + u".flag"_s);

    // The file is closed when the lambda returns, so the helper finds it complete.
    auto writeFile = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(bytes) != bytes.size() || !file.flush())
            fail(u"Güncelleme dosyası hazırlanamadı: "_s + file.errorString());
    };
    // Both files must be written before the launch, because the script reads its settings as its
    // first step.
    writeFile(settings,
        windowsUpdaterSettings(service.m_options.processId, QDir::toNativeSeparators(package.path),
            QDir::toNativeSeparators(log), QDir::toNativeSeparators(ready),
            QDir::toNativeSeparators(staging), QDir::toNativeSeparators(target)));
    writeFile(script, windowsUpdaterScript().toUtf8());

    // Returns once the helper has shown that it runs. If it throws, the program stays open and the
    // installed files are untouched so far.
    co_await service.launchWindowsUpdater(ready, script);
    co_return u"restarting"_s;
}

QCoro::Task<> UpdateService::launchWindowsUpdater(QString readyFlagPath, QString scriptPath) const
{
    // Copied because the polling below suspends and the service may be gone by the time it
    // resumes.
    const UpdateOptions options = m_options;
    // The script path is one argument, never part of a command text.
    const QStringList arguments{ u"-NoProfile"_s, u"-NonInteractive"_s, u"-ExecutionPolicy"_s,
        u"Bypass"_s, u"-WindowStyle"_s, u"Hidden"_s, u"-File"_s,
        QDir::toNativeSeparators(scriptPath) };
    // A successful start says only that PowerShell was launched, not that the script runs; the
    // flag file proves that.
    if (!options.startDetached || !options.startDetached(u"powershell.exe"_s, arguments))
        fail(u"Windows güncelleme yardımcısı başlatılamadı."_s);
    // The flag is looked for before each wait, so the total wait is about count times interval: 20
    // polls of 100 ms would give up after some 2 seconds.
    for (int check = 0; check < options.readyPollCount; ++check) {
        if (QFile::exists(readyFlagPath)) {
            QFile::remove(readyFlagPath);
            co_return;
        }
        co_await QCoro::sleepFor(options.readyPollInterval);
    }
    fail(u"Windows güncelleme yardımcısı yanıt vermedi. Uygulama açık bırakıldı."_s);
}

std::optional<QString> UpdateService::previousWindowsInstallFailure() const
{
    QFile file(QDir(updatesFolder()).filePath(QString::fromUtf16(kInstallErrorLogName)));
    // The script writes this log when it fails and deletes it after a successful copy, so the
    // message returns at each start until then. Logs above 16384 bytes are ignored.
    if (!file.exists() || file.size() >= 16385 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList lines = text.split(QRegularExpression(u"\r\n|\r|\n"_s));
    // Returns the first line with text, which is the script's main error; its notes on the
    // rollback come after it. Beyond 240 characters the line is cut and gets an ellipsis.
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.size() > 240)
            return trimmed.left(240) + u"…"_s;
        return trimmed;
    }
    return std::nullopt;
}

QByteArray windowsUpdaterSettings(qint64 processId, const QString &archive, const QString &log,
    const QString &readyFlag, const QString &staging, const QString &target)
{
    // The key names are a contract with the script, which reads them as properties of its settings
    // object; a name must be changed in both places.
    Json settings = Json::object();
    settings["processId"] = processId;
    settings["archive"] = toStd(archive);
    settings["target"] = toStd(target);
    settings["staging"] = toStd(staging);
    settings["log"] = toStd(log);
    settings["ready"] = toStd(readyFlag);
    // The script itself stays ASCII, so that Windows PowerShell reads it the
    // same whatever the system code page; its texts come from here.
    Json texts = Json::object();
    // The texts ending in a colon and a space are followed by a detail the script appends, such as
    // the exception's message or the exit code.
    texts["notClosed"] = "Vexa Player zamanında kapanmadı.";
    texts["noProgram"] = "Güncelleme paketinde uygulama bulunamadı.";
    texts["otherWindow"] = "Kurulu Vexa Player uygulamasının başka bir penceresi hâlâ açık. Tüm "
                           "kurulu pencereleri kapatıp tekrar deneyin.";
    texts["copyFailed"] = "Yeni sürüm dosyaları kurulum klasörüne kopyalanamadı: ";
    texts["notStarted"] = "Yeni uygulama başlatılamadı.";
    texts["startFailed"] = "Yeni uygulama açılışta hata verdi: ";
    texts["restored"] = "Önceki kurulum dosyaları geri yüklendi.";
    texts["rollbackFailed"] = "Geri alma başarısız: ";
    settings["texts"] = texts;
    return json::dump(settings);
}

// The script writes the ready flag first, then waits up to 240 times 250 ms, about a minute, for
// the program to end. It unpacks into the staging folder, and stops if the program is missing
// there or another installed window is open. It backs up the files to be replaced and lists the
// new ones, so that a failed copy or start can be undone by restoring the former and deleting the
// latter. Copying is tried up to 20 times, 300 ms apart. A non-zero exit of the new program within
// 1.5 seconds counts as a failed start.
QString windowsUpdaterScript()
{
    // Every path is handled through .NET calls, which take paths literally
    // (no wildcards, no provider syntax).
    return uR"PS($ErrorActionPreference = 'Stop'
$settings = [System.IO.File]::ReadAllText([System.IO.Path]::Combine($PSScriptRoot, 'install-vexa-update.json'), [System.Text.Encoding]::UTF8) | ConvertFrom-Json
$archive = [string]$settings.archive
$target = [string]$settings.target
$staging = [string]$settings.staging
$log = [string]$settings.log
$ready = [string]$settings.ready
$appProcessId = [int]$settings.processId
$texts = $settings.texts
$backup = [System.IO.Path]::Combine([System.IO.Path]::GetDirectoryName($staging), 'previous-update-files')
$newFiles = New-Object System.Collections.Generic.List[string]
$copyStarted = $false

function Get-RelativeFiles([string]$root) {
    $prefix = [System.IO.Path]::GetFullPath($root).TrimEnd('\') + '\'
    foreach ($file in [System.IO.Directory]::GetFiles($root, '*', [System.IO.SearchOption]::AllDirectories)) {
        [System.IO.Path]::GetFullPath($file).Substring($prefix.Length)
    }
}

function Copy-Tree([string]$from, [string]$to) {
    foreach ($relative in (Get-RelativeFiles $from)) {
        $destination = [System.IO.Path]::Combine($to, $relative)
        [System.IO.Directory]::CreateDirectory([System.IO.Path]::GetDirectoryName($destination)) | Out-Null
        [System.IO.File]::Copy([System.IO.Path]::Combine($from, $relative), $destination, $true)
    }
}

try {
    [System.IO.File]::WriteAllText($ready, 'ready', [System.Text.Encoding]::ASCII)

    $checks = 0
    while ($null -ne (Get-Process -Id $appProcessId -ErrorAction SilentlyContinue)) {
        if ($checks -ge 240) { throw [string]$texts.notClosed }
        Start-Sleep -Milliseconds 250
        $checks++
    }

    if ([System.IO.Directory]::Exists($staging)) { [System.IO.Directory]::Delete($staging, $true) }
    [System.IO.Directory]::CreateDirectory($staging) | Out-Null
    Add-Type -AssemblyName System.IO.Compression.FileSystem
    [System.IO.Compression.ZipFile]::ExtractToDirectory($archive, $staging)

    if (-not [System.IO.File]::Exists([System.IO.Path]::Combine($staging, 'vexa_player.exe'))) {
        throw [string]$texts.noProgram
    }

    $installedProgram = [System.IO.Path]::Combine($target, 'vexa_player.exe')
    $others = @(Get-Process -Name 'vexa_player' -ErrorAction SilentlyContinue | Where-Object {
        $path = $null
        try { $path = $_.Path } catch { $path = $null }
        $path -and [string]::Equals($path, $installedProgram, [System.StringComparison]::OrdinalIgnoreCase)
    })
    if ($others.Count -gt 0) { throw [string]$texts.otherWindow }

    if ([System.IO.Directory]::Exists($backup)) { [System.IO.Directory]::Delete($backup, $true) }
    [System.IO.Directory]::CreateDirectory($backup) | Out-Null
    foreach ($relative in (Get-RelativeFiles $staging)) {
        $installed = [System.IO.Path]::Combine($target, $relative)
        if ([System.IO.File]::Exists($installed)) {
            $saved = [System.IO.Path]::Combine($backup, $relative)
            [System.IO.Directory]::CreateDirectory([System.IO.Path]::GetDirectoryName($saved)) | Out-Null
            [System.IO.File]::Copy($installed, $saved, $true)
        } else {
            $newFiles.Add($installed)
        }
    }

    $copyStarted = $true
    $copied = $false
    $lastError = ''
    for ($attempt = 0; $attempt -lt 20 -and -not $copied; $attempt++) {
        try {
            Copy-Tree $staging $target
            $copied = $true
        } catch {
            $lastError = $_.Exception.Message
            Start-Sleep -Milliseconds 300
        }
    }
    if (-not $copied) { throw ([string]$texts.copyFailed + $lastError) }

    if ([System.IO.File]::Exists($log)) { [System.IO.File]::Delete($log) }

    $start = New-Object System.Diagnostics.ProcessStartInfo
    $start.FileName = $installedProgram
    $start.WorkingDirectory = $target
    $start.UseShellExecute = $false
    $process = [System.Diagnostics.Process]::Start($start)
    if ($null -eq $process) { throw [string]$texts.notStarted }
    if ($process.WaitForExit(1500) -and $process.ExitCode -ne 0) {
        throw ([string]$texts.startFailed + $process.ExitCode)
    }

    try { [System.IO.Directory]::Delete($backup, $true) } catch { }
    exit 0
} catch {
    $failure = [string]$_ + "`r`n"
    if ($copyStarted) {
        try {
            if ([System.IO.Directory]::Exists($backup)) { Copy-Tree $backup $target }
            foreach ($path in $newFiles) {
                if ([System.IO.File]::Exists($path)) { [System.IO.File]::Delete($path) }
            }
            $failure += [string]$texts.restored + "`r`n"
        } catch {
            $failure += [string]$texts.rollbackFailed + $_.Exception.Message + "`r`n"
        }
    }
    [System.IO.File]::WriteAllText($log, $failure, (New-Object System.Text.UTF8Encoding($false)))
    exit 1
}
)PS"_s;
}

} // namespace vexa
