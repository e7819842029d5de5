/*
 * Pairs the player with a phone through an HTTP service and turns what the phone sent into a
 * checked list address. A session begins with two random secrets, of which start() sends only
 * hashes; poll() then shows the token itself, and a ready answer passes the base64, AES-256-GCM,
 * UTF-8 and JSON checks of decryptTransfer(). The three requests go through post(), where
 * PostWatch limits the wait for the answer's head. The service object keeps no session, so the
 * caller hands the one from start() to poll() and finish(). Failures arrive as exceptions, while a
 * transfer that is not ready yet is an empty optional.
 */
#include "online/tv_pairing_service.h"

#include "core/http_request.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <QCoroNetworkReply>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <qrencode.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

// The tag is the last 16 bytes of the decoded ciphertext, not a member of its own in the answer.
constexpr int kTagLength = 16;
constexpr int kNonceLength = 12;

// Gives two lower-case digits for each byte, so 10 bytes become 20 digits. The buffer starts
// uninitialized, so a failed generator must throw before it is read.
QString randomHex(int bytes)
{
    QByteArray buffer(bytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(buffer.data()), bytes) != 1)
        throw AppError(u"Güvenli rastgele sayı üretilemedi."_s);
    return QString::fromLatin1(buffer.toHex());
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(sha256(bytes).toHex());
}

// Gives a malformed, forged or undecryptable transfer the same text. Being noreturn, it lets
// callers go on after a failed check without a return of their own.
[[noreturn]] void invalidTransfer()
{
    throw FormatError(u"Geçersiz aktarım."_s);
}

// Splits the trailing tag off and decrypts the rest, so 40 sealed bytes are 24 of data and 16 of
// tag. The caller must have checked the lengths: sealed holds at least the tag, nonce has 12 bytes
// and key has 32.
QByteArray openGcm(const QByteArray &key, const QByteArray &nonce, const QByteArray &sealed)
{
    const QByteArray data = sealed.first(sealed.size() - kTagLength);
    QByteArray tag = sealed.last(kTagLength);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray plain(data.size(), Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    const auto bytes = [](const QByteArray &value) {
        return reinterpret_cast<const unsigned char *>(value.constData());
    };
    // The order matters to OpenSSL: the cipher is chosen first, then the nonce length, then key
    // and nonce, and the tag is set before the final call. That final call compares the tag, so
    // plain is unauthenticated until it succeeds and must not leave this function earlier.
    if (!context
        || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1
        || EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char *>(plain.data()),
               &written, bytes(data), int(data.size()))
            != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) != 1
        || EVP_DecryptFinal_ex(context.get(),
               reinterpret_cast<unsigned char *>(plain.data()) + written, &finalWritten)
            != 1)
        invalidTransfer();
    plain.resize(written + finalWritten);
    return plain;
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    // The flag keeps a leading byte order mark as a character of the text instead of skipping it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // The decoding happens in this conversion to QString, so the error state means something only
    // after it.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The optional text member; present but not text fails the transfer.
QString optionalText(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return QString();
    if (!found->is_string())
        invalidTransfer();
    return fromStd(found->get_ref<const std::string &>()).trimmed();
}

// Only the JSON value true counts; a missing member, the number 1 and the text "true" all give
// false.
bool isTrue(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// Aborts the reply when the request has not gone out in time, or when its
// head has not come in time after it went out.
class PostWatch : public QObject
{
public:
    PostWatch(QNetworkReply *reply, const TvPairingOptions &options)
        : m_reply(reply)
        , m_headLimit(options.headLimit)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            timedOut = true;
            // The reply goes with its network manager when the dialog closes first.
            if (m_reply)
                m_reply->abort();
        });
        // One timer serves both limits. With the default 12 s and 15 s, a request that goes out
        // after 3 s has its head due by second 18, because the start here replaces the first
        // limit.
        connect(reply, &QNetworkReply::requestSent, this, [this] { m_timer.start(m_headLimit); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { m_timer.stop(); });
        m_timer.start(options.openLimit);
    }

    // Tells post() that the abort came from this timer; otherwise the ended reply would look like
    // a failed connection.
    bool timedOut = false;

private:
    QPointer<QNetworkReply> m_reply;
    std::chrono::milliseconds m_headLimit;
    QTimer m_timer;
};

} // namespace

TvPairingOptions defaultTvPairingOptions()
{
    TvPairingOptions options;
    options.serviceBase = QUrl(u"https://vexa-labs.example/api"_s);
    options.siteHost = u"vexaplayer.example"_s;
    options.codeHashPrefix = "vexa-pair-v1:";
    options.keyPrefix = "vexa-relay-v1:";
    return options;
}

