#pragma once

#include "channel_value.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vexa::channel {

// The standard encoding of channel values. Both ends of every channel use it,
// so the layout below is a contract; change it only together with a new
// engine.
//
//   value   := tag payload
//   tag     := one byte
//     0x00  null       no payload
//     0x01  false      no payload
//     0x02  true       no payload
//     0x03  integer    8 bytes, little-endian two's complement
//     0x04  double     8 bytes, little-endian IEEE 754 binary64
//     0x05  string     size, then that many bytes of UTF-8
//     0x06  list       size (element count), then that many values
//     0x07  map        size (entry count), then per entry: a key (size, then
//                      that many bytes of UTF-8) and a value
//   size    := unsigned LEB128: 7 bits per byte, lowest group first, high bit
//              set on every byte but the last; at most 5 bytes and at most
//              2^32 - 1.
//
// A decoder accepts exactly one value spanning the whole buffer. It refuses
// unknown tags, truncated payloads, sizes beyond the bytes left, over-long
// sizes, invalid UTF-8, duplicate map keys and nesting deeper than
// `kMaxNesting`.

inline constexpr int kMaxNesting = 64;

class FormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads values and sizes from a byte span, never past its end.
class Reader
{
public:
    explicit Reader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    Value readValue();
    std::uint8_t readByte();
    std::uint32_t readSize();
    std::string readString();
    std::size_t remaining() const { return m_bytes.size() - m_position; }
    // Throws unless every byte has been read.
    void expectEnd() const;

private:
    Value readValue(int depth);
    // A view into the buffer, checked to be UTF-8.
    std::string_view readStringView();
    std::span<const std::uint8_t> take(std::size_t count);

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

class Writer
{
public:
    void writeValue(const Value &value);
    void writeByte(std::uint8_t byte) { m_bytes.push_back(byte); }
    void writeSize(std::size_t size);
    void writeString(std::string_view text);

    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

std::vector<std::uint8_t> encodeValue(const Value &value);
// Throws FormatError for anything but exactly one well-formed value.
Value decodeValue(std::span<const std::uint8_t> bytes);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or
// code points above U+10FFFF).
bool isValidUtf8(std::string_view text);

} // namespace vexa::channel
