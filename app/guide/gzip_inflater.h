#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <memory>

namespace vexa {

// Streaming gzip decoder. Output is handed on in pieces of at most
// outputPieceSize bytes as it is produced, so a consumer that throws (for a
// size cap) stops the inflation at once and a small body that inflates to a
// huge one is never inflated whole. Concatenated gzip members are read one
// after another. Corrupt or truncated input throws GzipError.
class GzipInflater
{
public:
    class GzipError : public std::exception
    {
    public:
        const char *what() const noexcept override { return "corrupt gzip data"; }
    };

    using Sink = std::function<void(QByteArray piece)>;

    explicit GzipInflater(Sink sink, qsizetype outputPieceSize = 64 * 1024);
    ~GzipInflater();
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;

    void feed(QByteArrayView compressed);
    // Fails when the input ended inside a member.
    void finish();

    qint64 inflatedBytes() const { return m_inflated; }

    // True when the bytes begin with the gzip magic number.
    static bool isGzip(QByteArrayView firstBytes);

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    Sink m_sink;
    qsizetype m_pieceSize;
    qint64 m_inflated = 0;
    bool m_inMember = false;
};

} // namespace vexa
