#pragma once

#include "online/tv_pairing_service.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

namespace vexa {

class SmbPlaybackSession;
class TvPairingDialogState;
class VexaPlayerAppState;

// The home's two actions that bring content from outside the playlist
// sources: play one file of an SMB share, and receive a playlist from a
// phone. Each asks the home's parental action first. The home hands in its
// PIN check and its import of an address (the add-source path); a pairing
// transfer is only confirmed after that import succeeded.
class HomeSmbActions : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("shell/vexa_player_app_state.h")
    QML_ELEMENT
    Q_PROPERTY(vexa::VexaPlayerAppState *app READ app WRITE setApp NOTIFY appChanged)

public:
    // True when the action may go on (the PIN was accepted or is not needed).
    using ParentAction = std::function<QCoro::Task<bool>()>;
    // Imports a transfer as an address added by hand (empty guide address);
    // true on success. Shows its own messages.
    using ImportUrl = std::function<QCoro::Task<bool>(TvPairingTransfer transfer)>;

    static constexpr char16_t kPairingFailed[]
        = u"Liste aktarımı tamamlanamadı. Yeni kodla tekrar deneyin.";

    explicit HomeSmbActions(QObject *parent = nullptr);
    ~HomeSmbActions() override;

    VexaPlayerAppState *app() const { return m_app; }
    void setApp(VexaPlayerAppState *app);
    // Without one: allowed while parental protection is off, else the PIN
    // is asked for.
    void setParentAction(ParentAction action) { m_parentAction = std::move(action); }
    void setImportUrl(ImportUrl import) { m_importUrl = std::move(import); }
    void setPairingOptions(TvPairingOptions options) { m_pairingOptions = std::move(options); }
    void setPairingPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

    // Completes when the share browser has been closed.
    Q_INVOKABLE QCoro::QmlTask openSmb();
    // Completes when the pairing dialog and the import it started have ended.
    Q_INVOKABLE QCoro::QmlTask pairTv();

    QCoro::Task<> openSmbFlow();
    QCoro::Task<> pairTvFlow();
    // The browser's file callback: serves the file and plays it in the
    // player without watch positions; completes when the player has closed.
    QCoro::Task<> playSmbFile(SmbPlaybackSession *session, QString path);

Q_SIGNALS:
    void appChanged();
    // The home's notice text.
    void noticeRequested(const QString &text);

private:
    QCoro::Task<bool> parentAction();

    QPointer<VexaPlayerAppState> m_app;
    ParentAction m_parentAction;
    ImportUrl m_importUrl;
    TvPairingOptions m_pairingOptions;
    // The last pairing's state: its dialog may still be on its way out.
    std::unique_ptr<TvPairingDialogState> m_pairing;
    std::chrono::milliseconds m_pollInterval{ 3000 };
};

} // namespace vexa
