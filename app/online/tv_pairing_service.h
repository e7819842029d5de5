#pragma once

#include "core/format_error.h"
#include "core/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace vexa {

// The pairing configuration shared with the phone-side page. The service
// base is the pairing API ("https://<maker host>/api"); the site host serves
// the page "/tv" that the QR code opens.
//
// The two prefixes keep the code's hash and the transfer key apart, so that
// the hash the service sees says nothing about the key. The page must use the
// same values:
//   code-hash prefix (13 ASCII characters): "vexa-pair-v1:"
//   transfer-key prefix (14 ASCII characters): "vexa-relay-v1:"
struct TvPairingOptions
{
    QUrl serviceBase;
    QString siteHost;
    QByteArray codeHashPrefix;
    QByteArray keyPrefix;
    // Until the request has gone out (name look-up and connection included),
    // then until the answer's head has arrived.
    std::chrono::milliseconds openLimit{ 12000 };
    std::chrono::milliseconds headLimit{ 15000 };
};

TvPairingOptions defaultTvPairingOptions();

struct TvPairingSession
{
    QString code; // 20 lower-case hexadecimal digits, never sent anywhere
    QString codeHash;
    QString pollToken;
    QDateTime expiresAt;

    // "ABCD-EF01-…": the code in upper case, in groups of four.
    QString displayCode() const;
    // Judged by this program's clock only.
    bool isExpired(const QDateTime &now) const { return now > expiresAt; }
};

struct TvPairingTransfer
{
    QString url;
    QString name;
    bool playlist = false;
    bool live = false;
};

struct TvPairingResult
{
    TvPairingSession session;
    TvPairingTransfer transfer;
};

// The client of the maker's pairing service: starts a session under the
// hash of a fresh one-time code, polls for the encrypted transfer and
// decrypts it with a key derived from the code. The HTTP client belongs to
// the caller, who closes it; the service holds nothing else.
class TvPairingService
{
public:
    TvPairingService(QNetworkAccessManager *client, TvPairingOptions options);

    QCoro::Task<TvPairingSession> start() const;
    // A transfer once one is waiting, else none.
    QCoro::Task<std::optional<TvPairingTransfer>> poll(TvPairingSession session) const;
    QCoro::Task<> finish(TvPairingSession session) const;

    // "https://<site host>/tv#code=<code>": the code travels in the fragment,
    // which browsers keep to themselves.
    QString qrUrl(const TvPairingSession &session) const;
    // The product site's host name, which the pairing page lives on.
    const QString &siteHost() const { return m_options.siteHost; }
    TvPairingSession makeSession() const;

    static TvPairingTransfer decryptTransfer(const QString &ciphertext, const QString &code,
        const QString &iv, const QByteArray &keyPrefix);
    TvPairingTransfer decryptTransfer(
        const QString &ciphertext, const QString &code, const QString &iv) const;

private:
    QCoro::Task<Json> post(QString path, Json body) const;

    QNetworkAccessManager *m_client;
    TvPairingOptions m_options;
};

// A QR code of text, black modules on white with a four-module quiet zone,
// scaled by whole pixels to at most `size` pixels square. A null image when
// the text does not fit a QR code.
QImage renderQrCode(const QString &text, int size = 220);

} // namespace vexa
