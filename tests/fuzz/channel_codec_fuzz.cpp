// Decodes arbitrary bytes as a channel value, a method call and a method
// reply. Whatever decodes must encode again, and that encoding must come
// back byte for byte through a second decode and encode.
#include "method_codec.h"
#include "standard_codec.h"

#include <cstdio>
#include <cstdlib>

namespace {

using Bytes = std::vector<std::uint8_t>;

void expectStable(const Bytes &first, const Bytes &second, const char *what)
{
    if (first != second) {
        std::fprintf(stderr, "%s: re-encoding changed the bytes\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vexa::channel;
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const Bytes encoded = encodeValue(decodeValue(bytes));
        expectStable(encoded, encodeValue(decodeValue(encoded)), "value");
    } catch (const FormatError &) {
    }
    try {
        const Bytes encoded = encodeMethodCall(decodeMethodCall(bytes));
        expectStable(encoded, encodeMethodCall(decodeMethodCall(encoded)), "call");
    } catch (const FormatError &) {
    }
    try {
        const Bytes encoded = encodeMethodReply(decodeMethodReply(bytes));
        expectStable(encoded, encodeMethodReply(decodeMethodReply(encoded)), "reply");
    } catch (const FormatError &) {
    }
    return 0;
}
