/*
 * Takes a playlist or a single stream from an address or a picked file into the media library.
 * Each entry point builds two steps, one that fetches the items and one that yields the source to
 * store with them, and hands both to importContent. That coroutine holds the checks, the busy
 * state, the cancellation token and the final notice in one place. While a playlist is read,
 * callbacks update the progress and write the guide address into the shared prepared source. The
 * flow may be destroyed during a wait, so a QPointer guards its members afterwards.
 */
#include "sources/playlist_import_flow.h"

#include "core/detached_task.h"
#include "core/format_error.h"
#include "library/media_library.h"
#include "library/vault_database.h"
#include "models/content_id.h"
#include "parental/parental_controls.h"
#include "platform/file_dialogs.h"
#include "platform/preference_store.h"
#include "playlist/m3u_parser.h"
#include "playlist/playlist_reader.h"
#include "shell/app_services.h"
#include "shell/vexa_player_app_state.h"
#include "sources/source_dialogs.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

// QUrl lower-cases the scheme, so HTTP in capitals passes too. An address typed without a scheme,
// or one with an empty host, is refused.
bool isWebAddress(const QUrl &url)
{
    return (url.scheme() == u"http"_s || url.scheme() == u"https"_s) && !url.host().isEmpty();
}

// The fetch step of an address: the playlist downloaded and parsed, with the
// header's guide address written into the prepared source.
QCoro::Task<QList<MediaContent>> downloadPlaylist(QUrl address,
    std::shared_ptr<ImportCancellation> token, PlaylistCallbacks callbacks, HttpTimeLimits limits)
{
    co_return co_await fetchPlaylist(
        std::move(address), std::move(token), std::move(callbacks), limits);
}

QCoro::Task<QList<MediaContent>> readPlaylistFile(QString path, QUrl address,
    std::shared_ptr<ImportCancellation> token, PlaylistCallbacks callbacks)
{
    auto stream = std::make_unique<FilePlaylistStream>(path);
    co_return co_await parsePlaylistStream(
        std::move(stream), std::move(address), std::move(token), std::move(callbacks));
}

// Wraps one ready item as a task, so a single stream goes through importContent just as a
// downloaded list does.
QCoro::Task<QList<MediaContent>> singleItem(MediaContent item)
{
    co_return QList<MediaContent>{ std::move(item) };
}

} // namespace

PlaylistImportFlow::PlaylistImportFlow(QObject *parent)
    : QObject(parent)
{
}

PlaylistImportFlow::~PlaylistImportFlow()
{
    // A page that goes while the list is still read stops the read; once
    // the items are being stored the write finishes on its own.
    if (m_cancellation && !m_saving)
        m_cancellation->cancel();
}

void PlaylistImportFlow::setApp(VexaPlayerAppState *app)
{
    if (m_app == app)
        return;
    m_app = app;
    Q_EMIT appChanged();
}

QVariantMap PlaylistImportFlow::progressMap() const
{
    QVariantMap map{
        { u"live"_s, m_progress.live },
        { u"movies"_s, m_progress.movies },
        { u"series"_s, m_progress.series },
        { u"finishedReading"_s, m_progress.finishedReading },
        { u"count"_s, m_importCount },
    };
    // The total and the ratio are left out of the map while unknown, so a view must test for the
    // keys instead of expecting a zero.
    if (m_progress.total)
        map.insert(u"total"_s, *m_progress.total);
    if (const auto ratio = m_progress.ratio())
        map.insert(u"ratio"_s, *ratio);
    return map;
}

void PlaylistImportFlow::setHomeBusy(bool busy)
{
    if (m_homeBusy == busy)
        return;
    m_homeBusy = busy;
    Q_EMIT homeBusyChanged();
}

void PlaylistImportFlow::setNotice(const QString &notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

void PlaylistImportFlow::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT stateChanged();
}

void PlaylistImportFlow::clearNotice()
{
    setNotice(QString());
}

void PlaylistImportFlow::cancel()
{
    // This only signals the token; the busy state ends later, when importContent has unwound. Once
    // m_saving is set the call does nothing, so a write to the library is not interrupted.
    if (m_cancellation && !m_saving)
        m_cancellation->cancel();
}

// Turns a caught exception into the notice text. The cancelled flag is looked at first, because a
// stopped transfer can surface as some other error and should still read as cancelled. Rethrowing
// allows selection by type: format, timeout and connection errors carry their own message, and
// anything else gets the general text.
QString PlaylistImportFlow::failureText(const std::exception_ptr &error, bool cancelled)
{
    if (cancelled)
        return QString::fromUtf16(import_text::kCancelled);
    try {
        std::rethrow_exception(error);
    } catch (const ImportCancelled &) {
        return QString::fromUtf16(import_text::kCancelled);
    } catch (const FormatError &format) {
        return format.message();
    } catch (const HttpTimeoutError &timeout) {
        return timeout.message();
    } catch (const HttpConnectionError &connection) {
        return connection.message();
    } catch (...) {
    }
    return QString::fromUtf16(import_text::kOpenFailed);
}

