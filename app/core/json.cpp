/*
 * Reads and writes records as JSON on top of nlohmann's library. parse() screens the raw text
 * before the library sees it; the typed readers then fetch members through member() and check
 * their type before converting. A wrong shape ends in a RecordFormatError that names the key, or
 * "json" when the text as a whole is refused.
 */
#include "core/json.h"

#include <QStringDecoder>

#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace vexa {

RecordFormatError::RecordFormatError(QString field)
    : AppError(u"Kayıt biçimi geçersiz."_s)
    , m_field(std::move(field))
{
}

QString fromUtf8Kept(QByteArrayView text)
{
    // QString::fromUtf8 drops a leading byte-order mark.
    if (text.startsWith("\xEF\xBB\xBF"))
        return QChar(u'\xFEFF') + QString::fromUtf8(text.sliced(3));
    return QString::fromUtf8(text);
}

namespace json {
namespace {

[[noreturn]] void fail(const char *key)
{
    throw RecordFormatError(QString::fromUtf8(key));
}

// Accepts just what fits a qint64, so the later get<qint64>() cannot wrap: 9223372036854775808 is
// refused, and so is 5.0, which is stored as a real. Unsigned values are tested first because
// is_number_integer() is true for them as well.
bool isInteger(const Json &value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max());
    return value.is_number_integer();
}

// The deepest container nesting of JSON text, counted outside strings; exact
// for well-formed text, and malformed text fails to parse anyway.
int nestingDepth(QByteArrayView text)
{
    // For {"a":[1,"[["]} the answer is 2, as the brackets inside the string do not count.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

} // namespace

// The pointer leads into the object and is valid only while that stays alive and unchanged. A
// value that is not an object has no members, so the answer is null.
const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString requiredString(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        fail(key);
    return fromStd(value->get_ref<const std::string &>());
}

qint64 requiredInteger(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !isInteger(*value))
        fail(key);
    return value->get<qint64>();
}

std::optional<QString> optionalString(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(key);
    return fromStd(value->get_ref<const std::string &>());
}

std::optional<qint64> optionalInteger(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!isInteger(*value))
        fail(key);
    return value->get<qint64>();
}

std::optional<double> optionalNumber(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    // Integers pass too: 5 is read as 5.0.
    if (!value->is_number())
        fail(key);
    return value->get<double>();
}

std::optional<bool> optionalBool(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        fail(key);
    return value->get<bool>();
}

std::optional<std::chrono::microseconds> millisToMicros(qint64 millis)
{
    // Tested before multiplying, since signed overflow is undefined. The limit is
    // 9223372036854775: times 1000 it still fits, and one millisecond more would not.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000;
    if (millis > limit || millis < -limit)
        return std::nullopt;
    return std::chrono::microseconds(millis * 1000);
}

std::chrono::microseconds requiredMillis(const Json &object, const char *key)
{
    const std::optional<std::chrono::microseconds> span
        = millisToMicros(requiredInteger(object, key));
    if (!span)
        fail(key);
    return *span;
}

std::optional<std::chrono::microseconds> optionalMillis(const Json &object, const char *key)
{
    const std::optional<qint64> millis = optionalInteger(object, key);
    if (!millis)
        return std::nullopt;
    const std::optional<std::chrono::microseconds> span = millisToMicros(*millis);
    // A value that is present but too large fails here; none is kept for a missing or null member.
    if (!span)
        fail(key);
    return span;
}

// Returns the reference it was given, so the result lives no longer than the argument.
const Json &requireObject(const Json &value, const char *what)
{
    if (!value.is_object())
        fail(what);
    return value;
}

// Depth is measured on the text, before any nested value exists that recursive code would have to
// walk. Empty text skips memchr, as its data may be null, and is refused by the parser instead.
Json parse(QByteArrayView text)
{
    // nlohmann's reader takes a NUL for the end of the input and would
    // accept whatever follows it.
    if ((!text.isEmpty() && std::memchr(text.data(), 0, size_t(text.size())))
        || nestingDepth(text) > kMaxNesting)
        throw RecordFormatError(u"json"_s);
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        throw RecordFormatError(u"json"_s);
    return value;
}

Json parseOrDiscarded(QByteArrayView text)
{
    try {
        return parse(text);
    } catch (const RecordFormatError &) {
        return Json(Json::value_t::discarded);
    }
}

QByteArray dump(const Json &value)
{
    // Invalid UTF-8 inside a text is replaced rather than thrown, so that a
    // record that was accepted once can always be written back.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The size is passed explicitly, so the copy does not depend on a terminating NUL.
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace json
} // namespace vexa
