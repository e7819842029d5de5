/*
 * Picks the relay that fits a source address and holds what relays share: rules for the source's
 * headers, failure texts and the sink that writes a recording. A sink goes through open, append
 * and close, and may then be opened again.
 */
#include "capture/media_relay_session.h"

#include "capture/hls_media_relay_session.h"
#include "capture/local_media_relay_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace vexa {

MediaRelayArgumentError::MediaRelayArgumentError(QString name, QString message)
    : AppError(std::move(message))
    , m_name(std::move(name))
{
}

std::unique_ptr<MediaRelaySession> startMediaRelay(
    const QUrl &source, const MediaRelayOptions &options)
{
    // Unsupported addresses also go to the local relay, whose start throws the argument error for
    // them.
    if (LocalMediaRelaySession::classify(source) == MediaRelaySourceKind::Hls)
        return HlsMediaRelaySession::start(source, options);
    return LocalMediaRelaySession::start(source, options);
}

namespace relay {

bool isHlsContentType(const QByteArray &contentType)
{
    // Parameters and letter case do not count: "Audio/MPEGURL; charset=utf-8" is compared as
    // "audio/mpegurl".
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    return type == "application/vnd.apple.mpegurl" || type == "application/x-mpegurl"
        || type == "audio/mpegurl" || type == "audio/x-mpegurl";
}

// The comparison is exact, so the caller must pass the name in lower case.
bool isHopByHopHeader(const QByteArray &lowerName)
{
    static const QList<QByteArray> names{ "connection", "keep-alive", "proxy-authenticate",
        "proxy-authorization", "te", "trailer", "transfer-encoding", "upgrade", "host" };
    return names.contains(lowerName);
}

// The content length is not listed, because the local relay forwards it only for status 200 and
// 206.
const QList<QByteArray> &forwardedHeaders()
{
    // What a media engine reads from an answer; cookies and the like stay
    // with the source.
    static const QList<QByteArray> names{ "content-type", "content-range", "accept-ranges",
        "content-encoding", "content-disposition", "last-modified", "etag", "cache-control",
        "expires", "icy-name", "icy-description", "icy-genre", "icy-br", "icy-url" };
    return names;
}

HttpFailureTexts sourceFailureTexts()
{
    return { .connection = u"Kaynak akışı açılamadı."_s,
        .timeout = u"Kaynak akışı açılamadı."_s,
        .tooLarge = u"Geçersiz HLS listesi."_s };
}

RecordingSink::~RecordingSink() = default;

void RecordingSink::open(const QString &path)
{
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    // An earlier recording at the same path is lost here.
    QFile::remove(path);
    // Set before the file is opened, so isOpen stays true after a failed open and close still
    // returns a result.
    m_file = std::make_unique<QFile>(path);
    m_path = path;
    m_bytes = 0;
    // A file that cannot be opened records nothing; the zero byte count
    // reports it.
    if (!m_file->open(QIODevice::WriteOnly))
        qWarning("a recording file could not be opened");
}

bool RecordingSink::isOpen() const
{
    return m_file != nullptr;
}

void RecordingSink::append(QByteArrayView data)
{
    if (!m_file || !m_file->isOpen() || data.isEmpty())
        return;
    const qint64 written = m_file->write(data.data(), data.size());
    // Only bytes the file accepted are counted; a failed write returns -1 and leaves the total
    // alone.
    if (written > 0)
        m_bytes += written;
}

MediaRelayRecording RecordingSink::close()
{
    // Filled before the path is cleared. The byte count is not reset here, so it can still be read
    // until the next open.
    MediaRelayRecording recording{ .file = m_path, .bytes = m_bytes };
    if (m_file) {
        m_file->flush();
        m_file->close();
    }
    m_file.reset();
    m_path.clear();
    return recording;
}

} // namespace relay
} // namespace vexa