QCoro::Task<bool> PlaylistImportFlow::parentAction()
{
    // Without an app there are no parental controls to ask, and the answer is true; importContent
    // refuses a missing app on its own.
    ParentalControls *parental = m_app ? m_app->services()->parental() : nullptr;
    if (!parental || !parental->enabled())
        co_return true;
    SourceDialogs *dialogs = m_dialogs ? m_dialogs : SourceDialogs::instance();
    co_return co_await dialogs->requestParentalPin();
}

// Dropping the token leaves cancel() and the destructor nothing to act on. The signal comes after
// all three members are reset, so listeners see an idle flow.
void PlaylistImportFlow::finishImport()
{
    m_cancellation.reset();
    m_saving = false;
    m_busy = false;
    Q_EMIT stateChanged();
}

// Runs one import from the checks to the stored result. The answer is true only once importItems
// has completed, even if a later step fails; a refused, cancelled or failed import gives false.
// Exceptions from the fetch and the store become notices here and do not reach the caller.
QCoro::Task<bool> PlaylistImportFlow::importContent(
    FetchStep fetch, SourceStep source, std::optional<QString> replaceId)
{
    QPointer<PlaylistImportFlow> self(this);
    if (m_busy || m_homeBusy || !m_app)
        co_return false;
    ParentalControls *parental = m_app->services()->parental();
    if (parental->enabled() && !parental->isAdministrator()) {
        const bool allowed = co_await parentAction();
        if (!self || !allowed)
            co_return false;
    }
    if (m_beforeImport) {
        // The copy keeps the hook alive during the wait, even if the flow is destroyed or its
        // member replaced meanwhile.
        BeforeImport hook = m_beforeImport;
        co_await hook();
        // Another import may have started, or the home become busy, while the hook was awaited, so
        // the entry conditions are tested again.
        if (!self || m_busy || m_homeBusy)
            co_return false;
    }

    auto token = std::make_shared<ImportCancellation>();
    // The token must be in the member before fetch() is called, since the download and file steps
    // read it from there. The local copy stays usable after the flow is gone.
    m_cancellation = token;
    m_busy = true;
    m_saving = false;
    m_importCount = 0;
    m_progress = CatalogLoadProgress{};
    setNotice(QString());
    Q_EMIT stateChanged();
    Q_EMIT progressChanged();

    MediaLibrary *library = m_app->library();
    // The run's services outlive every page; this flow may not.
    QPointer<AppServices> services = m_app->services();
    bool stored = false;
    try {
        QList<MediaContent> items = co_await fetch();
        // Catches a cancel that came in after the fetch had read its last item, just before saving
        // begins.
        token->check();
        // Thrown as a FormatError because failureText passes that type's message on unchanged, so
        // the viewer reads this exact text.
        if (items.isEmpty())
            throw FormatError(QString::fromUtf16(import_text::kNothingPlayable));
        if (self) {
            m_saving = true;
            // A single stream reports no progress while it is fetched, so its items are counted
            // here. For one item the snapshot has a total of 1 and is marked as finished.
            if (!m_progress.finishedReading) {
                CatalogLoadCounter counter;
                for (const MediaContent &item : std::as_const(items))
                    counter.add(item);
                m_progress = counter.snapshot(items.size(), true);
                Q_EMIT progressChanged();
            }
            Q_EMIT stateChanged();
        }
        // A long download can outlast the administrator time.
        if (parental->enabled() && !parental->isAdministrator()) {
            bool allowed = false;
            if (self)
                allowed = co_await parentAction();
            // A refused PIN drops the fetched items without a notice. finishImport has to be
            // called here because this return skips the one at the end.
            if (!self || !allowed) {
                if (self)
                    finishImport();
                co_return false;
            }
        }
        // The source is asked for only after the fetch, because the guide address found in the
        // playlist's header is written into it during the read. A copy taken earlier would lack
        // it.
        const std::optional<LibrarySource> prepared = source();
        co_await library->importItems(std::move(items), prepared, std::move(replaceId));
        stored = true;

        // The source is stored from here on: whatever fails next must not
        // read as a failed import.
        const QString chosen = prepared ? prepared->id : QString::fromLatin1(kAllSources);
        const bool remembered = services
            && services->preferences()->setString(
                QString::fromLatin1(kRememberedSourceKey), chosen);
        if (self && !remembered)
            setNotice(QString::fromUtf16(import_text::kSavedNotShown));
        if (self)
            Q_EMIT imported(prepared ? prepared->id : QString());
        if (services)
            services->notifySourcesChanged();
    } catch (...) {
        // The stored flag separates two cases: before the write finished, the notice explains the
        // failure; after it, the notice says that the content is saved but not shown.
        if (self && !stored)
            setNotice(failureText(std::current_exception(), token->isCancelled()));
        else if (self)
            setNotice(QString::fromUtf16(import_text::kSavedNotShown));
        // The exception may have jumped over the notification in the try block, and the new source
        // must still be announced.
        if (stored && services)
            services->notifySourcesChanged();
    }
    if (self)
        finishImport();
    co_return stored;
}

