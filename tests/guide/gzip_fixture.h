/*
 * Compresses in a single deflate call, into a buffer that deflateBound sizes for the worst case,
 * so that no output loop is needed.
 */
#pragma once

// Packs test bodies as gzip members, as guide servers send them.

#include <QByteArray>

#include <zlib.h>

namespace vexa::test {

inline QByteArray gzip(const QByteArray &data, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer.
    deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace vexa::test
