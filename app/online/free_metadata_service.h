#pragma once

#include "core/http_request.h"
#include "models/media_content.h"
#include "online/metadata_http_client.h"
#include "online/tvmaze_service.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace vexa {

// The configuration of the free metadata look-ups. The User-Agent names the
// product site and a contact address, as the public services ask.
struct FreeMetadataOptions
{
    QUrl wikidataApi; // the Wikidata host's "/w/api.php"
    QString productSite;
    QString contactEmail;
    // Connection 5 s, response head 5 s, 5 s between two pieces of the body.
    HttpTimeLimits limits{ std::chrono::seconds(5), std::chrono::seconds(5),
        std::chrono::seconds(5), std::chrono::seconds(5) };
    qint64 maxBodyBytes = 2000000;
    // How long enrich waits for each stage; the requests keep their own
    // limits.
    std::chrono::milliseconds tvmazeStage{ 10000 };
    std::chrono::milliseconds providerStage{ 4000 };
    std::chrono::milliseconds wikidataStage{ 8000 };
    TvmazeOptions tvmaze;
};

FreeMetadataOptions defaultFreeMetadataOptions();

// Completes the descriptive metadata of one film or series from the viewer's
// provider (film information), Wikidata (year and genres of films) and
// TVmaze (series). Never fails: whatever goes wrong, the item comes back
// enriched as far as the sources answered. One service per look-up; nothing
// is cached between look-ups. The provider's credentials go only to the
// provider's own host.
class FreeMetadataService
{
public:
    // languageCode: "tr", "en", "de", "fr" or "es"; chooses genre labels.
    explicit FreeMetadataService(
        QString languageCode, FreeMetadataOptions options = defaultFreeMetadataOptions());
    ~FreeMetadataService();

    QCoro::Task<MediaContent> enrich(MediaContent item) const;
    // After enrich: false when a source failed or ran out of time, so that
    // the caller may ask again later; a plain "not found" is an answer.
    bool answeredFully() const;
    // Ends every request in flight.
    void close();

    static QString cleanTitle(const QString &title);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// The item without data of the former metadata service.
MediaContent withoutLegacyTmdb(const MediaContent &item);
// The name of the source shown beside the item's rating.
QString metadataRatingSource(const MediaContent &item);

// What one look-up shares across the catalogue: the key of an item's
// production ("movie|" or "series|" and the folded production title, the
// title for films) and the copy of a catalogue item that takes the enriched
// item's descriptive fields and keeps its own playlist fields.
QString metadataKey(const MediaContent &item);
MediaContent enrichedCopy(const MediaContent &target, const MediaContent &enriched);

} // namespace vexa
