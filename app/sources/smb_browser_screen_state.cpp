/*
 * Drives the browsing of one SMB share for a QML page. The typed fields feed connectFlow, which
 * opens a session and lists the share's root; choose then sends a row to openFolder or chooseFile,
 * which both need that session. The flows share one busy flag and refuse to start while it is set,
 * so they run one at a time. Each flow watches the page through a QPointer, because the page may
 * be destroyed while the flow is suspended.
 */
#include "sources/smb_browser_screen_state.h"

#include "core/app_error.h"
#include "core/detached_task.h"

#include <QJSEngine>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

// Taking the session by value keeps it alive in the coroutine frame until close() has finished.
// Null is accepted, as on a first connect there is no previous session.
QCoro::Task<> closeSession(std::unique_ptr<SmbPlaybackSession> session)
{
    if (!session)
        co_return;
    QCoro::Task<> closing = session->close();
    co_await std::move(closing);
}

// Closes a session that nobody holds any more; a failure changes nothing.
QCoro::Task<> closeQuietly(std::unique_ptr<SmbPlaybackSession> session)
{
    try {
        QCoro::Task<> closing = closeSession(std::move(session));
        co_await std::move(closing);
    } catch (...) {
    }
}

} // namespace

SmbFileOpener::SmbFileOpener(Open open, QObject *parent)
    : QObject(parent)
    , m_open(std::move(open))
{
}

QCoro::Task<> SmbFileOpener::open(SmbPlaybackSession *session, QString path) const
{
    // Calling an empty std::function would throw, so an opener without one completes at once and
    // no error is shown.
    if (!m_open)
        co_return;
    QCoro::Task<> opening = m_open(session, std::move(path));
    co_await std::move(opening);
}

int SmbFolderModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SmbFolderModel::data(const QModelIndex &index, int role) const
{
    // Rejects stale or foreign indexes, which keeps the row lookup below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SmbEntry &entry = m_rows.at(index.row());
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return entry.name;
    case DirectoryRole:
        return entry.type == SmbEntry::Type::Directory;
    case SizeTextRole:
        return entry.type == SmbEntry::Type::Directory
            ? QString()
            : SmbBrowserScreenState::sizeText(entry.size);
    default:
        return {};
    }
}

QHash<int, QByteArray> SmbFolderModel::roleNames() const
{
    return { { NameRole, "name" }, { DirectoryRole, "directory" }, { SizeTextRole, "sizeText" } };
}

// Entries that are neither folders nor media files are dropped, so a row number is a position in
// the filtered list and not in the server's listing.
void SmbFolderModel::setEntries(const QList<SmbEntry> &entries)
{
    beginResetModel();
    m_rows.clear();
    for (const SmbEntry &entry : entries) {
        if (entry.type == SmbEntry::Type::Directory
            || (entry.type == SmbEntry::Type::File && SmbBrowserScreenState::isMedia(entry.name)))
            m_rows.append(entry);
    }
    endResetModel();
}

SmbBrowserScreenState::SmbBrowserScreenState(QObject *parent)
    : QObject(parent)
    , m_rows(new SmbFolderModel(this))
{
}

SmbBrowserScreenState::~SmbBrowserScreenState()
{
    // A destructor cannot wait, so ownership moves into a detached coroutine that outlives the
    // page and swallows a failed close.
    if (m_session)
        runDetached(closeQuietly(std::move(m_session)));
    // The typed texts go with the page.
    m_password.fill(QChar(u'\0'));
}

void SmbBrowserScreenState::setServer(const QString &text)
{
    // Staying silent on equal text keeps a field bound both ways from signalling itself in a loop.
    if (text == m_server)
        return;
    m_server = text;
    Q_EMIT fieldsChanged();
}

void SmbBrowserScreenState::setShare(const QString &text)
{
    if (text == m_share)
        return;
    m_share = text;
    Q_EMIT fieldsChanged();
}

void SmbBrowserScreenState::setUser(const QString &text)
{
    if (text == m_user)
        return;
    m_user = text;
    Q_EMIT fieldsChanged();
}

void SmbBrowserScreenState::setPassword(const QString &text)
{
    if (text == m_password)
        return;
    m_password = text;
    Q_EMIT fieldsChanged();
}

void SmbBrowserScreenState::setFileChosenHandler(const QVariant &handler)
{
    m_handler = handler;
    Q_EMIT fileChosenHandlerChanged();
}

QString SmbBrowserScreenState::location() const
{
    // Share "media" with folder "films/2020" gives "/media/films/2020"; at the root it is
    // "/media".
    QString location = u"/"_s + m_share;
    if (!m_folderPath.isEmpty())
        location += u'/' + m_folderPath;
    return location;
}

bool SmbBrowserScreenState::isMedia(const QString &name)
{
    // Compiled once. The match is tied to the end of the name: "a.MKV" passes, "a.mkv.part" does
    // not.
    static const QRegularExpression media(
        u"\\.(mp4|mkv|avi|mov|webm|m4v|ts|mp3|flac|aac|wav|ogg)$"_s,
        QRegularExpression::CaseInsensitiveOption);
    return media.match(name).hasMatch();
}

QString SmbBrowserScreenState::sizeText(qint64 bytes)
{
    // 1572864 bytes become "1.5 MB"; a file of 50000 bytes shows as "0.0 MB".
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + u" MB"_s;
}

void SmbBrowserScreenState::setBusy(bool busy)
{
    // Signals even when the value is unchanged. The error text and folder path share this signal,
    // so the flows set them first and let this call publish them.
    m_busy = busy;
    Q_EMIT changed();
}

void SmbBrowserScreenState::connectToShare()
{
    runDetached(connectFlow());
}

