/*
 * Turns library operations into database requests and converts between stored records and model
 * objects on the way. Loads fetch raw rows first and decode them afterwards; item writes are
 * encoded on worker threads first and then sent as one request. Operations that wait before
 * sending hold their own weak copy of the store handle and resolve it through liveStore just
 * before use, so a store that has gone ends in an error. refreshSource joins the pieces: it reads
 * a playlist and passes the result to importItems on a temporary library over the same store.
 */
#include "library/media_library.h"

#include "core/format_error.h"
#include "core/off_thread.h"
#include "library/vault_database.h"
#include "playlist/playlist_reader.h"

#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

bool isWebAddress(const QString &text)
{
    const QUrl url(text);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

// Items are encoded in blocks, in parallel on the shared pool.
constexpr qsizetype kEncodeBlock = 4096;

// Each item is encoded once, off the interface thread: a playlist can hold
// hundreds of thousands.
QCoro::Task<EncodedItems> encodeItems(QList<MediaContent> items)
{
    return runOffThread([items = std::move(items)] {
        // Every slot exists before the blocks run, so each block writes only its own indices: no
        // lock is needed and the order of items is kept.
        EncodedItems encoded(size_t(items.size()));
        std::vector<qsizetype> blocks;
        // With 10000 items the starts are 0, 4096 and 8192, and the last block ends at 10000.
        for (qsizetype first = 0; first < items.size(); first += kEncodeBlock)
            blocks.push_back(first);
        // The enclosing lambda is not mutable, so items is const here and indexing it from several
        // threads never detaches the list.
        const auto encodeBlock = [&items, &encoded](qsizetype first) {
            const qsizetype last = std::min(items.size(), first + kEncodeBlock);
            for (qsizetype i = first; i < last; ++i)
                encoded[size_t(i)] = encodeItem(items[i]);
        };
        // blockingMap returns only after the last block, which keeps the captured references to
        // locals valid. A single block, or none, is handled without the pool.
        if (blocks.size() > 1)
            QtConcurrent::blockingMap(blocks, encodeBlock);
        else
            std::for_each(blocks.begin(), blocks.end(), encodeBlock);
        return encoded;
    });
}

} // namespace

MediaLibrary::MediaLibrary(VaultDatabase *store)
    : m_store(store)
{
}

QCoro::Task<QList<MediaContent>> MediaLibrary::load(CatalogProgressCallback onCatalogProgress)
{
    const QPointer<VaultDatabase> store = m_store;
    StoredCatalog stored = co_await liveStore(store).loadCatalog();
    // One list per item: freed on a worker, not on this thread.
    QThreadPool::globalInstance()->start(
        [memberships = std::move(stored.memberships)]() mutable { memberships = {}; });
    QCoro::Task<QList<MediaContent>> decoding
        = decodeCatalogRows(std::move(stored.rows), std::move(onCatalogProgress));
    co_return co_await std::move(decoding);
}

QCoro::Task<LoadedCatalog> MediaLibrary::loadWithMemberships(
    CatalogProgressCallback onCatalogProgress)
{
    const QPointer<VaultDatabase> store = m_store;
    StoredCatalog stored = co_await liveStore(store).loadCatalog();
    QCoro::Task<QList<MediaContent>> decoding
        = decodeCatalogRows(std::move(stored.rows), std::move(onCatalogProgress));
    LoadedCatalog loaded;
    loaded.items = co_await std::move(decoding);
    // Only the rows were moved out of stored above, so the memberships are still whole. They pair
    // with the items by index, so decoding must yield one item per row in row order.
    loaded.memberships = std::move(stored.memberships);
    co_return loaded;
}

QCoro::Task<QList<LibrarySource>> MediaLibrary::sources()
{
    const QPointer<VaultDatabase> store = m_store;
    const std::vector<QByteArray> records = co_await liveStore(store).sources();
    QList<LibrarySource> list;
    list.reserve(qsizetype(records.size()));
    for (const QByteArray &record : records)
        list.append(LibrarySource::fromJson(json::parse(record)));
    co_return list;
}

QCoro::Task<qint64> MediaLibrary::importItems(QList<MediaContent> items,
    std::optional<LibrarySource> source, std::optional<QString> replaceId)
{
    // With a source, an empty list would become its exact membership and so empty it.
    if (items.isEmpty())
        throw FormatError(QString::fromUtf16(library_text::kNothingPlayable));
    // Copied before the first await: the library may be destroyed while the items are encoded, and
    // m_store with it.
    const QPointer<VaultDatabase> store = m_store;
    MergeRequest request;
    request.items = co_await encodeItems(std::move(items));
    request.source = std::move(source);
    request.replaceId = std::move(replaceId);
    co_return co_await liveStore(store).merge(std::move(request));
}

