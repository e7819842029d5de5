/*
 * Turns a playlist source into its stored JSON object and back, and words its one-line status.
 * Times go through one pair of functions: isoDateTime writes forms that parseIsoDateTime reads, a
 * local time staying local and a UTC time staying UTC. A stored refresh time that cannot be read
 * counts as no refresh, not as an error, so the status then says the source was not refreshed yet.
 */
#include "models/library_source.h"

#include <QRegularExpression>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace vexa {

QString isoDateTime(const QDateTime &moment)
{
    if (moment.timeSpec() == Qt::UTC)
        return moment.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + u'Z';
    // A time with an offset is moved to local time first, because this form has no place for the
    // offset.
    return moment.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    // Compact dates match through backtracking: in 20240131 the year first takes six digits, then
    // gives some back until 2024, 01 and 31 remain.
    static const QRegularExpression form(
        u"^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
        "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        "\\s*(Z|[+-]\\d\\d(?::?\\d\\d)?)?)?$"_s,
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int msecs = 0;
    if (m.hasCaptured(7)) {
        // Padding and then cutting gives milliseconds without rounding: "5" becomes 500 and
        // "123456" becomes 123.
        const QString fraction = QString(m.captured(7) + u"000"_s).left(3);
        msecs = fraction.toInt();
    }
    const int hour = m.hasCaptured(4) ? m.captured(4).toInt() : 0;
    const int minute = m.hasCaptured(5) ? m.captured(5).toInt() : 0;
    const int second = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
    const QTime time(hour, minute, second, msecs);
    if (!time.isValid())
        return std::nullopt;
    if (!m.hasCaptured(8))
        return QDateTime(date, time, Qt::LocalTime);
    const QString zone = m.captured(8);
    if (zone.compare(u"Z"_s, Qt::CaseInsensitive) == 0)
        return QDateTime(date, time, Qt::UTC);
    const int sign = zone.startsWith(u'-') ? -1 : 1;
    const QString digits = zone.mid(1).remove(u':');
    // "+05:30" leaves the digits 0530, so 5 * 3600 + 30 * 60 = 19800 seconds; "+03" has no
    // minutes, and the empty text counts as 0.
    const int offset = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60;
    return QDateTime(date, time, QTimeZone(sign * offset)).toUTC();
}

LibrarySource LibrarySource::fromJson(const Json &object)
{
    json::requireObject(object, "source");
    LibrarySource source;
    source.id = json::requiredString(object, "id");
    source.name = json::requiredString(object, "name");
    source.uri = json::requiredString(object, "uri");
    source.kind = json::requiredString(object, "kind");
    if (const Json *updated = json::member(object, "updatedAt"); updated && updated->is_string())
        source.updatedAt = parseIsoDateTime(fromStd(updated->get_ref<const std::string &>()));
    source.count = json::optionalInteger(object, "count").value_or(0);
    source.lastError = json::optionalString(object, "lastError");
    source.epgUri = json::optionalString(object, "epgUri").value_or(QString());
    source.discoveredEpgUri = json::optionalString(object, "discoveredEpgUri").value_or(QString());
    return source;
}

Json LibrarySource::toJson() const
{
    Json o = Json::object();
    o["id"] = toStd(id);
    o["name"] = toStd(name);
    o["uri"] = toStd(uri);
    o["kind"] = toStd(kind);
    // A missing time or error is written as null, while empty guide addresses get no member.
    o["updatedAt"] = updatedAt ? Json(toStd(isoDateTime(*updatedAt))) : Json(nullptr);
    o["count"] = count;
    o["lastError"] = lastError ? Json(toStd(*lastError)) : Json(nullptr);
    if (!discoveredEpgUri.isEmpty())
        o["discoveredEpgUri"] = toStd(discoveredEpgUri);
    if (!epgUri.isEmpty())
        o["epgUri"] = toStd(epgUri);
    return o;
}

QString LibrarySource::statusLabel() const
{
    const QString items = QString::number(count);
    // A failure wins over an earlier success; an empty error text counts as no failure.
    if (lastError && !lastError->isEmpty())
        return u"Son yenileme başarısız • "_s + items + u" içerik korunuyor"_s;
    if (!updatedAt)
        return u"Henüz yenilenmedi • "_s + items + u" içerik"_s;
    const QString when = updatedAt->toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    return u"Son yenileme: "_s + when + u" • "_s + items + u" içerik"_s;
}

} // namespace vexa
