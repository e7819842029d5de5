/*
 * Converts between the program's settings and the JSON map carried in a backup. buildData gathers
 * the values into that map; restorableSources only returns the sources it finds, while
 * applySettings writes the remaining values straight to their stores. The two readers differ in
 * strictness: a malformed source list is refused as a whole, whereas a setting of the wrong type
 * falls back to a default.
 */
#include "backup/source_backup.h"

#include "catalog/user_collections.h"
#include "core/format_error.h"
#include "platform/preference_store.h"

#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace vexa::source_backup {

namespace {

Json textArray(const QStringList &texts)
{
    Json array = Json::array();
    for (const QString &text : texts)
        array.push_back(text.toStdString());
    return array;
}

// A member that is absent or not an array reads as an empty list, and entries that are not strings
// are dropped: ["a", 3, "b"] gives a and b.
QStringList textsOf(const Json &data, const char *key)
{
    QStringList texts;
    const auto found = data.find(key);
    if (found == data.end() || !found->is_array())
        return texts;
    for (const Json &entry : *found) {
        if (entry.is_string())
            texts.append(QString::fromStdString(entry.get<std::string>()));
    }
    return texts;
}

// true, false or absent (anything that is not a boolean).
std::optional<bool> flagOf(const Json &data, const char *key)
{
    const auto found = data.find(key);
    if (found == data.end() || !found->is_boolean())
        return std::nullopt;
    return found->get<bool>();
}

} // namespace

Json buildData(const QList<LibrarySource> &sources, const UserCollections &collections,
    const PreferenceStore &preferences)
{
    Json remote = Json::array();
    for (const LibrarySource &source : sources) {
        if (source.kind == QStringView(kRemoteSourceKind))
            remote.push_back(source.toJson());
    }
    Json data = Json::object();
    data["sources"] = std::move(remote);
    data["watchlist"] = textArray(collections.watchlist());
    data["homeShelfOrder"] = textArray(collections.homeShelfOrder());
    data["hiddenHomeShelves"] = textArray(collections.hiddenHomeShelves());
    data["autoNext"] = collections.autoNext();
    data["autoPreview"] = collections.autoPreview();
    data["previewWifiOnly"] = collections.previewWifiOnly();
    data["tvStandardRemote"]
        = preferences.boolean(QString::fromLatin1(kTvStandardRemoteKey)).value_or(false);
    data["largeText"] = preferences.boolean(QString::fromLatin1(kLargeTextKey)).value_or(false);
    return data;
}

QList<LibrarySource> restorableSources(const Json &data)
{
    const QString invalid = u"Geçersiz yedek."_s;
    // Data that is not an object is mapped to end(), so the next test covers it together with an
    // absent member. 100 entries pass, 101 are refused.
    const auto found = data.is_object() ? data.find("sources") : data.end();
    if (found == data.end() || !found->is_array() || found->size() > kMaximumSources)
        throw FormatError(invalid);
    QList<LibrarySource> sources;
    for (const Json &entry : *found) {
        if (!entry.is_object())
            throw FormatError(invalid);
        LibrarySource source;
        try {
            // Whatever fromJson throws becomes the one FormatError, and a single unreadable entry
            // refuses the whole list.
            source = LibrarySource::fromJson(entry);
        } catch (...) {
            throw FormatError(invalid);
        }
        const QUrl address(source.uri);
        const bool web = address.scheme() == u"https"_s || address.scheme() == u"http"_s;
        if (source.kind != QStringView(kRemoteSourceKind) || !web || address.host().isEmpty())
            continue;
        sources.append(std::move(source));
    }
    return sources;
}

QCoro::Task<> applySettings(Json data, UserCollections *collections, PreferenceStore *preferences)
{
    // The collections object may be destroyed while a co_await is suspended. The guard then turns
    // null, so it is tested again before each later use. Steps already finished are not undone.
    QPointer<UserCollections> guard(collections);
    const QStringList watchlist = textsOf(data, "watchlist");
    for (const QString &id : watchlist) {
        if (!guard)
            co_return;
        // Toggling an id already listed would take it out.
        if (guard->isInWatchlist(id))
            continue;
        QString kind = QString::fromUtf16(UserCollections::kWatchlist);
        co_await guard->toggle(id, std::move(kind));
    }
    if (!guard)
        co_return;
    co_await guard->setHomeLayout(
        textsOf(data, "homeShelfOrder"), textsOf(data, "hiddenHomeShelves"));
    if (!guard)
        co_return;
    co_await guard->setAutoNext(flagOf(data, "autoNext") == true);
    if (!guard)
        co_return;
    // The comparison picks the default for an absent flag: "!= false" gives true here, while "==
    // true" above and below gives false.
    const bool autoplay = flagOf(data, "autoPreview") != false;
    const bool wifiOnly = flagOf(data, "previewWifiOnly") != false;
    co_await guard->setPreviewPreferences(autoplay, wifiOnly);
    const bool remote = flagOf(data, "tvStandardRemote") == true;
    const bool large = flagOf(data, "largeText") == true;
    // The preferences pointer has no guard and must stay valid until the task ends. If the first
    // write fails, the second is not tried.
    if (!preferences->setBoolean(QString::fromLatin1(kTvStandardRemoteKey), remote)
        || !preferences->setBoolean(QString::fromLatin1(kLargeTextKey), large))
        throw AppError(u"Tercihler kaydedilemedi."_s);
}

} // namespace vexa::source_backup
