#pragma once

// The JSON type of every stored record: keeps key order and the integer/real
// distinction that stored formats depend on.

#include "core/app_error.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace vexa {

using Json = nlohmann::ordered_json;

// A stored or received record that does not have the documented shape.
class RecordFormatError : public AppError
{
public:
    // field names the offending key, for diagnostics only; the message stays
    // the one the viewer may see.
    explicit RecordFormatError(QString field);
    const QString &field() const noexcept { return m_field; }

private:
    QString m_field;
};

inline std::string toStd(const QString &text)
{
    return text.toStdString();
}

// Decodes UTF-8 as stored: a leading byte-order mark is part of the text
// (an address that starts with one hashes to its id with it).
QString fromUtf8Kept(QByteArrayView text);

inline QString fromStd(const std::string &text)
{
    return fromUtf8Kept(QByteArrayView(text.data(), qsizetype(text.size())));
}

// Strict readers over one object member: "required" fails on a missing, null
// or mistyped member; "optional" answers none for missing or null and fails
// on a mistyped one.
namespace json {

const Json *member(const Json &object, const char *key);

QString requiredString(const Json &object, const char *key);
qint64 requiredInteger(const Json &object, const char *key);
std::optional<QString> optionalString(const Json &object, const char *key);
std::optional<qint64> optionalInteger(const Json &object, const char *key);
std::optional<double> optionalNumber(const Json &object, const char *key);
std::optional<bool> optionalBool(const Json &object, const char *key);
// Whole milliseconds as a time span; a value that a span of microseconds
// cannot hold fails like a mistyped one.
std::chrono::microseconds requiredMillis(const Json &object, const char *key);
std::optional<std::chrono::microseconds> optionalMillis(const Json &object, const char *key);
// Milliseconds in microseconds, or none when the span cannot hold them.
std::optional<std::chrono::microseconds> millisToMicros(qint64 millis);
// Fails when the value is not a JSON object.
const Json &requireObject(const Json &value, const char *what);
// Containers nested deeper than this are refused: records are shallow, and
// deeper documents would exhaust the stack of recursive walks (dump, copy).
inline constexpr int kMaxNesting = 64;

// Parses JSON text; malformed text, a NUL byte anywhere or nesting deeper
// than kMaxNesting is a RecordFormatError.
Json parse(QByteArrayView text);
// The same checks for readers that test is_discarded(): whatever parse()
// refuses comes back as a discarded value.
Json parseOrDiscarded(QByteArrayView text);
QByteArray dump(const Json &value);

} // namespace json

} // namespace vexa
