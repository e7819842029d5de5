/*
 * Loads remote artwork for QML images, with a disk cache and a limit on download and decoded size.
 * ArtworkImages sets up the network manager, its cache and the provider, and source() packs an
 * address into an image URL. The provider unpacks it on Qt's reader thread and moves a response to
 * the network manager's thread, where it downloads; the decoding runs on the thread pool. Each
 * response reports the end through finished(), on success and on failure alike, and its image or
 * error must be set before that.
 */
#include "catalog/artwork_images.h"

#include "catalog/artwork_disk_cache.h"

#include <QBuffer>
#include <QDir>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQuickTextureFactory>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

// Runs on a pool thread and works only on its arguments. Data that cannot be decoded gives a null
// image, which the caller reports as an error.
QImage decodeScaled(const QByteArray &bytes, QSize requested, QSize bound)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    const QSize wanted = artworkDecodeSize(size, requested, bound);
    // Set before read(), so a format that can scale while decoding never builds the full image in
    // memory.
    if (size.isValid() && wanted != size)
        reader.setScaledSize(wanted);
    QImage image = reader.read();
    // A format without size information decodes whole first.
    if (!size.isValid() && !image.isNull()) {
        const QSize late = artworkDecodeSize(image.size(), requested, bound);
        if (late != image.size())
            image = image.scaled(late, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace

// Picks the size to decode to, keeping the proportions. A source of 2000x3000 asked for 200x200
// becomes 200x300, which covers the request; asked for width 200 alone it is 200x300 as well. A
// source of 100x150 asked for 200x200 stays as it is. An empty or unknown source size is returned
// unchanged.
QSize artworkDecodeSize(QSize source, QSize requested, QSize bound)
{
    if (source.isEmpty())
        return source;
    QSize wanted = source;
    if (requested.width() > 0 && requested.height() > 0)
        wanted = source.scaled(requested, Qt::KeepAspectRatioByExpanding);
    else if (requested.width() > 0)
        wanted = source.scaled(requested.width(), source.height(), Qt::KeepAspectRatio);
    else if (requested.height() > 0)
        wanted = source.scaled(source.width(), requested.height(), Qt::KeepAspectRatio);
    if (wanted.width() > source.width() || wanted.height() > source.height())
        wanted = source; // never enlarged
    // Applied last, so the bound wins over the request: 2000x3000 with no request and a bound of
    // 1500x1500 becomes 1000x1500.
    if (wanted.width() > bound.width() || wanted.height() > bound.height())
        wanted = wanted.scaled(bound, Qt::KeepAspectRatio);
    // Rounding can bring a side to zero: 5000x1 asked for width 100 gives 100x0, raised here to
    // 100x1.
    return wanted.expandedTo(QSize(1, 1));
}

namespace {

// Lives on the interface thread from its first moment; Qt's reader thread
// only reads its result after finished(), and deletes it later.
class ArtworkResponse : public QQuickImageResponse
{
public:
    ArtworkResponse(QPointer<QNetworkAccessManager> network, QUrl address, QSize requested,
        ArtworkOptions options)
        : m_network(std::move(network))
        , m_address(std::move(address))
        , m_requested(requested)
        , m_options(std::move(options))
    {
    }

    void start()
    {
        if (!m_network) {
            fail(u"no network"_s);
            return;
        }
        QNetworkRequest request(m_address);
        request.setRawHeader("User-Agent", kArtworkUserAgent);
        request.setRawHeader("Accept", kArtworkAccept);
        // A stored copy is used even when it is out of date, so the network is asked only for
        // artwork not in the cache.
        request.setAttribute(
            QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        // Redirects from https to http are refused.
        request.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(5);
        request.setTransferTimeout(int(m_options.timeLimit.count()));
        m_reply = m_network->get(request);
        QObject::connect(m_reply, &QNetworkReply::readyRead, this, [this] {
            // Tested before reading, so no more than the limit is gathered: with a limit of 10, 8
            // received and 3 waiting, the download stops.
            if (m_reply && m_reply->bytesAvailable() + m_received.size() > m_options.maxBytes) {
                // Set before abort(), which can emit finished() at once and so run replyFinished()
                // inside this call.
                m_tooLarge = true;
                m_reply->abort();
                return;
            }
            if (m_reply)
                m_received += m_reply->readAll();
        });
        QObject::connect(m_reply, &QNetworkReply::finished, this, [this] { replyFinished(); });
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }

    QString errorString() const override { return m_error; }

    void cancel() override
    {
        // Called from the reader thread; the reply belongs to this one.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_cancelled = true;
                // Once the download has ended there is no reply to abort; a decode already running
                // goes on and answers as usual.
                if (m_reply)
                    m_reply->abort();
            },
            Qt::QueuedConnection);
    }

private:
    void replyFinished()
    {
        QNetworkReply *reply = m_reply;
        // Cleared first, so a later cancel() finds nothing to abort. The reply is deleted later
        // because this runs inside its own signal.
        m_reply = nullptr;
        reply->deleteLater();
        if (m_tooLarge || m_cancelled || reply->error() != QNetworkReply::NoError) {
            fail(m_tooLarge ? u"too large"_s : reply->errorString());
            return;
        }
        // Data may remain that readyRead did not deliver, so the limit is tested again before the
        // last read.
        if (reply->bytesAvailable() + m_received.size() > m_options.maxBytes) {
            fail(u"too large"_s);
            return;
        }
        m_received += reply->readAll();
        // A child of the response, so it goes with it; the decode job has its own copies and can
        // finish without either.
        auto *watcher = new QFutureWatcher<QImage>(this);
        QObject::connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
            m_image = watcher->result();
            if (m_image.isNull())
                fail(u"undecodable"_s);
            else
                done();
        });
        // Set after the connection above, so that a decode that ends quickly is not missed.
        watcher->setFuture(
            QtConcurrent::run(decodeScaled, m_received, m_requested, m_options.decodeBound));
        m_received.clear();
    }

    // Qt takes an empty error string as success, so an empty text is replaced.
    void fail(const QString &error)
    {
        m_error = error.isEmpty() ? u"failed"_s : error;
        done();
    }

    // Lets finished() go out only once, whichever path gets here first.
    void done()
    {
        if (m_finished.exchange(true))
            return;
        Q_EMIT finished();
    }

    QPointer<QNetworkAccessManager> m_network;
    QUrl m_address;
    QSize m_requested;
    ArtworkOptions m_options;
    // Null before start() and again once the download has ended.
    QPointer<QNetworkReply> m_reply;
    QByteArray m_received;
    QImage m_image;
    QString m_error;
    bool m_tooLarge = false;
    bool m_cancelled = false;
    std::atomic_bool m_finished = false;
};

