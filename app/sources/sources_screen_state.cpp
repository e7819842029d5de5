/*
 * Runs the screen's operations as detached coroutines: a start function launches a flow, the flow
 * asks what it needs through the dialogs, calls the media library and, if sources changed, rereads
 * the list through load(). A non-empty m_busyId is the shared gate: refresh and restore set it,
 * and the flows test it before they begin. The screen can be destroyed during a wait, so flows
 * keep a QPointer to it and test that before touching members again. Rename, edit and remove also
 * check the administrator session again after their dialog closes.
 */
#include "sources/sources_screen_state.h"

#include "backup/portable_backup.h"
#include "backup/source_backup.h"
#include "catalog/user_collections.h"
#include "core/detached_task.h"
#include "core/format_error.h"
#include "library/media_library.h"
#include "library/vault_database.h"
#include "parental/parental_controls.h"
#include "platform/file_dialogs.h"
#include "platform/preference_store.h"
#include "shell/app_language.h"
#include "shell/app_services.h"
#include "shell/vexa_player_app_state.h"
#include "sources/source_dialogs.h"

#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

QString text(const char16_t *literal)
{
    return QString::fromUtf16(literal);
}

bool isWebAddress(const QString &address)
{
    const QUrl url(address);
    return (url.scheme() == u"http"_s || url.scheme() == u"https"_s) && !url.host().isEmpty();
}

bool isRemote(const LibrarySource &source)
{
    return source.kind == QStringView(kRemoteSourceKind);
}

} // namespace

int SourceListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_sources.size());
}

QVariant SourceListModel::data(const QModelIndex &index, int role) const
{
    // Stale or out-of-range indexes stop here, before at() would assert on them.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LibrarySource &source = m_sources.at(index.row());
    switch (role) {
    case SourceIdRole:
        return source.id;
    case NameRole:
    case Qt::DisplayRole:
        return source.name;
    case RemoteRole:
        return isRemote(source);
    case SummaryRole:
        return QString((isRemote(source) ? qyText(u"Bağlantı"_s) : u"Dosya"_s) + u" • "_s
            + QString::number(source.count) + u" içerik"_s);
    case GuideRole:
        // A file source shows no guide line, even when it has a guide address stored.
        if (!isRemote(source))
            return QString();
        return source.epgUri.isEmpty() ? u"Program rehberi: XMLTV adresi eklenmedi"_s
                                       : u"Program rehberi: XMLTV bağlı"_s;
    case StatusRole:
        return source.statusLabel();
    case FailedRole:
        // An error that is present but empty does not count as a failure.
        return source.lastError.has_value() && !source.lastError->isEmpty();
    default:
        return {};
    }
}

QHash<int, QByteArray> SourceListModel::roleNames() const
{
    return {
        { SourceIdRole, "sourceId" },
        { NameRole, "name" },
        { RemoteRole, "remote" },
        { SummaryRole, "summary" },
        { GuideRole, "guide" },
        { StatusRole, "status" },
        { FailedRole, "failed" },
    };
}

void SourceListModel::setSources(QList<LibrarySource> sources)
{
    // The swap has to happen between these two calls, so that views drop their old indexes before
    // the rows change and read the new ones afterwards.
    beginResetModel();
    m_sources = std::move(sources);
    endResetModel();
}

SourcesScreenState::SourcesScreenState(QObject *parent)
    : QObject(parent)
    , m_model(this)
{
}

SourcesScreenState::~SourcesScreenState()
{
    // The running refresh shares the token, so it can still read it after this object is gone.
    // Once the commit callback has set m_saving, the refresh is left to finish.
    if (m_cancellation && !m_saving)
        m_cancellation->cancel();
}

void SourcesScreenState::setApp(VexaPlayerAppState *app)
{
    if (m_app == app)
        return;
    m_app = app;
    Q_EMIT appChanged();
    // Only the first non-null app starts a read; setting a different one later does not reload the
    // list.
    if (m_app && !m_started) {
        m_started = true;
        // Initial properties are all set before the list is read.
        QTimer::singleShot(0, this, [this] { runDetached(load()); });
    }
}

void SourcesScreenState::setInitial(QString sourceId, QString action)
{
    m_initialSourceId = std::move(sourceId);
    m_initialAction = std::move(action);
}