QCoro::Task<qint64> MediaLibrary::updateItems(QList<MediaContent> items)
{
    // Answered without resolving the store, so an empty update succeeds even when the store has
    // gone.
    if (items.isEmpty())
        co_return 0;
    const QPointer<VaultDatabase> store = m_store;
    EncodedItems encoded = co_await encodeItems(std::move(items));
    co_return co_await liveStore(store).updateItems(std::move(encoded));
}

QCoro::Task<qint64> MediaLibrary::refreshSource(LibrarySource source,
    std::shared_ptr<ImportCancellation> cancellation, std::function<void(qint64)> onItemCount,
    CatalogProgressCallback onCatalogProgress, std::function<void()> onCommit)
{
    const QPointer<VaultDatabase> store = m_store;
    // What the parser reports from the playlist header; held outside the
    // frame's parameters so that the callback captures a plain local.
    auto discovered = std::make_shared<std::optional<QUrl>>();
    // A catch handler cannot contain co_await, so the exception is kept here and the error is
    // recorded after the handler has ended.
    std::exception_ptr failure;
    try {
        cancellation->check();
        const QUrl address(source.uri);
        PlaylistCallbacks callbacks;
        callbacks.onCatalogProgress = onCatalogProgress;
        callbacks.onItemCount = onItemCount;
        callbacks.onGuideAddress
            = [discovered](const std::optional<QUrl> &guide) { *discovered = guide; };
        QList<MediaContent> items;
        if (source.kind == QStringView(kRemoteSourceKind)) {
            items = co_await fetchPlaylist(address, cancellation, std::move(callbacks));
        } else {
            const QString path = address.isLocalFile() ? address.toLocalFile() : source.uri;
            items = co_await parsePlaylistStream(std::make_unique<FilePlaylistStream>(path),
                address, cancellation, std::move(callbacks));
        }
        cancellation->check();
        if (onCommit)
            onCommit();
        LibrarySource refreshed = source;
        // A playlist that names no guide gives an empty text here, so an address found by an
        // earlier refresh is not carried over.
        refreshed.discoveredEpgUri = *discovered ? (*discovered)->toString() : QString();
        // Made from the frame's own handle, because this object may be gone by now. A null store
        // is caught by liveStore in importItems.
        MediaLibrary library(store.data());
        co_return co_await library.importItems(std::move(items), refreshed);
    } catch (...) {
        failure = std::current_exception();
    }

    if (cancellation->isCancelled())
        throw ImportCancelled();
    try {
        SourceEdit edit{ .id = source.id,
            .error = QString::fromUtf16(library_text::kRefreshFailed) };
        co_await liveStore(store).sourceEdit(std::move(edit));
    } catch (...) {
        // The refresh's own failure is what the caller must see.
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> MediaLibrary::editSource(
    QString id, QString name, QString address, QString guideAddress)
{
    if (!isWebAddress(address))
        throw FormatError(QString::fromUtf16(library_text::kInvalidAddress));
    // Blanks alone count as no guide and skip the check. The address, by contrast, is tested and
    // sent exactly as given.
    const QString guide = guideAddress.trimmed();
    if (!guide.isEmpty() && !isWebAddress(guide))
        throw FormatError(QString::fromUtf16(library_text::kInvalidGuideAddress));
    // The guide is passed on even when empty, so that a cleared field reaches the store as an
    // empty text.
    SourceEdit edit{
        .id = std::move(id), .name = std::move(name), .uri = std::move(address), .epgUri = guide
    };
    // Nothing is awaited before this call, so m_store can be read directly.
    co_await liveStore(m_store).sourceEdit(std::move(edit));
}

QCoro::Task<> MediaLibrary::editFileSource(QString id, QString name, QString guideAddress)
{
    const QString guide = guideAddress.trimmed();
    if (!guide.isEmpty() && !isWebAddress(guide))
        throw FormatError(QString::fromUtf16(library_text::kInvalidGuideAddress));
    SourceEdit edit{ .id = std::move(id), .name = std::move(name), .epgUri = guide };
    co_await liveStore(m_store).sourceEdit(std::move(edit));
}

QCoro::Task<> MediaLibrary::renameSource(QString id, QString name)
{
    SourceEdit edit{ .id = std::move(id), .name = std::move(name) };
    co_await liveStore(m_store).sourceEdit(std::move(edit));
}

QCoro::Task<> MediaLibrary::removeSource(QString id)
{
    co_await liveStore(m_store).sourceRemove(std::move(id));
}

} // namespace vexa
