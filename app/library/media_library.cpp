#include "library/media_library.h"

#include "core/format_error.h"
#include "library/vault_database.h"
#include "playlist/playlist_reader.h"

#include <QCoroFuture>
#include <QFuture>
#include <QUrl>
#include <QtConcurrent>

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

// Encoding a large import is heavy, so it is done off the interface thread.
// A plain function: GCC 12 miscompiles lambdas that capture a coroutine's
// parameters.
QFuture<Json> encodeItems(QList<MediaContent> items)
{
    return QtConcurrent::run([items = std::move(items)] {
        Json list = Json::array();
        list.get_ref<Json::array_t &>().reserve(size_t(items.size()));
        for (const MediaContent &item : items)
            list.push_back(item.toJson());
        return list;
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
    QCoro::Task<QList<MediaContent>> decoding
        = decodeCatalogRows(std::move(stored.rows), std::move(onCatalogProgress));
    co_return co_await std::move(decoding);
}

QCoro::Task<QList<LibrarySource>> MediaLibrary::sources()
{
    const QPointer<VaultDatabase> store = m_store;
    const Json records = co_await liveStore(store).call(u"sources"_s);
    QList<LibrarySource> list;
    if (!records.is_array())
        throw RecordFormatError(u"sources"_s);
    list.reserve(qsizetype(records.size()));
    for (const Json &record : records)
        list.append(LibrarySource::fromJson(record));
    co_return list;
}

QCoro::Task<qint64> MediaLibrary::importItems(QList<MediaContent> items,
    std::optional<LibrarySource> source, std::optional<QString> replaceId)
{
    if (items.isEmpty())
        throw FormatError(QString::fromUtf16(library_text::kNothingPlayable));
    const QPointer<VaultDatabase> store = m_store;
    QFuture<Json> encoded = encodeItems(std::move(items));
    Json args = Json::object();
    args["items"] = co_await encoded;
    args["source"] = source ? source->toJson() : Json(nullptr);
    args["replaceId"] = replaceId ? Json(toStd(*replaceId)) : Json(nullptr);
    const Json left = co_await liveStore(store).call(u"merge"_s, std::move(args));
    if (!left.is_number_integer())
        throw RecordFormatError(u"merge"_s);
    co_return left.get<qint64>();
}

QCoro::Task<qint64> MediaLibrary::updateItems(QList<MediaContent> items)
{
    if (items.isEmpty())
        co_return 0;
    const QPointer<VaultDatabase> store = m_store;
    QFuture<Json> encoded = encodeItems(std::move(items));
    Json args = Json::object();
    args["items"] = co_await encoded;
    const Json replaced = co_await liveStore(store).call(u"updateItems"_s, std::move(args));
    if (!replaced.is_number_integer())
        throw RecordFormatError(u"updateItems"_s);
    co_return replaced.get<qint64>();
}

QCoro::Task<qint64> MediaLibrary::refreshSource(LibrarySource source,
    std::shared_ptr<ImportCancellation> cancellation, std::function<void(qint64)> onItemCount,
    CatalogProgressCallback onCatalogProgress, std::function<void()> onCommit)
{
    const QPointer<VaultDatabase> store = m_store;
    // What the parser reports from the playlist header; held outside the
    // frame's parameters so that the callback captures a plain local.
    auto discovered = std::make_shared<std::optional<QUrl>>();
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
        Json record = source.toJson();
        record["discoveredEpgUri"] = *discovered ? toStd((*discovered)->toString()) : std::string();
        const LibrarySource refreshed = LibrarySource::fromJson(record);
        MediaLibrary library(store.data());
        co_return co_await library.importItems(std::move(items), refreshed);
    } catch (...) {
        failure = std::current_exception();
    }

    if (cancellation->isCancelled())
        throw ImportCancelled();
    try {
        Json args = Json::object();
        args["id"] = toStd(source.id);
        args["error"] = toStd(QString::fromUtf16(library_text::kRefreshFailed));
        co_await liveStore(store).call(u"sourceEdit"_s, std::move(args));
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
    const QString guide = guideAddress.trimmed();
    if (!guide.isEmpty() && !isWebAddress(guide))
        throw FormatError(QString::fromUtf16(library_text::kInvalidGuideAddress));
    Json args = Json::object();
    args["id"] = toStd(id);
    args["name"] = toStd(name);
    args["uri"] = toStd(address);
    args["epgUri"] = toStd(guide);
    co_await liveStore(m_store).call(u"sourceEdit"_s, std::move(args));
}

QCoro::Task<> MediaLibrary::editFileSource(QString id, QString name, QString guideAddress)
{
    const QString guide = guideAddress.trimmed();
    if (!guide.isEmpty() && !isWebAddress(guide))
        throw FormatError(QString::fromUtf16(library_text::kInvalidGuideAddress));
    Json args = Json::object();
    args["id"] = toStd(id);
    args["name"] = toStd(name);
    args["epgUri"] = toStd(guide);
    co_await liveStore(m_store).call(u"sourceEdit"_s, std::move(args));
}

QCoro::Task<> MediaLibrary::renameSource(QString id, QString name)
{
    Json args = Json::object();
    args["id"] = toStd(id);
    args["name"] = toStd(name);
    co_await liveStore(m_store).call(u"sourceEdit"_s, std::move(args));
}

QCoro::Task<> MediaLibrary::removeSource(QString id)
{
    Json args = Json::object();
    args["id"] = toStd(id);
    co_await liveStore(m_store).call(u"sourceRemove"_s, std::move(args));
}

} // namespace vexa