bool SourcesScreenState::messageFailed() const
{
    using namespace sources_text;
    // Failures are recognised by their text, not by a flag, so a new failure text has to be added
    // here or the view will treat it as a success.
    static const char16_t *const failures[] = { kReadFailed, kRefreshFailed, kRenameFailed,
        kInvalidAddress, kEditStoreFailed, kRemoveFailed, kExportFailed, kRestoreFailed };
    for (const char16_t *failure : failures) {
        if (m_message == QStringView(failure))
            return true;
    }
    // Matched by prefix because importBackup() appends the names of the restored lists to this
    // text.
    return m_message.startsWith(QStringView(kRestoreStopped));
}

void SourcesScreenState::setMessage(const QString &message)
{
    m_message = message;
    Q_EMIT stateChanged();
}

std::optional<LibrarySource> SourcesScreenState::find(const QString &id) const
{
    // Returns a copy, which stays valid for a flow when load() replaces the list during a wait.
    for (const LibrarySource &source : m_model.sources()) {
        if (source.id == id)
            return source;
    }
    return std::nullopt;
}

void SourcesScreenState::announceChange()
{
    Q_EMIT sourcesChanged();
    if (m_app)
        m_app->services()->notifySourcesChanged();
}

QCoro::Task<bool> SourcesScreenState::parentalStep()
{
    // Without an app or parental controls the answer is a refusal. Controls that are switched off
    // let the change through without a PIN.
    ParentalControls *parental = m_app ? m_app->services()->parental() : nullptr;
    if (!parental)
        co_return false;
    if (!parental->enabled())
        co_return true;
    co_return co_await dialogs()->requestParentalPin();
}

QCoro::Task<bool> SourcesScreenState::mayChange()
{
    // Tested before the PIN so that a busy screen does not prompt at all.
    if (busy())
        co_return false;
    co_return co_await parentalStep();
}

SourceDialogs *SourcesScreenState::dialogs() const
{
    return m_dialogs ? m_dialogs : SourceDialogs::instance();
}

FileDialogs *SourcesScreenState::fileDialogs() const
{
    return m_fileDialogs ? m_fileDialogs : FileDialogs::instance();
}

bool SourcesScreenState::administratorExpired() const
{
    ParentalControls *parental = m_app ? m_app->services()->parental() : nullptr;
    // Missing controls count as expired; controls that are switched off do not.
    return !parental || (parental->enabled() && !parental->isAdministrator());
}

QCoro::Task<> SourcesScreenState::load()
{
    // The coroutine frame can outlive the screen, so this pointer, not "this", tells whether
    // members may be used.
    QPointer<SourcesScreenState> self(this);
    if (!m_app)
        co_return;
    MediaLibrary *library = m_app->library();
    try {
        QList<LibrarySource> list = co_await library->sources();
        if (!self)
            co_return;
        m_model.setSources(std::move(list));
        // The flag is set even when the id is not in the list, so a later reread cannot start the
        // initial action unexpectedly.
        if (!m_initialActionDone && !m_initialSourceId.isEmpty()) {
            m_initialActionDone = true;
            if (find(m_initialSourceId)) {
                // After the list has been drawn once.
                QTimer::singleShot(16, this, &SourcesScreenState::runInitialAction);
            }
        }
    } catch (...) {
        // The old rows stay in the model after a failed read. The signal at the end of the
        // function publishes this text together with the loading flag.
        if (self)
            m_message = text(sources_text::kReadFailed);
    }
    if (!self)
        co_return;
    // True only until the first read ends, whether or not it succeeded; later rereads do not raise
    // it again, so the view sees one loading phase.
    m_loading = false;
    Q_EMIT stateChanged();
}

void SourcesScreenState::runInitialAction()
{
    static const std::pair<QStringView, SourceAction> actions[] = {
        { u"refresh", &SourcesScreenState::refresh },
        { u"rename", &SourcesScreenState::rename },
        { u"edit", &SourcesScreenState::edit },
        { u"remove", &SourcesScreenState::remove },
    };
    // A name that is not in the table starts nothing.
    for (const auto &[name, action] : actions) {
        if (m_initialAction == name)
            startOn(m_initialSourceId, action);
    }
}

