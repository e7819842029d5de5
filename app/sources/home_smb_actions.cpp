/*
 * Runs two flows that leave the home screen: browsing an SMB share and playing a file from it, and
 * receiving a playlist from a phone. Both start with parentAction and go on only when it answers
 * true. A chosen file comes back through an SmbFileOpener into playSmbFile, which serves it at an
 * address and pushes the player. Each flow is a coroutine that may outlive this object, so a
 * QPointer to it is tested after a wait before members are used again.
 */
#include "sources/home_smb_actions.h"

#include "capture/smb_playback_session.h"
#include "core/app_error.h"
#include "models/media_item.h"
#include "online/tv_pairing_dialog_state.h"
#include "parental/parental_controls.h"
#include "parental/parental_prompts.h"
#include "playlist/m3u_parser.h"
#include "shell/navigator.h"
#include "shell/vexa_player_app_state.h"
#include "sources/smb_browser_screen_state.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

// Takes the QPointer as a parameter, so it lives in the coroutine's own frame. If the home is gone
// by the time a file is chosen, the browser gets a CancelledError instead of a call on a dead
// object.
QCoro::Task<> playThrough(
    QPointer<HomeSmbActions> actions, SmbPlaybackSession *session, QString path)
{
    if (!actions)
        throw CancelledError(u"Dosya oynatılamadı."_s);
    QCoro::Task<> playing = actions->playSmbFile(session, std::move(path));
    co_await std::move(playing);
}

// Swallows every failure: the playlist is already imported at this point, and a failed
// confirmation must not reach pairTvFlow's catch and be reported as a failed transfer.
QCoro::Task<> finishQuietly(TvPairingService service, TvPairingSession session)
{
    try {
        QCoro::Task<> finishing = service.finish(std::move(session));
        co_await std::move(finishing);
    } catch (...) {
    }
}

} // namespace

HomeSmbActions::HomeSmbActions(QObject *parent)
    : QObject(parent)
    , m_pairingOptions(defaultTvPairingOptions())
{
}

HomeSmbActions::~HomeSmbActions() = default;

void HomeSmbActions::setApp(VexaPlayerAppState *app)
{
    if (m_app == app)
        return;
    m_app = app;
    Q_EMIT appChanged();
}

QCoro::QmlTask HomeSmbActions::openSmb()
{
    return QCoro::QmlTask(openSmbFlow());
}

QCoro::QmlTask HomeSmbActions::pairTv()
{
    return QCoro::QmlTask(pairTvFlow());
}

QCoro::Task<bool> HomeSmbActions::parentAction()
{
    if (m_parentAction) {
        QCoro::Task<bool> asking = m_parentAction();
        co_return co_await std::move(asking);
    }
    // The home's own rule: the PIN while protection is on, else go ahead.
    ParentalControls *controls = ParentalControls::instance();
    if (!controls || !controls->enabled())
        co_return true;
    co_return co_await requestParentalPin();
}

QCoro::Task<> HomeSmbActions::openSmbFlow()
{
    QPointer<HomeSmbActions> self(this);
    const bool allowed = co_await parentAction();
    Navigator *navigator = Navigator::instance();
    if (!self || !allowed || !navigator)
        co_return;
    auto *opener = new SmbFileOpener(
        [self](SmbPlaybackSession *session, QString path) {
            return playThrough(self, session, std::move(path));
        },
        this);
    // The opener is a child of this object and dies with it if the home goes while the browser is
    // open. The QPointer then turns null and the deleteLater calls below are skipped.
    QPointer<SmbFileOpener> held(opener);
    const QVariantMap properties{ { u"app"_s, QVariant::fromValue(m_app.data()) },
        { u"fileChosenHandler"_s, QVariant::fromValue<QObject *>(opener) } };
    try {
        QCoro::Task<QVariant> browsing = navigator->push(u"SmbBrowserScreen"_s, properties);
        co_await std::move(browsing);
    } catch (...) {
        if (held)
            held->deleteLater();
        throw;
    }
    if (held)
        held->deleteLater();
}