// Twenty digits give five groups and 24 characters with the hyphens. A remainder shorter than four
// would be dropped, so the code's length has to be a multiple of four.
QString TvPairingSession::displayCode() const
{
    const QString upper = code.toUpper();
    QStringList groups;
    for (qsizetype at = 0; at + 4 <= upper.size(); at += 4)
        groups.append(upper.mid(at, 4));
    return groups.join(u'-');
}

TvPairingService::TvPairingService(QNetworkAccessManager *client, TvPairingOptions options)
    : m_client(client)
    , m_options(std::move(options))
{
}

QString TvPairingService::qrUrl(const TvPairingSession &session) const
{
    // The code goes out in lower case because both the hash and the key are taken over its
    // lower-case digits; another case would give another key.
    return u"https://"_s + m_options.siteHost + u"/tv#code="_s + session.code.toLower();
}

// Makes the secrets locally, without a request. The 20-digit code feeds the hash and later the
// key, while the 64-digit token is independent of it. The expiry stays unset until start() has the
// service's answer.
TvPairingSession TvPairingService::makeSession() const
{
    TvPairingSession session;
    session.code = randomHex(10);
    session.codeHash = sha256Hex(m_options.codeHashPrefix + session.code.toUtf8());
    session.pollToken = randomHex(32);
    return session;
}

QCoro::Task<TvPairingSession> TvPairingService::start() const
{
    // The copy lives in the coroutine's frame, so a suspended call does not need the original
    // object. Only the pointer to the network manager is copied, so the manager itself must still
    // outlive the call.
    const TvPairingService service = *this;
    TvPairingSession session = service.makeSession();
    Json body = Json::object();
    body["codeHash"] = toStd(session.codeHash);
    // Only the token's hash is registered here; poll() and finish() later send the token itself to
    // match it.
    body["pollHash"] = toStd(sha256Hex(session.pollToken.toUtf8()));
    const Json answer = co_await service.post(u"/pair/start"_s, std::move(body));
    const auto expires = answer.find("expiresAt");
    if (expires == answer.end() || !expires->is_string())
        throw FormatError(u"Eşleştirme yanıtı okunamadı."_s);
    const QString text = fromStd(expires->get_ref<const std::string &>());
    // A session without a readable expiry is refused, since isExpired() would have nothing to
    // compare with.
    session.expiresAt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!session.expiresAt.isValid())
        throw FormatError(u"Eşleştirme yanıtı okunamadı."_s);
    co_return session;
}

QCoro::Task<std::optional<TvPairingTransfer>> TvPairingService::poll(TvPairingSession session) const
{
    const TvPairingService service = *this;
    Json body = Json::object();
    body["codeHash"] = toStd(session.codeHash);
    body["pollToken"] = toStd(session.pollToken);
    const Json answer = co_await service.post(u"/pair/poll"_s, std::move(body));
    const auto status = answer.find("status");
    // Any status but "ready", a missing one included, means to ask again later. Once it is
    // "ready", a missing ciphertext or iv is a failure instead.
    if (status == answer.end() || !status->is_string() || *status != "ready")
        co_return std::nullopt;
    const auto text = [&answer](const char *key) {
        const auto found = answer.find(key);
        if (found == answer.end() || !found->is_string())
            invalidTransfer();
        return fromStd(found->get_ref<const std::string &>());
    };
    // The code comes from the local session and is used here only to derive the key; the request
    // above carried just its hash.
    co_return service.decryptTransfer(text("ciphertext"), session.code, text("iv"));
}

// The answer's content is ignored, but post() still throws if the request fails, so the caller
// learns of it.
QCoro::Task<> TvPairingService::finish(TvPairingSession session) const
{
    const TvPairingService service = *this;
    Json body = Json::object();
    body["codeHash"] = toStd(session.codeHash);
    body["pollToken"] = toStd(session.pollToken);
    co_await service.post(u"/pair/finish"_s, std::move(body));
}

TvPairingTransfer TvPairingService::decryptTransfer(
    const QString &ciphertext, const QString &code, const QString &iv) const
{
    return decryptTransfer(ciphertext, code, iv, m_options.keyPrefix);
}

