// The M3U parser fed the same bytes whole and in pieces whose sizes the input
// chooses: the items, the guide address and any failure must be the same.

#include "core/app_error.h"
#include "playlist/m3u_parser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

struct Outcome
{
    QByteArray items;
    QString guide;
    QString failure;
    bool operator==(const Outcome &) const = default;
};

template <typename Feed> Outcome parse(Feed &&feed)
{
    Outcome outcome;
    try {
        vexa::M3uParser parser(QUrl(u"http://p.tv/lists/a.m3u"_s));
        feed(parser);
        parser.close();
        for (const vexa::MediaContent &item : parser.finish())
            outcome.items += vexa::json::dump(item.toJson()) + '\n';
        if (const std::optional<QUrl> guide = parser.guideAddress())
            outcome.guide = guide->toString();
    } catch (const vexa::AppError &error) {
        outcome.failure = error.message();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte seeds the piece sizes; the rest is the playlist.
    std::uint32_t state = data[0] * 2654435761u + 1;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    const Outcome whole = parse([&](vexa::M3uParser &parser) { parser.feed(bytes); });
    const Outcome pieces = parse([&](vexa::M3uParser &parser) {
        for (qsizetype offset = 0; offset < bytes.size();) {
            state = state * 1103515245u + 12345u;
            const qsizetype length
                = std::min<qsizetype>(1 + (state >> 16) % 40, bytes.size() - offset);
            parser.feed(bytes.sliced(offset, length));
            offset += length;
        }
    });
    if (!(whole == pieces)) {
        std::fprintf(stderr, "whole: %s|%s\npieces: %s|%s\n", qPrintable(whole.failure),
            whole.items.constData(), qPrintable(pieces.failure), pieces.items.constData());
        std::abort();
    }
    return 0;
}
