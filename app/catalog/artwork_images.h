#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class QNetworkAccessManager;
class QQmlEngine;
class QJSEngine;

namespace vexa {

// How posters, backdrops and portraits are fetched: the one image path of
// the views, with a disk cache and a byte cap per picture.
struct ArtworkOptions
{
    // Empty: the application's cache folder.
    QString cacheFolder;
    qint64 diskCacheBytes = 256LL * 1024 * 1024;
    // A picture larger than this is not read further and shows the fallback.
    qint64 maxBytes = 8LL * 1024 * 1024;
    // Pictures are decoded at the size their view asks for, never beyond
    // this box, whatever their own size.
    QSize decodeBound{ 384, 384 };
    std::chrono::milliseconds timeLimit{ 20000 };
};

// The size a picture of `source` pixels is decoded at: large enough to
// cover `requested` (a missing side follows the aspect ratio; none given,
// the picture's own size), never enlarged, and within `bound`.
QSize artworkDecodeSize(QSize source, QSize requested, QSize bound);

// Only http(s) addresses with a host and no user information are fetched.
bool isArtworkAddress(const QString &address);

// The request profile every artwork request carries.
inline constexpr char kArtworkUserAgent[]
    = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 VexaPlayer/1.0";
inline constexpr char kArtworkAccept[] = "image/avif,image/webp,image/apng,image/*,*/*;q=0.8";

// Serves "image://vexa-artwork/<encoded address>": network work on the
// interface thread's loop through one cached access manager, decoding on
// the thread pool. Qt calls it from its image reader thread.
class ArtworkImageProvider : public QQuickAsyncImageProvider
{
public:
    static constexpr char16_t kProviderId[] = u"vexa-artwork";

    // network lives on the interface thread and outlives every request, or
    // requests fail quietly once it is gone.
    ArtworkImageProvider(QNetworkAccessManager *network, ArtworkOptions options);

    QQuickImageResponse *requestImageResponse(
        const QString &id, const QSize &requestedSize) override;

    // The image source of an address, or an empty text when it is not fetched.
    static QString sourceFor(const QString &address);

private:
    QPointer<QNetworkAccessManager> m_network;
    ArtworkOptions m_options;
};

// What views call: installs the provider on its engine once and turns an
// address into an image source.
class ArtworkImages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    ArtworkImages(QQmlEngine *engine, ArtworkOptions options);

    static ArtworkImages *create(QQmlEngine *engine, QJSEngine *);
    // Tests set options before the first view of an engine uses artwork.
    static void setDefaultOptions(ArtworkOptions options);

    Q_INVOKABLE QString source(const QString &address) const;
    Q_INVOKABLE bool accepted(const QString &address) const { return isArtworkAddress(address); }

private:
    QNetworkAccessManager *m_network;
};

} // namespace vexa