// Checks the typed addresses before anything else, so a bad one gives a notice without the flow
// ever becoming busy. An empty guide address is allowed.
QCoro::Task<bool> PlaylistImportFlow::importUrl(AddSourceRecord record)
{
    const QUrl address(record.url.trimmed());
    if (!isWebAddress(address)) {
        setNotice(QString::fromUtf16(library_text::kInvalidAddress));
        co_return false;
    }
    const QString guide = record.epgUrl.trimmed();
    if (!guide.isEmpty() && !isWebAddress(QUrl(guide))) {
        setNotice(QString::fromUtf16(library_text::kInvalidGuideAddress));
        co_return false;
    }
    const QString normalised = address.toString();

    // The playlist box forces the download path for an address that does not look like a playlist.
    // With the box off, an address that does look like one is still downloaded.
    if (!record.playlist && !looksLikePlaylist(address)) {
        MediaFromUriOptions options;
        options.live = record.live;
        // The viewer's name is kept for a single stream too.
        if (!record.name.trimmed().isEmpty())
            options.title = record.name.trimmed();
        FetchStep fetch = singleItemStep(mediaFromUri(normalised, options));
        SourceStep none = noSource();
        co_return co_await importContent(std::move(fetch), std::move(none));
    }

    auto prepared = std::make_shared<LibrarySource>();
    // The id is built from the address alone, so the name the viewer typed has no part in it. The
    // name falls back to the host when it is blank.
    prepared->id = contentId(normalised);
    prepared->name = record.name.trimmed().isEmpty() ? address.host() : record.name.trimmed();
    prepared->uri = normalised;
    prepared->kind = QString::fromUtf16(kRemoteSourceKind);
    prepared->epgUri = guide;
    FetchStep fetch = downloadStep(prepared, address, m_limits);
    SourceStep step = preparedSource(prepared);
    co_return co_await importContent(std::move(fetch), std::move(step));
}

// Always treats the address as a playlist and names the source after its host. replaceId travels
// unchanged to importItems. No guide address is set here, but the download can still fill in the
// discovered one.
QCoro::Task<bool> PlaylistImportFlow::importReplacing(QUrl address, QString replaceId)
{
    const QString normalised = address.toString();
    auto prepared = std::make_shared<LibrarySource>();
    prepared->id = contentId(normalised);
    prepared->name = address.host();
    prepared->uri = normalised;
    prepared->kind = QString::fromUtf16(kRemoteSourceKind);
    FetchStep fetch = downloadStep(prepared, address, m_limits);
    SourceStep step = preparedSource(prepared);
    co_return co_await importContent(std::move(fetch), std::move(step), std::move(replaceId));
}

// The steps are made here, outside the coroutines, where their lambdas
// capture plain values.
PlaylistImportFlow::FetchStep PlaylistImportFlow::singleItemStep(MediaContent item)
{
    // The item is copied for each call, so the task owns its data and does not depend on the
    // step's lifetime.
    return [item]() { return singleItem(item); };
}

PlaylistImportFlow::SourceStep PlaylistImportFlow::noSource()
{
    return []() { return std::optional<LibrarySource>(); };
}

PlaylistImportFlow::SourceStep PlaylistImportFlow::preparedSource(
    std::shared_ptr<LibrarySource> prepared)
{
    // Dereferences at call time: the shared object may have been changed by the guide callback
    // since this step was made, and the copy returned then includes that change.
    return [prepared]() { return std::optional<LibrarySource>(*prepared); };
}

PlaylistImportFlow::FetchStep PlaylistImportFlow::downloadStep(
    std::shared_ptr<LibrarySource> prepared, QUrl address, HttpTimeLimits limits)
{
    QPointer<PlaylistImportFlow> self(this);
    // A plain lambda, not a coroutine: it reads the flow's members at once and passes them by
    // value to downloadPlaylist, so the running download does not touch the flow directly. If the
    // flow is already gone, the throw ends the import as a cancelled one.
    return [self, prepared, address, limits]() {
        if (!self)
            throw ImportCancelled();
        return downloadPlaylist(
            address, self->m_cancellation, self->playlistCallbacks(prepared), limits);
    };
}