QCoro::Task<> HomeSmbActions::playSmbFile(SmbPlaybackSession *session, QString path)
{
    QPointer<HomeSmbActions> self(this);
    QCoro::Task<QUrl> serving = session->serve(path);
    const QUrl address = co_await std::move(serving);
    Navigator *navigator = Navigator::instance();
    if (!self || !navigator)
        co_return;
    MediaFromUriOptions options;
    // The title is what follows the last slash: for films/a.mkv the index is 5, so the text from 6
    // on is a.mkv. Without a slash the index is -1 and the whole path is used.
    options.title = path.mid(path.lastIndexOf(u'/') + 1);
    const MediaContent item = mediaFromUri(address.toString(QUrl::FullyEncoded), options);
    // The address carries a new token every time, so a watch position
    // could never be found again: none is saved.
    const QVariantMap inputs{ { u"app"_s, QVariant::fromValue(m_app.data()) },
        { u"item"_s, QVariant::fromValue(MediaItem(item)) }, { u"startPosition"_s, 0 },
        { u"autoAdvance"_s, false }, { u"savesProgress"_s, false } };
    QCoro::Task<QVariant> playing = navigator->push(u"PlayerScreen"_s, inputs);
    co_await std::move(playing);
}

QCoro::Task<> HomeSmbActions::pairTvFlow()
{
    QPointer<HomeSmbActions> self(this);
    const bool allowed = co_await parentAction();
    Navigator *navigator = Navigator::instance();
    if (!self || !allowed || !navigator)
        co_return;
    // One client for the whole pairing, closed at the end in every case.
    auto *client = new QNetworkAccessManager(this);
    QPointer<QNetworkAccessManager> clientHandle(client);
    const TvPairingService service(client, m_pairingOptions);
    // The previous pairing's state is destroyed here, not when its own flow ended, so at most one
    // is kept.
    m_pairing = std::make_unique<TvPairingDialogState>(service);
    TvPairingDialogState *pairing = m_pairing.get();
    pairing->setPollInterval(m_pollInterval);
    QPointer<TvPairingDialogState> pairingHandle(pairing);
    bool failed = false;
    try {
        const QVariantMap properties{ { u"app"_s, QVariant::fromValue(m_app.data()) },
            { u"pairing"_s, QVariant::fromValue(pairing) } };
        QCoro::Task<QVariant> shown = navigator->showDialog(u"TvPairingDialog"_s, properties);
        co_await std::move(shown);
        std::optional<TvPairingResult> result;
        if (pairingHandle) {
            pairingHandle->close();
            result = pairingHandle->result();
        }
        // Closing the dialog without a result skips the import and leaves failed false, so the
        // viewer sees no notice. An import that returns false is not confirmed to the phone and
        // raises no notice here either, as the import shows its own messages.
        if (self && result && m_importUrl) {
            QCoro::Task<bool> importing = m_importUrl(result->transfer);
            const bool imported = co_await std::move(importing);
            if (imported)
                co_await finishQuietly(service, result->session);
        }
    } catch (...) {
        // Only a flag is set, so that the cleanup below runs the same way after success and
        // failure, and the notice comes last.
        failed = true;
    }
    if (pairingHandle)
        pairingHandle->close();
    if (clientHandle) {
        // A request still out ends now: a reply deleted with its client would
        // never wake the task waiting on it.
        const auto replies = clientHandle->findChildren<QNetworkReply *>();
        for (QNetworkReply *reply : replies)
            reply->abort();
        // abort() emits the reply's finished signal at once, and code run by it may destroy this
        // object together with the client, so the handle is tested again.
        if (clientHandle)
            clientHandle->deleteLater();
    }
    if (self && failed)
        Q_EMIT noticeRequested(QString::fromUtf16(kPairingFailed));
}

} // namespace vexa
