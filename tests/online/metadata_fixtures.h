/*
 * Builds the catalogue items and JSON answers that metadata tests feed to the code under test, so
 * that nothing has to come from the network. The first three builders fill a MediaContentFields
 * and turn it into a MediaContent, with addresses on loopback. The others assemble Json from the
 * inside out: an item or time value goes into a statement, statements into an entity's claims, and
 * entities into a map keyed by id. No state is shared; each call returns a fresh value.
 */
#pragma once

// Catalogue items and answers shaped like the real services' documented
// answers (TVmaze shows, cast and episodes; Wikidata search and entities;
// the provider's get_vod_info), kept small.

#include "core/json.h"
#include "models/media_content.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vexa::test {

// The id is made from the title, so two films with the same title also share an id. An empty uri
// falls back to a fixed loopback address.
inline MediaContent film(const QString &title, const QString &uri = QString())
{
    MediaContentFields fields;
    fields.id = QStringLiteral("film-") + title;
    fields.title = title;
    fields.uri = uri.isEmpty() ? QStringLiteral("http://127.0.0.1:9/film.mp4") : uri;
    fields.mediaType = QStringLiteral("movie");
    return MediaContent(fields);
}

// episode("Dark", 2, 3) gets the id "ep-Dark2-3", the title "Dark S2E3" and an address ending in
// "3.mkv". The address depends on the number alone, so third episodes of different seasons or
// series share it and have to be told apart by id.
inline MediaContent episode(const QString &series, qint64 season = 1, qint64 number = 1)
{
    MediaContentFields fields;
    fields.id
        = QStringLiteral("ep-") + series + QString::number(season) + u'-' + QString::number(number);
    fields.title = series + QStringLiteral(" S") + QString::number(season) + QStringLiteral("E")
        + QString::number(number);
    fields.uri = QStringLiteral("http://127.0.0.1:9/series/u/p/") + QString::number(number)
        + QStringLiteral(".mkv");
    fields.mediaType = QStringLiteral("series");
    fields.seriesTitle = series;
    fields.seasonNumber = season;
    fields.episodeNumber = number;
    return MediaContent(fields);
}

inline MediaContent liveChannel(const QString &title)
{
    MediaContentFields fields;
    fields.id = QStringLiteral("live-") + title;
    fields.title = title;
    fields.uri = QStringLiteral("http://127.0.0.1:9/live/u/p/1.ts");
    fields.mediaType = QStringLiteral("live");
    // Set beside the media type, so the item is marked as live in both places.
    fields.storedIsLive = true;
    return MediaContent(fields);
}

inline Json tvmazeShow(qint64 id, const QString &name, const QString &premiered,
    const QString &image
    = QStringLiteral("https://static.tvmaze.com/uploads/images/medium_portrait/1/1.jpg"))
{
    Json show = { { "id", id }, { "url", "https://www.tvmaze.com/shows/" + std::to_string(id) },
        { "name", toStd(name) }, { "type", "Scripted" }, { "language", "English" },
        { "genres", Json::array({ "Drama", "Thriller" }) }, { "status", "Ended" },
        { "runtime", 60 }, { "averageRuntime", 61 },
        { "premiered", premiered.isEmpty() ? Json(nullptr) : Json(toStd(premiered)) },
        { "rating", { { "average", 8.7 } } },
        { "image", { { "medium", toStd(image) }, { "original", toStd(image) } } },
        { "summary", "<p><b>" + toStd(name) + "</b> is a drama &amp; more.</p><p>Second.</p>" } };
    return show;
}

inline Json tvmazeSearch(const QList<Json> &shows)
{
    // Starting from an explicit array makes an empty list of shows give [] instead of null.
    Json results = Json::array();
    // Scores fall by 0.1 in list order: three shows get about 0.9, 0.8 and 0.7, so the order of
    // the argument is the ranking.
    double score = 0.9;
    for (const Json &show : shows) {
        results.push_back({ { "score", score }, { "show", show } });
        score -= 0.1;
    }
    return results;
}

// The type has to fit the value: the default suits the object from wikidataItem, while time values
// must pass "time".
inline Json wikidataStatement(const Json &value, const char *type = "wikibase-entityid")
{
    return { { "mainsnak",
                 { { "snaktype", "value" },
                     { "datavalue", { { "value", value }, { "type", type } } } } },
        { "type", "statement" }, { "rank", "normal" } };
}

inline Json wikidataItem(const QString &id)
{
    return { { "entity-type", "item" }, { "id", toStd(id) } };
}

// The instance goes under P31, the dates under P577 and the genres under P136. Dates are passed
// through as given, so callers write them in the service's own time format.
inline Json wikidataFilm(const QString &id, const QString &label, const QStringList &dates,
    const QStringList &genres = {}, const QString &instance = QStringLiteral("Q11424"))
{
    Json claims = Json::object();
    claims["P31"] = Json::array({ wikidataStatement(wikidataItem(instance)) });
    // Created before the loop, so a film without dates still has the key, with an empty array.
    claims["P577"] = Json::array();
    for (const QString &date : dates)
        claims["P577"].push_back(wikidataStatement(
            { { "time", toStd(date) }, { "precision", 11 }, { "calendarmodel", "Q1985727" } },
            "time"));
    claims["P136"] = Json::array();
    for (const QString &genre : genres)
        claims["P136"].push_back(wikidataStatement(wikidataItem(genre)));
    return { { "type", "item" }, { "id", toStd(id) },
        { "labels", { { "en", { { "language", "en" }, { "value", toStd(label) } } } } },
        { "aliases", Json::object() }, { "claims", claims } };
}

// Entities are keyed by their own id, so each one must hold a string "id". If two share an id, the
// later one replaces the earlier.
inline Json wikidataEntities(const QList<Json> &entities)
{
    Json all = Json::object();
    for (const Json &entity : entities)
        all[entity["id"].get<std::string>()] = entity;
    return { { "entities", all }, { "success", 1 } };
}

// A hit carries its id as the title too and no label; names come from the entities answer. The
// echoed search term is fixed, whatever was asked.
inline Json wikidataSearch(const QStringList &ids)
{
    Json search = Json::array();
    for (const QString &id : ids)
        search.push_back({ { "id", toStd(id) }, { "title", toStd(id) }, { "pageid", 1 } });
    return { { "searchinfo", { { "search", "x" } } }, { "search", search }, { "success", 1 } };
}

// Pairs are id first, then label. The entities get a label in the one given language and no
// claims, and are wrapped by wikidataEntities like full ones.
inline Json wikidataLabels(const QList<QPair<QString, QString>> &labels, const char *language)
{
    QList<Json> entities;
    for (const auto &[id, label] : labels)
        entities.append(Json{ { "type", "item" }, { "id", toStd(id) },
            { "labels",
                { { language, { { "language", language }, { "value", toStd(label) } } } } } });
    return wikidataEntities(entities);
}

} // namespace vexa::test
