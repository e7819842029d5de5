/*
 * Turns a media item into the texts and page addresses of the attribution blocks. The item methods
 * test isValid() before get() and answer an invalid item with an empty value. Both page builders
 * use httpsPage() with a host from configured(), one process-wide value that setHosts() replaces;
 * addresses built earlier keep their old host.
 */
#include "online/metadata_links.h"

#include "online/free_metadata_service.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

MetadataLinkHosts &configured()
{
    static MetadataLinkHosts hosts;
    return hosts;
}

QUrl httpsPage(const QString &host, const QString &path)
{
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(host);
    url.setPath(path);
    return url;
}

} // namespace

MetadataLinks::MetadataLinks(QObject *parent)
    : QObject(parent)
{
}

MetadataLinks *MetadataLinks::create(QQmlEngine *, QJSEngine *)
{
    // No parent is given, as the QML engine takes ownership of a singleton its factory returns.
    return new MetadataLinks(nullptr);
}

const MetadataLinkHosts &MetadataLinks::hosts()
{
    return configured();
}

void MetadataLinks::setHosts(MetadataLinkHosts hosts)
{
    configured() = std::move(hosts);
}

QString MetadataLinks::ratingText(const MediaItem &item)
{
    if (!item.isValid())
        return {};
    const std::optional<double> rating = item.get().rating();
    // The negated comparison refuses NaN as well as 0 and below; 7.86 passes and gives "7.9".
    if (!rating || !(*rating > 0))
        return {};
    return QString::number(*rating, 'f', 1);
}

QString MetadataLinks::ratingSource(const MediaItem &item)
{
    return item.isValid() ? metadataRatingSource(item.get()) : QString();
}

bool MetadataLinks::hasArtwork(const MediaItem &item)
{
    return item.isValid() && !item.get().artworkUri().trimmed().isEmpty();
}

QUrl MetadataLinks::wikidataUrl(const MediaItem &item)
{
    if (!item.isValid())
        return {};
    static const QRegularExpression entity(u"^Q[0-9]+$"_s);
    const QString id = item.get().wikidataId();
    // The id goes into the path as it is, so the pattern is anchored: "Q42" gives "/wiki/Q42",
    // while "q42" and "Q42/x" give an empty address.
    if (!entity.match(id).hasMatch())
        return {};
    return httpsPage(configured().wikidata, u"/wiki/"_s + id);
}

QVariant MetadataLinks::tvmazeId(const MediaItem &item)
{
    if (!item.isValid() || !item.get().tvmazeId())
        return {};
    return QVariant::fromValue(*item.get().tvmazeId());
}

QUrl MetadataLinks::tvmazeUrl(const QVariant &showId)
{
    bool ok = false;
    const qint64 id = showId.toLongLong(&ok);
    // A null variant that has a type can convert to 0 with ok set, so isNull() is tested as well.
    if (!showId.isValid() || showId.isNull() || !ok)
        return httpsPage(configured().tvmaze, u"/"_s);
    return httpsPage(configured().tvmaze, u"/shows/"_s + QString::number(id));
}

} // namespace vexa
