/*
 * Turns a gzip byte stream into plain pieces for a sink, in whatever chunks the input arrives.
 * Each feed call runs zlib until its input is used up and no full output piece is pending. The
 * in-member flag outlives the call, so a member may span many chunks, and finish, called last,
 * uses it to tell a complete stream from a cut one.
 */
#include "guide/gzip_inflater.h"

#include <zlib.h>

namespace vexa {

struct GzipInflater::Stream
{
    // Zeroed because inflateInit2 reads the allocator fields, where null selects zlib's own.
    z_stream z{};
    bool initialised = false;
    ~Stream()
    {
        if (initialised)
            inflateEnd(&z);
    }
};

GzipInflater::GzipInflater(Sink sink, qsizetype outputPieceSize)
    : m_stream(std::make_unique<Stream>())
    , m_sink(std::move(sink))
    , m_pieceSize(outputPieceSize)
{
    // 16 + MAX_WBITS: a gzip header and trailer, never raw or zlib data.
    if (inflateInit2(&m_stream->z, 16 + MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
    // Set only after success, so a throwing constructor never reaches inflateEnd.
    m_stream->initialised = true;
}

GzipInflater::~GzipInflater() = default;

bool GzipInflater::isGzip(QByteArrayView firstBytes)
{
    // The casts matter where char is signed: 0x8B would compare as a negative number.
    return firstBytes.size() >= 2 && quint8(firstBytes[0]) == 0x1F && quint8(firstBytes[1]) == 0x8B;
}

void GzipInflater::feed(QByteArrayView compressed)
{
    z_stream &z = m_stream->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    z.avail_in = uInt(compressed.size());
    // An empty chunk opens no member, so finish accepts input of no bytes.
    bool more = z.avail_in > 0;
    while (more) {
        if (!m_inMember) {
            if (inflateReset(&z) != Z_OK)
                throw GzipError();
            m_inMember = true;
        }
        // A new buffer each round, since the sink takes the last one over.
        QByteArray piece(m_pieceSize, Qt::Uninitialized);
        z.next_out = reinterpret_cast<Bytef *>(piece.data());
        z.avail_out = uInt(piece.size());
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            throw GzipError();
        const qsizetype produced = piece.size() - qsizetype(z.avail_out);
        if (status == Z_STREAM_END)
            m_inMember = false;
        // A full piece may leave more output inside zlib even without input.
        more = z.avail_in > 0 || (m_inMember && produced == m_pieceSize);
        // No progress was possible, as after output that exactly filled the previous piece; this
        // is not corruption.
        if (status == Z_BUF_ERROR && produced == 0)
            more = false;
        if (produced > 0) {
            piece.truncate(produced);
            // Counted before the sink runs, so a sink that reads inflatedBytes sees its own piece
            // included.
            m_inflated += produced;
            m_sink(std::move(piece));
        }
    }
    z.next_in = nullptr;
    z.avail_in = 0;
}

void GzipInflater::finish()
{
    if (m_inMember)
        throw GzipError();
}

} // namespace vexa
