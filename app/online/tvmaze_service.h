#pragma once

#include "core/http_request.h"
#include "core/json.h"
#include "models/media_content.h"
#include "online/metadata_http_client.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace vexa {

// The TVmaze configuration: the API's base address, the host its images
// come from and the maker site named in the User-Agent.
struct TvmazeOptions
{
    QUrl apiBase;
    QString imageHost;
    QString makerSite;
    // Connection 6 s, response head 8 s, the whole body 6 s.
    HttpTimeLimits limits{ std::chrono::seconds(6), std::chrono::seconds(6),
        std::chrono::seconds(8), std::chrono::seconds(6) };
    std::chrono::milliseconds bodyLimit{ 6000 };
    // Episode lists of long shows run to megabytes; nothing larger is read.
    qint64 maxBodyBytes = 16LL * 1024 * 1024;
};

TvmazeOptions defaultTvmazeOptions();

struct TvmazeEpisode
{
    qint64 number = 0;
    QString title;
    QString description; // plain text
    qint64 durationMinutes = 0;
    QString artworkUri;
};

struct TvmazeSeason
{
    qint64 tvmazeId = 0;
    qint64 season = 0;
    QString metadataSource; // "TVmaze"
    QList<TvmazeEpisode> episodes;
};

// The client of the public TVmaze API: finds a series by its title and fills
// its descriptive fields, and lists a season's episodes. Answers are cached
// (at most 40, oldest first out) and identical requests in flight are joined,
// for as long as the service lives. Tasks keep what they need alive, so the
// service may go before they end. Interface thread only.
class TvmazeService
{
public:
    // Shares the given client; without one the service makes and owns one.
    explicit TvmazeService(TvmazeOptions options = defaultTvmazeOptions(),
        std::shared_ptr<MetadataHttpClient> client = {});
    ~TvmazeService();

    // The enriched series, or none when the item is not a series or no single
    // show matches; request failures pass on.
    QCoro::Task<std::optional<MediaContent>> enrich(MediaContent item) const;
    QCoro::Task<TvmazeSeason> loadSeason(qint64 showId, qint64 season) const;
    // Closes the client when the service made it.
    void close();

    // HTML summary to plain text.
    static QString plainSummary(const std::optional<QString> &text);

    static constexpr int kCacheSize = 40;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace vexa
