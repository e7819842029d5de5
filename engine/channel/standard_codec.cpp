/*
 * Converts values to the tagged byte layout and back. Writer visits a value and appends to one
 * growing buffer, calling itself for the elements of lists and maps. Reader walks a span with a
 * single position that only take() moves, so the bounds check there covers every read. Strings
 * pass isValidUtf8 in both directions. A FormatError leaves a Writer or Reader part-way through,
 * so the object has to be dropped, as encodeValue and decodeValue do with their local ones.
 */
#include "standard_codec.h"

#include <bit>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace vexa::channel {

namespace {

enum Tag : std::uint8_t {
    TagNull = 0x00,
    TagFalse = 0x01,
    TagTrue = 0x02,
    TagInteger = 0x03,
    TagDouble = 0x04,
    TagString = 0x05,
    TagList = 0x06,
    TagMap = 0x07,
};

// Shifting makes the order independent of the host's own byte order: 0x0102 is written as 02 01
// and six zero bytes.
void writeLittleEndian(std::vector<std::uint8_t> &out, std::uint64_t bits)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Needs at least 8 bytes; the callers pass take(8), which throws when fewer are left.
std::uint64_t readLittleEndian(std::span<const std::uint8_t> bytes)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= std::uint64_t{ bytes[i] } << (8 * i);
    return bits;
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t codePoint;
        // The smallest code point that needs this length. A smaller result means an overlong form:
        // C0 80 decodes to 0, which is below 0x80, and is refused.
        std::uint32_t minimum;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        } else {
            // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
            return false;
        }
        // A sequence cut off by the end of the text fails here, which keeps the loop below inside
        // the text.
        if (size - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < minimum || codePoint > 0x10FFFF
            || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

void Writer::writeSize(std::size_t size)
{
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw FormatError("value too large for the channel encoding");
    // The body runs once even for zero, which takes one byte. For 300 the low seven bits are 0x2C,
    // written as AC because more follows, and the rest is written as 02.
    do {
        std::uint8_t byte = size & 0x7F;
        size >>= 7;
        if (size != 0)
            byte |= 0x80;
        m_bytes.push_back(byte);
    } while (size != 0);
}

void Writer::writeString(std::string_view text)
{
    if (!isValidUtf8(text))
        throw FormatError("string is not valid UTF-8");
    // The size counts bytes, not characters, and matches what readStringView takes.
    writeSize(text.size());
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

void Writer::writeValue(const Value &value)
{
    struct Visitor
    {
        Writer &writer;
        void operator()(std::monostate) { writer.writeByte(TagNull); }
        void operator()(bool flag) { writer.writeByte(flag ? TagTrue : TagFalse); }
        void operator()(std::int64_t number)
        {
            writer.writeByte(TagInteger);
            writeLittleEndian(writer.m_bytes, static_cast<std::uint64_t>(number));
        }
        void operator()(double number)
        {
            writer.writeByte(TagDouble);
            // Copies the bit pattern rather than converting the number, so negative zero and NaN
            // bits are kept.
            writeLittleEndian(writer.m_bytes, std::bit_cast<std::uint64_t>(number));
        }
        void operator()(const std::string &text)
        {
            writer.writeByte(TagString);
            writer.writeString(text);
        }
        void operator()(const List &list)
        {
            writer.writeByte(TagList);
            writer.writeSize(list.size());
            for (const Value &element : list)
                writer.writeValue(element);
        }
        void operator()(const Map &map)
        {
            writer.writeByte(TagMap);
            writer.writeSize(map.size());
            // Keys are written without a tag, since they can only be strings; the reader relies on
            // this and calls readStringView directly.
            for (const auto &[key, element] : map.entries()) {
                writer.writeString(key);
                writer.writeValue(element);
            }
        }
    };
    std::visit(Visitor{ *this }, value.storage());
}

std::span<const std::uint8_t> Reader::take(std::size_t count)
{
    // Compared with what is left rather than by adding to m_position, a sum that could wrap for a
    // huge count. The position does not move on failure.
    if (count > remaining())
        throw FormatError("truncated channel message");
    auto part = m_bytes.subspan(m_position, count);
    m_position += count;
    return part;
}

std::uint8_t Reader::readByte()
{
    return take(1)[0];
}

std::uint32_t Reader::readSize()
{
    std::uint64_t size = 0;
    // At most five bytes, with shifts 0 to 28. The fifth can reach past bit 31, hence the 64-bit
    // sum and the check below: FF FF FF FF 0F gives 2^32 - 1, while 10 as the last byte gives 2^32
    // and throws.
    for (int shift = 0; shift < 35; shift += 7) {
        const std::uint8_t byte = readByte();
        size |= std::uint64_t{ byte & 0x7Fu } << shift;
        if ((byte & 0x80) == 0) {
            if (size > std::numeric_limits<std::uint32_t>::max())
                throw FormatError("size out of range");
            return static_cast<std::uint32_t>(size);
        }
    }
    // Reached when the fifth byte still announces another one.
    throw FormatError("size out of range");
}

// The view points into the caller's buffer and is valid only as long as that buffer is; readString
// makes the copy that may outlive it.
std::string_view Reader::readStringView()
{
    const std::uint32_t size = readSize();
    const auto bytes = take(size);
    const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    if (!isValidUtf8(text))
        throw FormatError("string is not valid UTF-8");
    return text;
}

std::string Reader::readString()
{
    return std::string(readStringView());
}

Value Reader::readValue()
{
    return readValue(0);
}

Value Reader::readValue(int depth)
{
    // The outermost value has depth 0, so a value inside 64 containers is still read and one
    // inside 65 throws. This bounds the recursion, and with it the stack, whatever the input.
    if (depth > kMaxNesting)
        throw FormatError("channel value nested too deeply");
    switch (readByte()) {
    case TagNull:
        return Value();
    case TagFalse:
        return Value(false);
    case TagTrue:
        return Value(true);
    case TagInteger:
        return Value(static_cast<std::int64_t>(readLittleEndian(take(8))));
    case TagDouble:
        return Value(std::bit_cast<double>(readLittleEndian(take(8))));
    case TagString:
        return Value(readString());
    case TagList: {
        const std::uint32_t count = readSize();
        // Every element takes at least one byte; a larger count is a lie
        // that must not become a huge allocation.
        if (count > remaining())
            throw FormatError("truncated channel message");
        List list;
        list.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            list.push_back(readValue(depth + 1));
        return Value(std::move(list));
    }
    case TagMap: {
        const std::uint32_t count = readSize();
        // An entry takes at least two bytes, the size of an empty key and the tag of its value, so
        // 5 remaining bytes allow 2 entries at most. Halving the remainder avoids doubling count,
        // which could wrap in 32 bits.
        if (count > remaining() / 2)
            throw FormatError("truncated channel message");
        // Keys are checked against views into the buffer, so a large map
        // costs one hash look-up per key, not a scan of the keys so far.
        std::vector<Map::Entry> entries;
        entries.reserve(count);
        std::unordered_set<std::string_view> seen;
        seen.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::string_view key = readStringView();
            if (!seen.insert(key).second)
                throw FormatError("duplicate map key");
            Value element = readValue(depth + 1);
            entries.emplace_back(std::string(key), std::move(element));
        }
        return Value(Map(std::move(entries)));
    }
    default:
        throw FormatError("unknown channel value type");
    }
}

void Reader::expectEnd() const
{
    if (remaining() != 0)
        throw FormatError("trailing bytes after channel message");
}

std::vector<std::uint8_t> encodeValue(const Value &value)
{
    Writer writer;
    writer.writeValue(value);
    return writer.take();
}

Value decodeValue(std::span<const std::uint8_t> bytes)
{
    Reader reader(bytes);
    Value value = reader.readValue();
    // Makes it exactly one value: the byte 00 decodes to null, but 00 00 throws here.
    reader.expectEnd();
    return value;
}

} // namespace vexa::channel