QCoro::Task<> SourcesScreenState::refresh(LibrarySource source)
{
    QPointer<SourcesScreenState> self(this);
    // A refresh asks for no PIN. The gate is tested and then set with no wait in between, so a
    // second refresh on this thread cannot slip in.
    if (!m_app || busy())
        co_return;
    MediaLibrary *library = m_app->library();
    // Held apart from the screen so that the home can still be told when the screen closes before
    // the refresh ends.
    QPointer<AppServices> services = m_app->services();
    // A fresh token for each run, shared between this flow, the library call and m_cancellation,
    // through which cancelRefresh() reaches it.
    auto token = std::make_shared<ImportCancellation>();
    m_cancellation = token;
    m_busyId = source.id;
    m_readCount = 0;
    m_saving = false;
    m_message.clear();
    Q_EMIT stateChanged();

    // The callbacks capture the guarded pointer instead of "this", since the library may report
    // progress after the screen has gone.
    auto onCount = [self](qint64 count) {
        if (!self)
            return;
        self->m_readCount = count;
        Q_EMIT self->stateChanged();
    };
    // From here on cancelRefresh() and the destructor leave the token alone.
    auto onCommit = [self] {
        if (!self)
            return;
        self->m_saving = true;
        Q_EMIT self->stateChanged();
    };
    QString message;
    try {
        const qint64 removed
            = co_await library->refreshSource(std::move(source), token, onCount, {}, onCommit);
        if (self)
            Q_EMIT self->sourcesChanged();
        if (services)
            services->notifySourcesChanged();
        // With 12 removed items the text reads "Kaynak güncellendi. 12 eski içerik kaynaktan
        // kalktı; ...".
        message = text(sources_text::kRefreshed) + QString::number(removed)
            + text(sources_text::kRefreshedTail);
    } catch (...) {
        // A cancelled import and a failed one both arrive as exceptions; only the token tells them
        // apart.
        message = token->isCancelled() ? text(sources_text::kCancelled)
                                       : text(sources_text::kRefreshFailed);
    }
    if (!self)
        co_return;
    // The gate opens before the reread. load() leaves this message in place unless the read itself
    // fails, in which case its own text replaces it.
    m_cancellation.reset();
    m_busyId.clear();
    m_saving = false;
    m_message = message;
    Q_EMIT stateChanged();
    co_await load();
}

QCoro::Task<> SourcesScreenState::rename(LibrarySource source)
{
    QPointer<SourcesScreenState> self(this);
    const bool allowed = co_await mayChange();
    if (!self || !allowed)
        co_return;
    const std::optional<QString> name = co_await dialogs()->rename(source);
    // The dialog may stay open for long: the PIN session can lapse and a refresh can start
    // meanwhile, so both are tested again right before the change.
    if (!self || !name || name->trimmed().isEmpty() || administratorExpired() || busy())
        co_return;
    // A QCoro task starts running when it is called, so the store work begins here. An exception
    // from it surfaces at the co_await inside storeChange(), which reports it.
    QCoro::Task<> change = m_app->library()->renameSource(source.id, name->trimmed());
    co_await storeChange(std::move(change), sources_text::kRenameFailed);
}

QCoro::Task<> SourcesScreenState::storeChange(QCoro::Task<> change, const char16_t *failure)
{
    QPointer<SourcesScreenState> self(this);
    try {
        // load() handles its own errors, so the catch below reports the store call, not the
        // reread. The failure text is passed in by the caller.
        co_await change;
        if (!self)
            co_return;
        announceChange();
        co_await load();
    } catch (...) {
        if (self)
            setMessage(text(failure));
    }
}