TvPairingTransfer TvPairingService::decryptTransfer(
    const QString &ciphertext, const QString &code, const QString &iv, const QByteArray &keyPrefix)
{
    const auto sealed = QByteArray::fromBase64Encoding(
        ciphertext.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Asks for at least 17 bytes, the tag and one byte of data; this also keeps openGcm() from
    // splitting a buffer that is too short.
    if (!sealed || sealed.decoded.size() < kTagLength + 1)
        invalidTransfer();
    const auto nonce
        = QByteArray::fromBase64Encoding(iv.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!nonce || nonce.decoded.size() != kNonceLength)
        invalidTransfer();
    // SHA-256 yields exactly the 32 bytes that AES-256 takes as its key.
    const QByteArray key = sha256(keyPrefix + code.toUtf8());
    const QByteArray plain = openGcm(key, *nonce, *sealed);
    if (!strictUtf8(plain))
        invalidTransfer();
    const Json object = json::parseOrDiscarded(plain);
    if (object.is_discarded() || !object.is_object())
        invalidTransfer();

    TvPairingTransfer transfer;
    transfer.url = optionalText(object, "url");
    // A missing url is an empty text here and fails this check, so url is required although it is
    // read as optional. Only absolute http and https addresses with a host pass, while name and
    // the two flags may be absent.
    const QUrl address(transfer.url, QUrl::StrictMode);
    if (!address.isValid() || (address.scheme() != u"http" && address.scheme() != u"https")
        || address.host().isEmpty())
        throw FormatError(u"Geçersiz liste adresi."_s);
    transfer.name = optionalText(object, "name");
    transfer.playlist = isTrue(object, "playlist");
    transfer.live = isTrue(object, "live");
    return transfer;
}

QCoro::Task<Json> TvPairingService::post(QString path, Json body) const
{
    QUrl address = m_options.serviceBase;
    // Appends to the base's own path: "/api" and "/pair/start" give "/api/pair/start".
    address.setPath(address.path() + path);
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);
    // A redirect is not followed, so the request body never goes on to another address; a 3xx
    // status ends in one of the errors below.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The deleter also runs when the coroutine is destroyed while waiting. It cuts the signals
    // before abort(), so that nobody is called back during the teardown, and leaves the deletion
    // to the event loop.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        m_client->post(request, json::dump(body)), [](QNetworkReply *r) {
            r->disconnect();
            if (!r->isFinished())
                r->abort();
            r->deleteLater();
        });
    PostWatch watch(reply.get(), m_options);
    co_await qCoro(reply.get()).waitForFinished();
    // Has to come before the status check, because an aborted reply may have no status and would
    // be reported as a connection failure.
    if (watch.timedOut)
        throw HttpTimeoutError(u"Eşleştirme sunucusu zamanında yanıt vermedi."_s, HttpPhase::Head);
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer came at all. An answer such as 404 has one and goes on,
    // so that its message can be read.
    if (!statusAttribute.isValid())
        throw HttpConnectionError(u"Eşleştirme sunucusuna bağlanılamadı."_s, reply->error());
    const int status = statusAttribute.toInt();
    const QByteArray bytes = reply->readAll();
    const std::optional<QString> text = strictUtf8(bytes);
    Json answer = text ? json::parseOrDiscarded(bytes) : Json(nullptr);
    if (!text || answer.is_discarded() || !answer.is_object())
        throw FormatError(u"Eşleştirme yanıtı okunamadı."_s);
    if (status < 200 || status > 299) {
        const auto message = answer.find("message");
        if (message == answer.end() || message->is_null())
            throw FormatError(u"Eşleştirme başarısız."_s);
        // A message that is not text is passed on as its JSON form, so the number 5 becomes "5".
        throw FormatError(message->is_string() ? fromStd(message->get_ref<const std::string &>())
                                               : fromStd(message->dump()));
    }
    co_return answer;
}

QImage renderQrCode(const QString &text, int size)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest code that fits, and the last argument keeps
    // upper and lower case apart.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return QImage();
    constexpr int kQuietZone = 4;
    const int modules = code->width + 2 * kQuietZone;
    // Whole pixels keep the modules sharp. A code 33 modules wide has 41 with its margins; 220 /
    // 41 gives 5 pixels each and an image 205 pixels wide. The scale never falls below 1.
    const int scale = std::max(1, size / modules);
    const int side = modules * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit of a module's byte says whether it is black; the library uses
            // the others for its own marks.
            if (code->data[y * code->width + x] & 1)
                painter.fillRect(
                    (x + kQuietZone) * scale, (y + kQuietZone) * scale, scale, scale, Qt::black);
        }
    }
    return image;
}

} // namespace vexa
