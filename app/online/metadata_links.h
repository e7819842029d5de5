#pragma once

#include "models/media_item.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vexa {

// Where the attribution links of the free metadata sources lead;
// configuration, so tests can point them elsewhere.
struct MetadataLinkHosts
{
    QString wikidata = QStringLiteral("www.wikidata.org");
    QString tvmaze = QStringLiteral("www.tvmaze.com");
    QUrl licence = QUrl(QStringLiteral("https://creativecommons.org/licenses/by-sa/4.0/"));
};

// What the attribution blocks show of an item and where their links go.
class MetadataLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit MetadataLinks(QObject *parent);
    static MetadataLinks *create(QQmlEngine *, QJSEngine *);

    static const MetadataLinkHosts &hosts();
    static void setHosts(MetadataLinkHosts hosts);

    // The rating with one decimal; empty when there is none above 0.
    Q_INVOKABLE static QString ratingText(const vexa::MediaItem &item);
    // Who gave the rating ("TVmaze", "TMDB", the source's name or "Kaynak").
    Q_INVOKABLE static QString ratingSource(const vexa::MediaItem &item);
    Q_INVOKABLE static bool hasArtwork(const vexa::MediaItem &item);
    // The entity page for an id "Q<digits>", else an empty address.
    Q_INVOKABLE static QUrl wikidataUrl(const vexa::MediaItem &item);
    // The item's TVmaze show id, or null.
    Q_INVOKABLE static QVariant tvmazeId(const vexa::MediaItem &item);
    // The show's page for an id, the site's start page without one.
    Q_INVOKABLE static QUrl tvmazeUrl(const QVariant &showId);
    Q_INVOKABLE static QUrl licenceUrl() { return hosts().licence; }
};

} // namespace vexa