QCoro::Task<> SourcesScreenState::edit(LibrarySource source)
{
    QPointer<SourcesScreenState> self(this);
    const bool allowed = co_await mayChange();
    if (!self || !allowed)
        co_return;
    const std::optional<SourceDialogs::Edit> typed = co_await dialogs()->edit(source);
    // The same second check as in rename(), made before the typed texts are looked at.
    if (!self || !typed || administratorExpired() || busy())
        co_return;
    const QString name = typed->name.trimmed();
    const QString address = typed->address.trimmed();
    const QString guide = typed->guideAddress.trimmed();
    if (name.isEmpty())
        co_return;
    const bool remote = isRemote(source);
    // The address matters only for a remote source, and the guide may be empty for both kinds. For
    // example, a remote source with "example.com/list" is refused for its missing scheme, while a
    // file source with an empty guide passes.
    if ((remote && !isWebAddress(address)) || (!guide.isEmpty() && !isWebAddress(guide))) {
        setMessage(text(sources_text::kInvalidAddress));
        co_return;
    }
    try {
        // A file source goes through a call that takes no address, so whatever the dialog returned
        // for it is ignored.
        if (remote)
            co_await m_app->library()->editSource(source.id, name, address, guide);
        else
            co_await m_app->library()->editFileSource(source.id, name, guide);
    } catch (const FormatError &) {
        // The library can still reject an address that passed the check above; the viewer then
        // sees the same text. This handler has to stand before the catch-all to be reached.
        if (self)
            setMessage(text(sources_text::kInvalidAddress));
        co_return;
    } catch (...) {
        if (self)
            setMessage(text(sources_text::kEditStoreFailed));
        co_return;
    }
    if (!self)
        co_return;
    announceChange();
    co_await load();
    if (self)
        setMessage(text(sources_text::kEdited));
}

QCoro::Task<> SourcesScreenState::remove(LibrarySource source)
{
    QPointer<SourcesScreenState> self(this);
    const bool allowed = co_await mayChange();
    if (!self || !allowed)
        co_return;
    const bool confirmed = co_await dialogs()->confirmRemove(source);
    if (!self || !confirmed || administratorExpired() || busy())
        co_return;
    // Started here and awaited in storeChange(), as in rename().
    QCoro::Task<> change = m_app->library()->removeSource(source.id);
    co_await storeChange(std::move(change), sources_text::kRemoveFailed);
}

QCoro::Task<> SourcesScreenState::exportBackup()
{
    QPointer<SourcesScreenState> self(this);
    const bool allowed = co_await mayChange();
    if (!self || !allowed)
        co_return;
    std::optional<QString> password
        = co_await dialogs()->backupPassword(u"Şifreli yedek oluştur"_s);
    if (!self || !password)
        co_return;
    MediaLibrary *library = m_app->library();
    PreferenceStore *preferences = m_app->services()->preferences();
    try {
        // Lives in the coroutine frame, so it stays valid across the waits until buildData() has
        // read it.
        UserCollections collections(library->store());
        co_await collections.load();
        const QList<LibrarySource> stored = co_await library->sources();
        if (!self)
            co_return;
        Json data = source_backup::buildData(stored, collections, *preferences);
        // The data is sealed before a path is asked for, so a failed encryption ends the flow
        // without a file dialog and without touching the disk.
        const QByteArray sealed = co_await PortableBackup::encrypt(std::move(data), *password);
        if (!self)
            co_return;
        QString title = u"Şifreli yedek al"_s;
        QString proposed = u"Vexa-Player.vexabackup"_s;
        const std::optional<QString> path
            = co_await fileDialogs()->saveFile(std::move(title), std::move(proposed));
        if (!self)
            co_return;
        // No path means the viewer closed the file dialog, which gets its own text and does not
        // count as a failure.
        if (!path) {
            setMessage(text(sources_text::kExportCancelled));
            co_return;
        }
        // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
        // short write or a full disk leaves an earlier backup at this path intact.
        QSaveFile file(*path);
        if (!file.open(QIODevice::WriteOnly) || file.write(sealed) != sealed.size() || !file.flush()
            || !file.commit())
            throw AppError(text(sources_text::kExportFailed));
        setMessage(text(sources_text::kExported));
    } catch (...) {
        if (self)
            setMessage(text(sources_text::kExportFailed));
    }
}

