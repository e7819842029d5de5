/*
 * Drives the pairing dialog: start() asks the service for a session, then a timer calls poll()
 * until a transfer arrives, the session expires or a request fails. Both start() and close() raise
 * m_generation, and the coroutines carry the number they began with, so an answer to an earlier
 * attempt is dropped. Failing and finishing both stop the timer; start() opens a new attempt from
 * there unless close() has been called.
 */
#include "online/tv_pairing_dialog_state.h"

#include "core/detached_task.h"

#include <QBuffer>

using namespace Qt::StringLiterals;

namespace vexa {

TvPairingDialogState::TvPairingDialogState(TvPairingService service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_pollTimer.setInterval(std::chrono::seconds(3));
    connect(&m_pollTimer, &QTimer::timeout, this, &TvPairingDialogState::poll);
}

TvPairingDialogState::~TvPairingDialogState()
{
    close();
}

void TvPairingDialogState::setPollInterval(std::chrono::milliseconds interval)
{
    m_pollTimer.setInterval(interval);
}

void TvPairingDialogState::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

QString TvPairingDialogState::displayCode() const
{
    return m_session ? m_session->displayCode() : QString();
}

QString TvPairingDialogState::qrUrl() const
{
    return m_session ? m_service.qrUrl(*m_session) : QString();
}

QString TvPairingDialogState::qrSource() const
{
    if (m_qrImage.isNull())
        return {};
    // The picture is encoded in memory on every call; the data address needs no file.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    m_qrImage.save(&buffer, "PNG");
    return u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64());
}

QString TvPairingDialogState::instruction() const
{
    return u"Telefonda QR kodu okut veya "_s + m_service.siteHost()
        + u"/tv adresini açıp VEXA kodunu gir."_s;
}

void TvPairingDialogState::start()
{
    if (m_closed)
        return;
    m_pollTimer.stop();
    ++m_generation;
    m_session.reset();
    m_qrImage = QImage();
    m_error.clear();
    // A poll of the former attempt may still be running; it returns on its old generation without
    // touching this flag.
    m_polling = false;
    m_phase = Phase::Starting;
    Q_EMIT changed();
    runDetached(runStart(this, m_generation));
}

void TvPairingDialogState::close()
{
    // Final: start() and poll() return at once from here on.
    m_closed = true;
    ++m_generation;
    m_pollTimer.stop();
}

QCoro::Task<> TvPairingDialogState::runStart(
    QPointer<TvPairingDialogState> self, quint64 generation)
{
    std::optional<TvPairingSession> session;
    try {
        // QCoro runs a task at once up to its first suspension, so self still lives here; after
        // the wait it must be tested.
        QCoro::Task<TvPairingSession> starting = self->m_service.start();
        session = co_await std::move(starting);
    } catch (...) {
        // Shown as the fixed text below.
    }
    if (!self || self->m_closed || self->m_generation != generation)
        co_return;
    if (!session) {
        self->fail(QString::fromUtf16(kStartFailed));
        co_return;
    }
    self->m_session = std::move(session);
    // qrUrl() reads m_session, so the session has to be stored first.
    self->m_qrImage = renderQrCode(self->qrUrl());
    self->m_phase = Phase::Polling;
    Q_EMIT self->changed();
    self->m_pollTimer.start();
}

void TvPairingDialogState::poll()
{
    if (m_polling || !m_session || m_closed)
        return;
    // Expiry is noticed on a timer tick, before the next request, and not at the moment it
    // happens.
    if (m_session->isExpired(m_clock())) {
        fail(QString::fromUtf16(kExpired));
        return;
    }
    m_polling = true;
    runDetached(runPoll(this, m_generation));
}

QCoro::Task<> TvPairingDialogState::runPoll(QPointer<TvPairingDialogState> self, quint64 generation)
{
    std::optional<TvPairingTransfer> transfer;
    bool failed = false;
    // A copy, as start() may reset m_session while the request runs.
    const TvPairingSession session = *self->m_session;
    try {
        QCoro::Task<std::optional<TvPairingTransfer>> polling = self->m_service.poll(session);
        transfer = co_await std::move(polling);
    } catch (...) {
        failed = true;
    }
    if (!self || self->m_generation != generation)
        co_return;
    self->m_polling = false;
    if (self->m_closed)
        co_return;
    if (failed) {
        self->fail(QString::fromUtf16(kPollFailed));
        co_return;
    }
    // No transfer yet: the timer keeps running and a later tick asks again.
    if (!transfer)
        co_return;
    // The result and the phase are set before the signals, so that their slots read the finished
    // state.
    self->m_pollTimer.stop();
    self->m_result = TvPairingResult{ session, *transfer };
    self->m_phase = Phase::Finished;
    Q_EMIT self->changed();
    Q_EMIT self->finished();
}

void TvPairingDialogState::fail(const QString &message)
{
    m_pollTimer.stop();
    m_error = message;
    m_phase = Phase::Failed;
    Q_EMIT changed();
}

} // namespace vexa
