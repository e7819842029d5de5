#pragma once

#include "online/tv_pairing_service.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vexa {

// The pairing dialog's decisions, without a view: starts a session, shows
// its code, polls every 3 seconds while no poll is running, judges expiry by
// this program's clock and ends with the transfer. Failures show one of
// three fixed texts; the service's own messages are never shown. Interface
// thread only.
class TvPairingDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home's pairing action")
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString displayCode READ displayCode NOTIFY changed)
    Q_PROPERTY(QString qrUrl READ qrUrl NOTIFY changed)
    Q_PROPERTY(QImage qrImage READ qrImage NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The QR code as a PNG data address for the view; empty without a code.
    Q_PROPERTY(QString qrSource READ qrSource NOTIFY changed)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY changed)
    Q_PROPERTY(QString instruction READ instruction CONSTANT)

public:
    enum class Phase { Starting, Polling, Failed, Finished };
    Q_ENUM(Phase)

    TvPairingDialogState(TvPairingService service, QObject *parent = nullptr);
    ~TvPairingDialogState() override;

    // Defaults: every 3 s, the system clock.
    void setPollInterval(std::chrono::milliseconds interval);
    void setClock(std::function<QDateTime()> clock);

    Phase phase() const { return m_phase; }
    // The session's code and address; they stay shown after a failed poll.
    QString displayCode() const;
    QString qrUrl() const;
    QImage qrImage() const { return m_qrImage; }
    QString error() const { return m_error; }
    QString qrSource() const;
    bool hasSession() const { return m_session.has_value(); }
    // Where the phone goes, in one sentence with the site's host name.
    QString instruction() const;
    // Once finished: what the phone sent.
    const std::optional<TvPairingResult> &result() const { return m_result; }

    // "Yeni kod oluştur" and the dialog's first act: a new code every time.
    Q_INVOKABLE void start();
    // The dialog is closed: nothing runs any more.
    Q_INVOKABLE void close();

    static constexpr char16_t kStartFailed[]
        = u"Kod oluşturulamadı. Bağlantını kontrol edip tekrar dene.";
    static constexpr char16_t kExpired[] = u"Kodun süresi doldu. Yeni kod oluştur.";
    static constexpr char16_t kPollFailed[] = u"Aktarım alınamadı. Yeni kod oluşturup tekrar dene.";

Q_SIGNALS:
    void changed();
    // The transfer arrived; the dialog closes with result().
    void finished();

private:
    static QCoro::Task<> runStart(QPointer<TvPairingDialogState> self, quint64 generation);
    static QCoro::Task<> runPoll(QPointer<TvPairingDialogState> self, quint64 generation);
    void poll();
    void fail(const QString &message);

    TvPairingService m_service;
    QTimer m_pollTimer;
    std::function<QDateTime()> m_clock;
    std::optional<TvPairingSession> m_session;
    std::optional<TvPairingResult> m_result;
    QImage m_qrImage;
    QString m_error;
    Phase m_phase = Phase::Starting;
    quint64 m_generation = 0;
    bool m_polling = false;
    bool m_closed = false;
};

} // namespace vexa
