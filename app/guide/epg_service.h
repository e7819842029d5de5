#pragma once

#include "core/http_request.h"
#include "guide/epg_guide.h"
#include "guide/xmltv_reader.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vexa {

// True for an http or https address with a host.
bool isHttpEpgUri(const QUrl &address);
// The provider's guide beside a ".../get.php?username=…&password=…" playlist
// address: the same place with "xmltv.php" and only those two parameters.
std::optional<QUrl> xtreamEpgUri(const QUrl &playlistAddress);

struct EpgServiceOptions
{
    // Connect 15 s, request sent 20 s, response head 20 s, 25 s between two
    // pieces of the body.
    HttpTimeLimits limits{ std::chrono::seconds(15), std::chrono::seconds(20),
        std::chrono::seconds(20), std::chrono::seconds(25) };
    qint64 maxReceivedBytes = 20LL * 1024 * 1024;
    XmltvLimits xmltv;
    // Now, in UTC; for the cache's age and the programme window.
    std::function<QDateTime()> clock;
};

// Loads XMLTV guides over HTTP(S) on the interface thread, a network piece
// at a time: the body goes through the received-size cap, gzip (recognised by
// its first two bytes) with its own cap and the streaming reader, so a guide
// is never held whole. Guides are cached in memory per address for three
// hours, and loads of the same address and channels that overlap share one
// download. Redirects are followed by hand, at most five.
class EpgService : public QObject
{
    Q_OBJECT
public:
    explicit EpgService(EpgServiceOptions options = {}, QObject *parent = nullptr);
    ~EpgService() override;

    // Tries each distinct address in order and answers the first guide with
    // programmes, else the last guide without, else the last failure.
    QCoro::Task<EpgGuide> loadFirst(
        QList<QUrl> addresses, QSet<QString> channelIds, bool refresh = false);
    QCoro::Task<EpgGuide> load(QUrl address, QSet<QString> channelIds, bool refresh = false);
    // Aborts every running download; later loads fail.
    void close();

private:
    struct CacheEntry
    {
        EpgGuide guide;
        QSet<QString> ids;
        QDateTime loaded;
    };
    struct SharedLoad;
    class SharedLoadAwaiter;

    static QCoro::Task<> runShared(QPointer<EpgService> self, std::shared_ptr<SharedLoad> load,
        QString key, QUrl address, QSet<QString> ids);
    static QCoro::Task<EpgGuide> download(QPointer<EpgService> self,
        std::shared_ptr<QNetworkAccessManager> client, QUrl address, QSet<QString> ids);
    QDateTime now() const;

    EpgServiceOptions m_options;
    // Shared with running downloads, so that their replies outlive the
    // service when it goes first.
    std::shared_ptr<QNetworkAccessManager> m_client;
    QHash<QString, CacheEntry> m_cache;
    QHash<QString, std::shared_ptr<SharedLoad>> m_inFlight;
    QSet<HttpRequest *> m_running;
    bool m_closed = false;
};

} // namespace vexa
