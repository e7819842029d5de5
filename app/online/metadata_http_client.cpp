/*
 * Keeps the set of running exchanges that close() aborts; a Registration enters its exchange on
 * construction, takes it out on destruction and keeps the client alive in between.
 */
#include "online/metadata_http_client.h"

#include <QNetworkAccessManager>
#include <QStringDecoder>

namespace vexa {

MetadataHttpClient::MetadataHttpClient()
    : m_manager(std::make_unique<QNetworkAccessManager>())
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

MetadataHttpClient::~MetadataHttpClient()
{
    close();
}

void MetadataHttpClient::close()
{
    m_closed = true;
    // Loops over a copy, since an abort may end a Registration, which removes its exchange from
    // m_running.
    const QSet<HttpRequest *> running = m_running;
    for (HttpRequest *exchange : running)
        exchange->abort();
}

MetadataHttpClient::Registration::Registration(
    std::shared_ptr<MetadataHttpClient> client, HttpRequest *exchange)
    : m_client(std::move(client))
    , m_exchange(exchange)
{
    m_client->m_running.insert(exchange);
    // An exchange registered after close() is aborted at once.
    if (m_client->m_closed)
        exchange->abort();
}

MetadataHttpClient::Registration::~Registration()
{
    m_client->m_running.remove(m_exchange);
}

HttpStatusError::HttpStatusError(QString message, int status)
    : HttpFailure(std::move(message))
    , m_status(status)
{
}

std::optional<QString> strictUtf8Text(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // The conversion to QString does the decoding, so hasError() has a meaning only after this
    // line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace vexa
