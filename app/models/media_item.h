#pragma once

#include "models/media_content.h"

#include <QAbstractListModel>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vexa {

// A catalogue item as views see it: a value that QML passes around (between
// pages, into callbacks and back to C++) without copying the record, since
// MediaContent shares its bytes. An empty item answers empty values.
class MediaItem
{
    Q_GADGET
    QML_VALUE_TYPE(mediaItem)
    Q_PROPERTY(bool valid READ isValid)
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString title READ title)
    // The production title for a series, else the title.
    Q_PROPERTY(QString displayTitle READ displayTitle)
    Q_PROPERTY(QString subtitle READ subtitle)
    Q_PROPERTY(QString uri READ uri)
    // 0 live, 1 film, 2 series (MediaKind), from the catalogue placement.
    Q_PROPERTY(int kind READ kind)
    Q_PROPERTY(bool live READ isLive)
    Q_PROPERTY(QString category READ category)
    Q_PROPERTY(QString productionTitle READ productionTitle)
    // -1 when none.
    Q_PROPERTY(int seasonNumber READ seasonNumber)
    Q_PROPERTY(int episodeNumber READ episodeNumber)
    Q_PROPERTY(QString artworkUri READ artworkUri)
    Q_PROPERTY(QString backdropUri READ backdropUri)
    Q_PROPERTY(QString trailerUri READ trailerUri)
    Q_PROPERTY(QString youtubeTrailerKey READ youtubeTrailerKey)
    Q_PROPERTY(QString overview READ overview)
    // 0 when none.
    Q_PROPERTY(int releaseYear READ releaseYear)
    Q_PROPERTY(double rating READ rating)
    Q_PROPERTY(QStringList genres READ genres)
    Q_PROPERTY(QString director READ director)
    Q_PROPERTY(QString metadataSource READ metadataSource)
    Q_PROPERTY(qint64 durationMs READ durationMs)
    Q_PROPERTY(qint64 runtimeMs READ runtimeMs)
    Q_PROPERTY(QString sourceId READ sourceId)
    Q_PROPERTY(QString epgId READ epgId)
    Q_PROPERTY(int colorValue READ colorValue)

public:
    MediaItem() = default;
    MediaItem(MediaContent content); // NOLINT: a view of the same value

    bool isValid() const { return m_content.has_value(); }
    const std::optional<MediaContent> &content() const { return m_content; }
    // The record; only for a valid item.
    const MediaContent &get() const { return *m_content; }

    QString id() const;
    QString title() const;
    QString displayTitle() const;
    QString subtitle() const;
    QString uri() const;
    int kind() const;
    bool isLive() const;
    QString category() const;
    QString productionTitle() const;
    int seasonNumber() const;
    int episodeNumber() const;
    QString artworkUri() const;
    QString backdropUri() const;
    QString trailerUri() const;
    QString youtubeTrailerKey() const;
    QString overview() const;
    int releaseYear() const;
    double rating() const;
    QStringList genres() const;
    QString director() const;
    QString metadataSource() const;
    qint64 durationMs() const;
    qint64 runtimeMs() const;
    QString sourceId() const;
    QString epgId() const;
    int colorValue() const;

    bool operator==(const MediaItem &other) const;

private:
    std::optional<MediaContent> m_content;
    // Inferred once per item value; views read it often.
    std::optional<CatalogMetadata> m_metadata;
};

// A list of items for views; replaced whole, never edited in place. Each
// row answers its item and the few roles delegates bind to.
class MediaItemListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        ItemRole = Qt::UserRole + 1,
        IdRole,
        TitleRole,
        SubtitleRole,
        ArtworkRole,
        KindRole,
    };

    explicit MediaItemListModel(QObject *parent = nullptr);

    void setItems(QList<MediaContent> items);
    const QList<MediaContent> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE vexa::MediaItem at(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    QList<MediaContent> m_items;
};

} // namespace vexa

Q_DECLARE_METATYPE(vexa::MediaItem)
