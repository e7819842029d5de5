/*
 * Translates calls and replies to and from bytes on top of the standard codec's Reader and Writer.
 * A call is two values back to back; a reply starts with an envelope byte that decides what
 * follows. The decoders read in the order in which the encoders write and then insist that the
 * buffer is used up, so a change on one side needs the same change on the other.
 */
#include "method_codec.h"

#include "standard_codec.h"

namespace vexa::channel {

namespace {

// Written as a raw byte in front of the values, not as a value tag: 0x01 means error here, but
// false as a tag.
enum Envelope : std::uint8_t {
    EnvelopeSuccess = 0x00,
    EnvelopeError = 0x01,
    EnvelopeNotImplemented = 0x02,
};

// Reads one complete tagged value and then insists on its type, so a well-formed integer or null
// is refused as well.
std::string readStringValue(Reader &reader)
{
    Value value = reader.readValue();
    const std::string *text = value.get<std::string>();
    if (!text)
        throw FormatError("expected a string value");
    return *text;
}

} // namespace

MethodReply MethodReply::success(Value result)
{
    MethodReply reply;
    reply.m_kind = Kind::Success;
    reply.m_result = std::move(result);
    return reply;
}

MethodReply MethodReply::error(std::string code, std::string message, Value details)
{
    MethodReply reply;
    reply.m_kind = Kind::Error;
    reply.m_errorCode = std::move(code);
    reply.m_errorMessage = std::move(message);
    reply.m_errorDetails = std::move(details);
    return reply;
}

MethodReply MethodReply::notImplemented()
{
    // A default-constructed reply already has the kind NotImplemented and empty fields.
    return MethodReply();
}

std::vector<std::uint8_t> encodeMethodCall(const MethodCall &call)
{
    Writer writer;
    writer.writeValue(Value(call.method));
    writer.writeValue(call.arguments);
    return writer.take();
}

MethodCall decodeMethodCall(std::span<const std::uint8_t> bytes)
{
    Reader reader(bytes);
    MethodCall call;
    call.method = readStringValue(reader);
    call.arguments = reader.readValue();
    reader.expectEnd();
    return call;
}

std::vector<std::uint8_t> encodeMethodReply(const MethodReply &reply)
{
    Writer writer;
    switch (reply.kind()) {
    case MethodReply::Kind::Success:
        writer.writeByte(EnvelopeSuccess);
        writer.writeValue(reply.result());
        break;
    case MethodReply::Kind::Error:
        writer.writeByte(EnvelopeError);
        writer.writeValue(Value(reply.errorCode()));
        writer.writeValue(Value(reply.errorMessage()));
        writer.writeValue(reply.errorDetails());
        break;
    case MethodReply::Kind::NotImplemented:
        writer.writeByte(EnvelopeNotImplemented);
        break;
    }
    return writer.take();
}

MethodReply decodeMethodReply(std::span<const std::uint8_t> bytes)
{
    Reader reader(bytes);
    MethodReply reply;
    switch (reader.readByte()) {
    case EnvelopeSuccess:
        reply = MethodReply::success(reader.readValue());
        break;
    case EnvelopeError: {
        // Separate statements fix the order, code before message; as arguments of one call the two
        // reads could run in either order.
        std::string code = readStringValue(reader);
        std::string message = readStringValue(reader);
        reply = MethodReply::error(std::move(code), std::move(message), reader.readValue());
        break;
    }
    case EnvelopeNotImplemented:
        reply = MethodReply::notImplemented();
        break;
    default:
        throw FormatError("unknown reply envelope");
    }
    reader.expectEnd();
    return reply;
}

} // namespace vexa::channel
