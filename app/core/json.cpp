#include "core/json.h"

using namespace Qt::StringLiterals;

namespace vexa {

RecordFormatError::RecordFormatError(QString field)
    : AppError(u"Kayıt biçimi geçersiz."_s)
    , m_field(std::move(field))
{
}

namespace json {
namespace {

[[noreturn]] void fail(const char *key)
{
    throw RecordFormatError(QString::fromUtf8(key));
}

bool isInteger(const Json &value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max());
    return value.is_number_integer();
}

} // namespace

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

const Json &requireObject(const Json &value, const char *what)
{
    if (!value.is_object())
        fail(what);
    return value;
}

Json parse(const QByteArray &text)
{
    Json value = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (value.is_discarded())
        throw RecordFormatError(u"json"_s);
    return value;
}

QByteArray dump(const Json &value)
{
    // Invalid UTF-8 inside a text is replaced rather than thrown, so that a
    // record that was accepted once can always be written back.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace json
} // namespace vexa
