#pragma once

#include "core/http_request.h"
#include "core/json.h"

#include <QCoroTask>
#include <QSet>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace vexa {

// The HTTP client of one metadata look-up, shared by the services that take
// part in it. Closing it aborts every request in flight and refuses new ones.
class MetadataHttpClient
{
public:
    MetadataHttpClient();
    ~MetadataHttpClient();
    MetadataHttpClient(const MetadataHttpClient &) = delete;
    MetadataHttpClient &operator=(const MetadataHttpClient &) = delete;

    QNetworkAccessManager *manager() const { return m_manager.get(); }
    bool isClosed() const { return m_closed; }
    void close();

    // Keeps an exchange known while it runs, so that close() reaches it.
    class Registration
    {
    public:
        Registration(std::shared_ptr<MetadataHttpClient> client, HttpRequest *exchange);
        ~Registration();
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;

    private:
        std::shared_ptr<MetadataHttpClient> m_client;
        HttpRequest *m_exchange;
    };

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QSet<HttpRequest *> m_running;
    bool m_closed = false;
};

// The failure of a request that answered with another status than 200.
class HttpStatusError : public HttpFailure
{
public:
    HttpStatusError(QString message, int status);
    int status() const { return m_status; }

private:
    int m_status;
};

// Text that is strict UTF-8, else none.
std::optional<QString> strictUtf8Text(QByteArrayView bytes);

} // namespace vexa