QCoro::Task<> SourcesScreenState::importBackup()
{
    QPointer<SourcesScreenState> self(this);
    const bool allowed = co_await mayChange();
    if (!self || !allowed)
        co_return;
    FileDialogs::OpenOptions options{ u"Yedeği geri yükle"_s, u"Vexa yedeği"_s,
        { u"vexabackup"_s } };
    const std::optional<QString> path = co_await fileDialogs()->openFile(std::move(options));
    if (!self || !path)
        co_return;
    std::optional<QString> password
        = co_await dialogs()->backupPassword(u"Şifreli yedeği geri yükle"_s);
    if (!self || !password)
        co_return;

    MediaLibrary *library = m_app->library();
    QPointer<AppServices> services = m_app->services();
    // A fixed word instead of a source id: it closes the gate for the other flows while the
    // restore runs.
    m_busyId = text(kBackupBusy);
    m_message = text(sources_text::kRestoring);
    Q_EMIT stateChanged();

    QStringList restored;
    bool expired = false;
    bool complete = false;
    QString message;
    try {
        QFile file(*path);
        // The size is tested before readAll(), so an oversized file is refused without being
        // loaded into memory.
        if (!file.open(QIODevice::ReadOnly) || file.size() > PortableBackup::kMaximumFileSize)
            throw AppError(text(sources_text::kRestoreFailed));
        QByteArray bytes = file.readAll();
        file.close();
        const Json data = co_await PortableBackup::decrypt(std::move(bytes), *password);
        const QList<LibrarySource> sources = source_backup::restorableSources(data);
        for (const LibrarySource &source : sources) {
            if (!self)
                break;
            // Asked again for each source because an import can outlast the PIN session. Sources
            // imported before the stop are kept.
            if (administratorExpired()) {
                expired = true;
                break;
            }
            // Nothing cancels a restore; the token only satisfies the call.
            auto token = std::make_shared<ImportCancellation>();
            co_await library->refreshSource(source, token, [](qint64) {});
            // Added only after the import has returned, so the names cover finished sources even
            // when a later one throws.
            restored.append(source.name);
        }
        // After two lists named A and B, a stop ends the text with " Geri yüklenen listeler: A,
        // B.". If the screen has gone, neither branch runs and the settings stay unapplied.
        if (self && expired) {
            message = text(sources_text::kRestoreStopped)
                + (restored.isEmpty()
                        ? text(sources_text::kNoneRestored)
                        : text(sources_text::kRestoredSoFar) + restored.join(u", "_s) + u'.');
        } else if (self) {
            // Settings and collections come last, once every source has been imported, so an
            // expired session or a failed download leaves them as they were.
            UserCollections collections(library->store());
            co_await collections.load();
            if (!services)
                throw AppError(text(sources_text::kRestoreFailed));
            co_await source_backup::applySettings(data, &collections, services->preferences());
            message = QString::number(restored.size()) + text(sources_text::kRestoredTail);
            complete = true;
        }
    } catch (...) {
        message = text(sources_text::kRestoreFailed);
    }
    // A restore that failed or stopped midway may already have added lists, so it is announced
    // too. A complete one counts even with no lists, since the settings were applied.
    if (!restored.isEmpty() || complete) {
        if (self)
            Q_EMIT self->sourcesChanged();
        if (services)
            services->notifySourcesChanged();
    }
    if (!self)
        co_return;
    // Reread while the gate is still closed, so no other action starts on the old rows. The
    // message is set afterwards and therefore wins over one from load().
    co_await load();
    if (!self)
        co_return;
    m_busyId.clear();
    m_message = message;
    Q_EMIT stateChanged();
}

void SourcesScreenState::startOn(const QString &id, SourceAction action)
{
    // An id that is no longer in the list is ignored. The flow receives its own copy of the
    // source.
    if (const std::optional<LibrarySource> source = find(id))
        runDetached((this->*action)(*source));
}

void SourcesScreenState::startRefresh(const QString &id)
{
    startOn(id, &SourcesScreenState::refresh);
}

void SourcesScreenState::startRename(const QString &id)
{
    startOn(id, &SourcesScreenState::rename);
}

void SourcesScreenState::startEdit(const QString &id)
{
    startOn(id, &SourcesScreenState::edit);
}

void SourcesScreenState::startRemove(const QString &id)
{
    startOn(id, &SourcesScreenState::remove);
}

void SourcesScreenState::startExportBackup()
{
    runDetached(exportBackup());
}

void SourcesScreenState::startImportBackup()
{
    runDetached(importBackup());
}

void SourcesScreenState::cancelRefresh()
{
    // The token exists only during a refresh, so this does nothing while a restore runs.
    if (m_cancellation && !m_saving)
        m_cancellation->cancel();
}

void SourcesScreenState::backRefused()
{
    cancelRefresh();
}

} // namespace vexa