PlaylistImportFlow::FetchStep PlaylistImportFlow::fileStep(
    std::shared_ptr<LibrarySource> prepared, QString path)
{
    QPointer<PlaylistImportFlow> self(this);
    return [self, prepared, path]() {
        if (!self)
            throw ImportCancelled();
        return readPlaylistFile(
            path, QUrl(prepared->uri), self->m_cancellation, self->playlistCallbacks(prepared));
    };
}

// The two progress callbacks do nothing once the flow is gone. The guide callback needs no such
// test, since it writes only to the prepared source, which it keeps alive itself.
PlaylistCallbacks PlaylistImportFlow::playlistCallbacks(std::shared_ptr<LibrarySource> prepared)
{
    QPointer<PlaylistImportFlow> self(this);
    PlaylistCallbacks callbacks;
    callbacks.onCatalogProgress = [self](const CatalogLoadProgress &progress) {
        if (!self)
            return;
        self->m_progress = progress;
        Q_EMIT self->progressChanged();
    };
    callbacks.onItemCount = [self](qint64 count) {
        if (!self)
            return;
        self->m_importCount = count;
        Q_EMIT self->progressChanged();
    };
    callbacks.onGuideAddress = [prepared](const std::optional<QUrl> &guide) {
        // A missing guide address is stored as an empty string and replaces any value reported
        // before.
        prepared->discoveredEpgUri = guide ? guide->toString() : QString();
    };
    return callbacks;
}

// The PIN comes before the dialog, so a refused viewer never sees the form. importContent makes
// its own parental check later.
QCoro::Task<> PlaylistImportFlow::addUrl()
{
    QPointer<PlaylistImportFlow> self(this);
    const bool allowed = co_await parentAction();
    if (!self || !allowed)
        co_return;
    SourceDialogs *dialogs = m_dialogs ? m_dialogs : SourceDialogs::instance();
    const std::optional<AddSourceRecord> record = co_await dialogs->addSource();
    if (!self || !record)
        co_return;
    co_await importUrl(*record);
}

QCoro::Task<> PlaylistImportFlow::pickFile()
{
    QPointer<PlaylistImportFlow> self(this);
    try {
        const bool allowed = co_await parentAction();
        if (!self || !allowed)
            co_return;
        FileDialogs *files = m_fileDialogs ? m_fileDialogs : FileDialogs::instance();
        FileDialogs::OpenOptions options;
        const std::optional<QString> path = co_await files->openFile(options);
        // A dialog closed without a choice ends the flow quietly, with no notice.
        if (!self || !path)
            co_return;
        const QString address = QUrl::fromLocalFile(*path).toString();
        const QString fileName = path->section(u'\\', -1);
        static const QRegularExpression playlistName(
            u"\\.m3u8?$"_s, QRegularExpression::CaseInsensitiveOption);
        // The name must end in .m3u or .m3u8 in any case: List.M3U is read as a playlist, while
        // film.mkv and list.m3u.txt are imported as single items.
        if (!playlistName.match(fileName).hasMatch()) {
            MediaFromUriOptions options;
            options.title = QFileInfo(fileName).fileName();
            const MediaContent item = mediaFromUri(address, options);
            FetchStep fetch = singleItemStep(item);
            SourceStep none = noSource();
            co_await importContent(std::move(fetch), std::move(none));
            if (self)
                Q_EMIT playRequested(MediaItem(item));
            co_return;
        }
        auto prepared = std::make_shared<LibrarySource>();
        prepared->id = contentId(address);
        prepared->name = QFileInfo(fileName).fileName();
        prepared->uri = address;
        prepared->kind = QString::fromUtf16(kFileSourceKind);
        FetchStep fetch = fileStep(prepared, *path);
        SourceStep step = preparedSource(prepared);
        co_await importContent(std::move(fetch), std::move(step));
    } catch (...) {
        // importContent turns its fetch and store failures into notices itself, so this text
        // covers the steps around it, such as the PIN check and the file dialog.
        if (self)
            setNotice(QString::fromUtf16(import_text::kFilePickFailed));
    }
}

void PlaylistImportFlow::startAddUrl()
{
    runDetached(addUrl());
}

void PlaylistImportFlow::startImportUrl(const QVariantMap &record)
{
    // The flow and the record are passed as parameters, which are kept in the coroutine's frame.
    // Captures would live in the temporary lambda and be gone after the first suspension.
    runDetached([](QPointer<PlaylistImportFlow> self, AddSourceRecord record) -> QCoro::Task<> {
        if (self)
            co_await self->importUrl(std::move(record));
    }(this, AddSourceRecord::fromVariant(record)));
}

void PlaylistImportFlow::startPickFile()
{
    runDetached(pickFile());
}

} // namespace vexa
