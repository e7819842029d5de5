#pragma once

#include "models/content_id.h"
#include "playlist/playlist_reader.h"
#include "support/async_test.h"

#include <QStringList>

namespace vexa::test {

struct ParseRun
{
    QList<MediaContent> items;
    std::optional<QUrl> guide;
    int guideCalls = 0;
    QList<CatalogLoadProgress> progress;
    QList<qint64> counts;
};

// Parses bytes through the whole stream path, in pieces of pieceSize.
inline ParseRun parseBytes(QByteArray bytes, const QUrl &base, qsizetype pieceSize = 64 * 1024,
    std::shared_ptr<ImportCancellation> token = {})
{
    ParseRun run;
    PlaylistCallbacks callbacks;
    callbacks.onCatalogProgress = [&run](const CatalogLoadProgress &p) { run.progress.append(p); };
    callbacks.onGuideAddress = [&run](const std::optional<QUrl> &guide) {
        run.guide = guide;
        ++run.guideCalls;
    };
    callbacks.onItemCount = [&run](qint64 count) { run.counts.append(count); };
    run.items = await(
        parsePlaylistStream(std::make_unique<MemoryPlaylistStream>(std::move(bytes), pieceSize),
            base, std::move(token), std::move(callbacks)));
    return run;
}

// One line per item with the fields most behaviours decide:
// title|group|address|L (live) or V (on demand)|guide id|artwork.
inline QString describe(const MediaContent &item)
{
    return QStringList{ item.title(), item.subtitle(), item.uri(),
        item.storedIsLive() ? QStringLiteral("L") : QStringLiteral("V"), item.epgId(),
        item.artworkUri() }
        .join(u'|');
}

inline QStringList describeAll(const QList<MediaContent> &items)
{
    QStringList lines;
    for (const MediaContent &item : items)
        lines.append(describe(item));
    return lines;
}

// Every playlist item is keyed by the hash of its own address text.
inline bool idsMatchAddresses(const QList<MediaContent> &items)
{
    for (const MediaContent &item : items) {
        if (item.id() != contentId(item.uri()))
            return false;
    }
    return true;
}

} // namespace vexa::test