void SmbBrowserScreenState::openParent()
{
    // "films/2020" leads to "films"; "films" has no slash and leads to the root, as does the root
    // itself.
    const qsizetype slash = m_folderPath.lastIndexOf(u'/');
    runDetached(openFolder(slash >= 0 ? m_folderPath.left(slash) : QString()));
}

void SmbBrowserScreenState::choose(int row)
{
    if (m_busy || !m_session || row < 0 || row >= m_rows->rowCount())
        return;
    const SmbEntry &entry = m_rows->at(row);
    // The path is a copy of its own, since entry refers into rows that the next listing replaces.
    const QString path = m_folderPath.isEmpty() ? entry.name : m_folderPath + u'/' + entry.name;
    if (entry.type == SmbEntry::Type::Directory)
        runDetached(openFolder(path));
    else
        runDetached(chooseFile(path));
}

QCoro::Task<> SmbBrowserScreenState::connectFlow()
{
    // No co_await lies between this check and setBusy(true), so a second call cannot slip in.
    if (m_busy)
        co_return;
    QPointer<SmbBrowserScreenState> self(this);
    m_error.clear();
    setBusy(true);
    // Declared outside the try so that the failure path can still close it. Until the listing
    // succeeds m_session is untouched, and a failed reconnect leaves the earlier session and its
    // rows in use.
    std::unique_ptr<SmbPlaybackSession> fresh;
    bool failed = false;
    try {
        SmbConnectOptions options{ .connection = m_connection, .owner = this };
        QCoro::Task<std::unique_ptr<SmbPlaybackSession>> connecting
            = SmbPlaybackSession::connect(m_server, m_password, m_share, m_user, options);
        fresh = co_await std::move(connecting);
        if (!self) {
            co_await closeQuietly(std::move(fresh));
            co_return;
        }
        // A connect that throws skips this, so the password stays for another attempt; after a
        // connect it is emptied even if the listing then fails.
        m_password.fill(QChar(u'\0'));
        m_password.clear();
        Q_EMIT fieldsChanged();
        QCoro::Task<QList<SmbEntry>> listing = fresh->pool()->list(QString());
        const QList<SmbEntry> entries = co_await std::move(listing);
        if (!self) {
            // Left meanwhile: the new session is ours alone; close it and
            // touch nothing of the page.
            co_await closeQuietly(std::move(fresh));
            co_return;
        }
        // The exchange leaves fresh null, so the cleanup below cannot close the session now in
        // use.
        std::unique_ptr<SmbPlaybackSession> previous = std::exchange(m_session, std::move(fresh));
        m_folderPath.clear();
        m_rows->setEntries(entries);
        Q_EMIT changed();
        co_await closeQuietly(std::move(previous));
    } catch (const CancelledError &) {
        // The page is gone; the session was closed on the way out.
        if (!self)
            co_return;
        // With the page still there, a cancellation is reported like any other failure.
        failed = true;
    } catch (...) {
        failed = true;
    }
    // A catch block may not contain co_await, hence the flag and the close out here.
    if (failed && fresh)
        co_await closeQuietly(std::move(fresh));
    if (!self)
        co_return;
    if (failed)
        m_error = QString::fromUtf16(kConnectFailed);
    setBusy(false);
}

QCoro::Task<> SmbBrowserScreenState::openFolder(QString path)
{
    if (!m_session || m_busy)
        co_return;
    QPointer<SmbBrowserScreenState> self(this);
    m_error.clear();
    setBusy(true);
    // The connection stays alive while this listing runs, even if the page
    // closes the session meanwhile.
    std::shared_ptr<SmbConnection> pool = m_session->pool();
    try {
        QCoro::Task<QList<SmbEntry>> listing = pool->list(path);
        const QList<SmbEntry> entries = co_await std::move(listing);
        if (!self)
            co_return;
        // Path and rows change together and only after a successful listing, so a failure keeps
        // the old folder on display.
        m_folderPath = path;
        m_rows->setEntries(entries);
    } catch (...) {
        if (!self)
            co_return;
        m_error = QString::fromUtf16(kFolderFailed);
    }
    setBusy(false);
}

// An SmbFileOpener is awaited to its end, while a JS function is only called. Any other handler
// value does nothing and counts as success.
QCoro::Task<> SmbBrowserScreenState::handOver(SmbPlaybackSession *session, QString path)
{
    if (auto *opener = qobject_cast<SmbFileOpener *>(m_handler.value<QObject *>())) {
        QCoro::Task<> opening = opener->open(session, std::move(path));
        co_await std::move(opening);
        co_return;
    }
    QJSValue function = m_handler.value<QJSValue>();
    if (function.isCallable()) {
        QJSEngine *engine = qjsEngine(this);
        // The page owns the session; the script only borrows it.
        QJSEngine::setObjectOwnership(session, QJSEngine::CppOwnership);
        // With no engine tied to this object the script receives undefined as the session.
        const QJSValue result
            = function.call({ engine ? engine->newQObject(session) : QJSValue(), QJSValue(path) });
        // A script exception comes back as an error value, so it is turned into a C++ exception
        // for chooseFile to catch.
        if (result.isError())
            throw AppError(u"Dosya oynatılamadı."_s);
    }
}

QCoro::Task<> SmbBrowserScreenState::chooseFile(QString path)
{
    if (!m_session || m_busy)
        co_return;
    QPointer<SmbBrowserScreenState> self(this);
    m_error.clear();
    // Busy lasts as long as the opener runs, which stops a reconnect from replacing the session
    // lent out as a raw pointer.
    setBusy(true);
    try {
        QCoro::Task<> opening = handOver(m_session.get(), std::move(path));
        co_await std::move(opening);
    } catch (...) {
        if (!self)
            co_return;
        m_error = QString::fromUtf16(kFileFailed);
    }
    if (self)
        setBusy(false);
}

} // namespace vexa
