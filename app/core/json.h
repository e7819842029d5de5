#pragma once

// The JSON type of every stored record: keeps key order and the integer/real
// distinction that stored formats depend on.

#include "core/app_error.h"

#include <QString>

#include <nlohmann/json.hpp>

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

inline QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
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
// Fails when the value is not a JSON object.
const Json &requireObject(const Json &value, const char *what);
// Parses JSON text; malformed text is a RecordFormatError.
Json parse(const QByteArray &text);
QByteArray dump(const Json &value);

} // namespace json

} // namespace vexa
