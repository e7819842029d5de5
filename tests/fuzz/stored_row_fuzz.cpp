// A stored item row read by the streaming reader and by the document reader
// (json::parse, then MediaContent::fromJson): both refuse it, or both give
// the same item.

#include "library/media_content_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Outcome
{
    bool read = false;
    QByteArray json;
    bool storedIsLive = false;
    qint64 runtime = 0;
    double confidence = 0;
    bool operator==(const Outcome &) const = default;
};

Outcome describe(const vexa::MediaContent &item)
{
    return Outcome{ true, vexa::json::dump(item.toJson()), item.storedIsLive(),
        item.metadataRuntime().count(), item.metadataConfidence() };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    Outcome streamed;
    Outcome document;
    try {
        vexa::MediaContentReader reader;
        streamed = describe(reader.read(text));
    } catch (const vexa::RecordFormatError &) {
    }
    try {
        document = describe(vexa::MediaContent::fromJson(vexa::json::parse(text)));
    } catch (const vexa::RecordFormatError &) {
    }
    if (!(streamed == document)) {
        std::fprintf(stderr, "reader: %d %s\ndocument: %d %s\n", streamed.read,
            streamed.json.constData(), document.read, document.json.constData());
        std::abort();
    }
    return 0;
}
