#pragma once

#include "channel_value.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vexa::channel {

// A method call on a channel: the method name and one argument value.
// Encoded as a string value (the name) followed by the argument value, in the
// layout of standard_codec.h.
struct MethodCall
{
    std::string method;
    Value arguments;

    friend bool operator==(const MethodCall &, const MethodCall &) = default;
};

// The answer to a method call. Encoded as one envelope byte, then:
//   0x00 success          the result value
//   0x01 error            code (string value), message (string value),
//                         details (any value)
//   0x02 not implemented  nothing
class MethodReply
{
public:
    enum class Kind { Success, Error, NotImplemented };

    static MethodReply success(Value result = Value());
    static MethodReply error(std::string code, std::string message, Value details = Value());
    static MethodReply notImplemented();

    Kind kind() const { return m_kind; }
    const Value &result() const { return m_result; }
    const std::string &errorCode() const { return m_errorCode; }
    const std::string &errorMessage() const { return m_errorMessage; }
    const Value &errorDetails() const { return m_errorDetails; }

    friend bool operator==(const MethodReply &, const MethodReply &) = default;

private:
    Kind m_kind = Kind::NotImplemented;
    Value m_result;
    std::string m_errorCode;
    std::string m_errorMessage;
    Value m_errorDetails;
};

std::vector<std::uint8_t> encodeMethodCall(const MethodCall &call);
// Throws FormatError for anything but one well-formed call.
MethodCall decodeMethodCall(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> encodeMethodReply(const MethodReply &reply);
// Throws FormatError for anything but one well-formed reply.
MethodReply decodeMethodReply(std::span<const std::uint8_t> bytes);

} // namespace vexa::channel
