#pragma once

// The loopback relay through which the media engine reads a stream while
// every byte that passes can be copied into a recording file. The player
// that starts a relay owns it and disposes it.

#include "core/app_error.h"
#include "core/http_request.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFile>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace vexa {

struct MediaRelayRecording
{
    QString file;
    qint64 bytes = 0;
};

enum class MediaRelaySourceKind { Direct, Hls, Unsupported };

// A state the caller must not be in ("Relay kapatıldı.", "Kayıt başlatılmadı.").
class MediaRelayStateError : public AppError
{
public:
    using AppError::AppError;
};

// The operation cannot be done for this source.
class MediaRelayUnsupportedError : public AppError
{
public:
    using AppError::AppError;
};

// A wrong argument; name() is the argument's name.
class MediaRelayArgumentError : public AppError
{
public:
    MediaRelayArgumentError(QString name, QString message);
    const QString &name() const { return m_name; }

private:
    QString m_name;
};

struct MediaRelayOptions
{
    // The body limit is the longest silence of a source before it is dropped.
    HttpTimeLimits limits{ .connect = std::chrono::seconds(15),
        .open = std::chrono::seconds(20),
        .head = std::chrono::seconds(20),
        .bodyIdle = std::chrono::seconds(30) };
    // Longest wait for a missing HLS segment before the recording skips it.
    std::chrono::milliseconds segmentGapWait{ 8000 };
};

class MediaRelaySession
{
public:
    virtual ~MediaRelaySession() = default;

    // The loopback address that the engine opens instead of the source.
    virtual QUrl playbackUri() const = 0;
    // Bytes written to the current recording file (0 after a start).
    virtual qint64 recordedBytes() const = 0;
    virtual bool recordingSupported() const = 0;
    // Starts copying into file; nothing changes while a recording is open.
    virtual QCoro::Task<> startRecording(QString file) = 0;
    virtual QCoro::Task<MediaRelayRecording> stopRecording() = 0;
    // Stops the relay for good: the source transfer is aborted and every
    // connection is dropped.
    virtual QCoro::Task<> dispose() = 0;
};

// The HLS relay for playlist addresses, the stream relay for every other
// http or https address; MediaRelayArgumentError for other schemes.
std::unique_ptr<MediaRelaySession> startMediaRelay(
    const QUrl &source, const MediaRelayOptions &options = {});

namespace relay {

// True for the four playlist content types (parameters ignored).
bool isHlsContentType(const QByteArray &contentType);
bool isHopByHopHeader(const QByteArray &lowerName);
// The end-to-end headers of a source answer that are passed to the engine.
const QList<QByteArray> &forwardedHeaders();
HttpFailureTexts sourceFailureTexts();

// A recording file opened for appending, with its byte count.
class RecordingSink
{
public:
    ~RecordingSink();
    // Creates the folder, replaces an existing file and opens it.
    void open(const QString &path);
    bool isOpen() const;
    const QString &path() const { return m_path; }
    qint64 bytes() const { return m_bytes; }
    // A failed write counts nothing; the recording then shows fewer bytes.
    void append(QByteArrayView data);
    // Flushes and closes; answers the recording and forgets the file.
    MediaRelayRecording close();

private:
    std::unique_ptr<QFile> m_file;
    QString m_path;
    qint64 m_bytes = 0;
};

} // namespace relay

} // namespace vexa