// A bad id never reaches the network; it still needs an answer.
class FailedResponse : public QQuickImageResponse
{
public:
    FailedResponse()
    {
        // Queued, because nobody can be connected to the signal while the constructor runs.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT finished(); }, Qt::QueuedConnection);
    }
    QQuickTextureFactory *textureFactory() const override { return nullptr; }
    QString errorString() const override { return u"not an artwork address"_s; }
};

ArtworkOptions &defaultOptions()
{
    static ArtworkOptions options;
    return options;
}

} // namespace

// Accepts only http and https addresses with a host. One that carries a user name or password is
// refused.
bool isArtworkAddress(const QString &address)
{
    if (address.trimmed().isEmpty())
        return false;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty()
        && url.userInfo().isEmpty();
}

ArtworkImageProvider::ArtworkImageProvider(QNetworkAccessManager *network, ArtworkOptions options)
    : m_network(network)
    , m_options(std::move(options))
{
}

QString ArtworkImageProvider::sourceFor(const QString &address)
{
    if (!isArtworkAddress(address))
        return {};
    // Base64 keeps slashes and queries of the address out of Qt's URL handling.
    return u"image://"_s + QString::fromUtf16(kProviderId) + u'/'
        + QString::fromLatin1(address.toUtf8().toBase64(
            QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QQuickImageResponse *ArtworkImageProvider::requestImageResponse(
    const QString &id, const QSize &requestedSize)
{
    // One character outside the alphabet makes the decoding fail, and the empty address that
    // follows is refused below. The address is checked again here because QML can also name an
    // image URL that sourceFor() did not build.
    const auto decoded = QByteArray::fromBase64Encoding(
        id.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    const QString address = decoded ? QString::fromUtf8(*decoded) : QString();
    QQuickImageResponse *response = nullptr;
    if (!isArtworkAddress(address) || !m_network) {
        response = new FailedResponse;
    } else {
        auto *artwork = new ArtworkResponse(m_network, QUrl(address), requestedSize, m_options);
        response = artwork;
        // The queued call follows the response to its new thread, so start() runs where the
        // network manager may be used.
        QMetaObject::invokeMethod(
            artwork, [artwork] { artwork->start(); }, Qt::QueuedConnection);
    }
    if (m_network)
        response->moveToThread(m_network->thread());
    return response;
}

ArtworkImages::ArtworkImages(QQmlEngine *engine, ArtworkOptions options)
    : QObject(engine)
    , m_network(new QNetworkAccessManager(this))
{
    QString folder = options.cacheFolder;
    if (folder.isEmpty()) {
        folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                     .filePath(u"artwork"_s);
    }
    auto *cache = new ArtworkDiskCache(m_network);
    // Starts the count of stored files on the thread pool.
    cache->setCacheDirectory(folder);
    cache->setMaximumCacheSize(options.diskCacheBytes);
    m_network->setCache(cache);
    // The engine owns the provider and keeps one per name, so a second ArtworkImages on the same
    // engine leaves the first provider in place.
    if (!engine->imageProvider(QString::fromUtf16(ArtworkImageProvider::kProviderId))) {
        engine->addImageProvider(QString::fromUtf16(ArtworkImageProvider::kProviderId),
            new ArtworkImageProvider(m_network, std::move(options)));
    }
}

ArtworkImages *ArtworkImages::create(QQmlEngine *engine, QJSEngine *)
{
    return new ArtworkImages(engine, defaultOptions());
}

// Affects only objects that create() makes afterwards, since each takes a copy of the options.
void ArtworkImages::setDefaultOptions(ArtworkOptions options)
{
    defaultOptions() = std::move(options);
}

QString ArtworkImages::source(const QString &address) const
{
    return ArtworkImageProvider::sourceFor(address);
}

} // namespace vexa
