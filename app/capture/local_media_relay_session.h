#pragma once

#include "capture/loopback_http_server.h"
#include "capture/media_relay_session.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>

#include <memory>

namespace vexa {

// The stream relay: one source address, relayed byte for byte to the engine
// under http://127.0.0.1:<port>/<token>/stream and teed into the recording.
// A new engine request replaces the one being served (the engine reconnects
// when it seeks); the old source transfer is aborted.
class LocalMediaRelaySession final : public QObject, public MediaRelaySession
{
    Q_OBJECT
public:
    ~LocalMediaRelaySession() override;

    static MediaRelaySourceKind classify(const QUrl &address);
    static bool isProbableHlsUri(const QUrl &address);
    static std::unique_ptr<LocalMediaRelaySession> start(
        const QUrl &sourceUri, const MediaRelayOptions &options = {});

    QUrl playbackUri() const override;
    qint64 recordedBytes() const override { return m_sink.bytes(); }
    bool recordingSupported() const override { return true; }
    QCoro::Task<> startRecording(QString file) override;
    QCoro::Task<MediaRelayRecording> stopRecording() override;
    QCoro::Task<> dispose() override;

private:
    LocalMediaRelaySession(QUrl source, const MediaRelayOptions &options);
    QCoro::Task<> handleRequest(LoopbackHttpExchange *exchange);
    QCoro::Task<> serve(
        LoopbackHttpExchange *exchange, HttpRequest *source, QPointer<LocalMediaRelaySession> self);
    void disposeNow();
    void engineGone();

    QUrl m_source;
    MediaRelayOptions m_options;
    std::shared_ptr<QNetworkAccessManager> m_client;
    std::unique_ptr<LoopbackHttpServer> m_server;
    relay::RecordingSink m_sink;
    QPointer<LoopbackHttpExchange> m_activeRequest;
    HttpRequest *m_activeSource = nullptr;
    quint64 m_generation = 0;
    bool m_disposed = false;
};

} // namespace vexa
