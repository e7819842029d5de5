#pragma once

#include "capture/loopback_http_server.h"
#include "capture/media_relay_session.h"

#include <QHash>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>
#include <optional>

namespace vexa {

enum class HlsRecordingBlockReason { FragmentedMp4, KeyFormat, SampleAes, Encrypted };

QString hlsBlockReasonName(HlsRecordingBlockReason reason);

struct HlsSupportReport
{
    bool isPlaylist = false;
    bool encrypted = false;
    bool keySystem = false;
    bool fragmentedMp4 = false;

    static HlsSupportReport inspect(const QString &playlist);
};

// The relay for HLS sources: every playlist that passes is rewritten so that
// each address in it points back here under a short id; segments, keys and
// initialisation sections pass through unchanged. While a recording is open,
// the media segments of the main rendition are appended to it once each, in
// media-sequence order. A segment that does not arrive within the gap wait
// is skipped so that the recording goes on.
class HlsMediaRelaySession final : public QObject, public MediaRelaySession
{
    Q_OBJECT
public:
    ~HlsMediaRelaySession() override;

    static std::unique_ptr<HlsMediaRelaySession> start(
        const QUrl &sourceUri, const MediaRelayOptions &options = {});

    QUrl playbackUri() const override;
    qint64 recordedBytes() const override { return m_sink.bytes(); }
    bool recordingSupported() const override { return !m_blockReason.has_value(); }
    QCoro::Task<> startRecording(QString file) override;
    QCoro::Task<MediaRelayRecording> stopRecording() override;
    QCoro::Task<> dispose() override;

    std::optional<HlsRecordingBlockReason> blockReason() const { return m_blockReason; }

    // Rewrites a playlist fetched from base, registering every address in it;
    // exposed for tests.
    QString rewritePlaylist(const QString &text, const QUrl &base, bool alternate);
    // Hands a finished segment file (in a folder of its own, which is removed
    // once used) to the recording; exposed for tests.
    void commitSegment(qint64 sequence, const QString &segmentFile);

private:
    enum class ResourceType { Playlist, Segment, Key, Init };
    struct Resource
    {
        QUrl uri;
        ResourceType type = ResourceType::Playlist;
        std::optional<qint64> sequence;
        // Separate renditions (audio, subtitles) are served, not recorded.
        bool alternate = false;
    };

    HlsMediaRelaySession(const QUrl &source, const MediaRelayOptions &options);
    QString registerResource(
        const QUrl &uri, ResourceType type, std::optional<qint64> sequence, bool alternate);
    QUrl localUri(const QString &id) const;
    QCoro::Task<> handle(LoopbackHttpExchange *exchange);
    QCoro::Task<> servePlaylist(LoopbackHttpExchange *exchange, HttpRequest *source,
        Resource resource, QPointer<HlsMediaRelaySession> self);
    QCoro::Task<> serveResource(LoopbackHttpExchange *exchange, HttpRequest *source,
        Resource resource, QPointer<HlsMediaRelaySession> self);
    void drainPending();
    void skipGap();
    void clearPending();
    void disposeNow();

    MediaRelayOptions m_options;
    std::shared_ptr<QNetworkAccessManager> m_client;
    std::unique_ptr<LoopbackHttpServer> m_server;
    QHash<QString, Resource> m_resources;
    QHash<QString, QString> m_ids;
    qint64 m_nextId = 1;

    relay::RecordingSink m_sink;
    QSet<qint64> m_appendedSequences;
    QMap<qint64, QString> m_pendingSegments;
    std::optional<qint64> m_nextSequence;
    QTimer m_gapTimer;
    std::optional<HlsRecordingBlockReason> m_blockReason;
    QSet<HttpRequest *> m_transfers;
    bool m_disposed = false;
};

} // namespace vexa
