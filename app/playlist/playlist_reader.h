#pragma once

// Reading a playlist into catalogue items: from a download, a file or any
// other byte stream. Parsing stays on the interface thread but yields to the
// event loop after every 8 ms of work and reports progress at most every
// 100 ms, so a playlist of a few hundred thousand entries neither freezes
// the interface nor floods it.

#include "core/http_request.h"
#include "models/catalog_load_progress.h"
#include "models/media_content.h"
#include "playlist/import_cancellation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QFile>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace vexa {

// Delivers a playlist's bytes in pieces of any size.
class PlaylistByteStream
{
public:
    virtual ~PlaylistByteStream() = default;
    // The next piece, valid until the next call; empty at the end. Fails
    // with the stream's own error.
    virtual QCoro::Task<QByteArrayView> next() = 0;
};

// Bytes already in memory (a transfer from a phone, tests), in pieces of
// pieceSize.
class MemoryPlaylistStream : public PlaylistByteStream
{
public:
    explicit MemoryPlaylistStream(QByteArray data, qsizetype pieceSize = 64 * 1024);
    QCoro::Task<QByteArrayView> next() override;

private:
    QByteArray m_data;
    qsizetype m_pieceSize;
    qsizetype m_offset = 0;
};

// A local file, read 64 KiB at a time into one reused buffer. A file that
// cannot be opened or read fails with an AppError.
class FilePlaylistStream : public PlaylistByteStream
{
public:
    explicit FilePlaylistStream(const QString &path);
    QCoro::Task<QByteArrayView> next() override;

private:
    QFile m_file;
    QByteArray m_buffer;
    bool m_opened = false;
};

struct PlaylistCallbacks
{
    // Counts by kind: zero at the start, then at most every 100 ms, then the
    // final counts with the total. May be empty.
    CatalogProgressCallback onCatalogProgress;
    // Called once, after a successful parse, with the header's guide address
    // or none (always none for an HLS playlist).
    std::function<void(const std::optional<QUrl> &)> onGuideAddress;
    // How many distinct items have been read so far.
    std::function<void(qint64)> onItemCount;
};

// Parses a playlist as its bytes arrive. uri is the base for relative entries
// (a local playlist's file: address allows file: entries; a remote one never
// does). Fails with FormatError for a web page or a list without "#EXTM3U",
// with ImportCancelled once the token is cancelled (checked before every
// 16 KiB of input), or with the stream's own error.
QCoro::Task<QList<MediaContent>> parsePlaylistStream(std::unique_ptr<PlaylistByteStream> stream,
    QUrl uri, std::shared_ptr<ImportCancellation> cancellation, PlaylistCallbacks callbacks);

// Downloads an http(s) playlist with a client of its own (no User-Agent, size
// limit or redirect policy of ours) and parses the body as it arrives. Any
// status but 200 fails with "Kaynak sunucusu listeyi döndürmedi."; time
// limits fail with HttpTimeoutError, a broken connection with
// HttpConnectionError. Cancelling the token aborts the download at once and
// ends with ImportCancelled.
QCoro::Task<QList<MediaContent>> fetchPlaylist(QUrl uri,
    std::shared_ptr<ImportCancellation> cancellation, PlaylistCallbacks callbacks,
    HttpTimeLimits limits = {});

} // namespace vexa
