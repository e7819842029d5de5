#pragma once

#include "catalog/user_collections.h"
#include "models/media_content.h"
#include "models/media_item.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vexa {

// One row of the season dialog: the episode and the number it shows.
struct SeasonEpisodeRow
{
    MediaContent episode;
    qint64 number = 0;
};

// The season and episode choice over a given list of one production's
// episodes: seasons ascending (no season number counts as 1), the selected
// season's episodes by number (no number last, shown by row position).
class SeasonDialogState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("catalog/user_collections.h")
    Q_PROPERTY(QObject *episodes READ episodes WRITE setEpisodes NOTIFY seasonsChanged)
    Q_PROPERTY(vexa::UserCollections *collections READ collections WRITE setCollections NOTIFY
            collectionsChanged)
    Q_PROPERTY(QVariantList seasons READ seasonList NOTIFY seasonsChanged)
    Q_PROPERTY(int selectedSeason READ selectedSeason NOTIFY selectedSeasonChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY selectedSeasonChanged)

public:
    enum Role {
        ItemRole = Qt::UserRole + 1,
        EpisodeIdRole,
        NumberRole,
        TitleRole,
        OverviewRole,
        InWatchlistRole,
    };

    explicit SeasonDialogState(QObject *parent = nullptr);

    static QList<qint64> seasonsOf(const QList<MediaContent> &episodes);
    static QList<SeasonEpisodeRow> rowsOf(const QList<MediaContent> &episodes, qint64 season);

    // A MediaItemListModel of the episodes; read once when set.
    QObject *episodes() const { return m_source; }
    void setEpisodes(QObject *episodes);
    void setEpisodeList(QList<MediaContent> episodes);
    UserCollections *collections() const { return m_collections; }
    void setCollections(UserCollections *collections);

    QVariantList seasonList() const;
    const QList<qint64> &seasons() const { return m_seasons; }
    int selectedSeason() const { return int(m_selected); }
    const QList<SeasonEpisodeRow> &rows() const { return m_rows; }

    Q_INVOKABLE void selectSeason(int season);
    // Flips the watch-list flag; a failure leaves the row as it was.
    Q_INVOKABLE void toggleWatchlist(const QString &id);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void seasonsChanged();
    void selectedSeasonChanged();
    void collectionsChanged();

private:
    void rebuildRows();

    QPointer<QObject> m_source;
    QList<MediaContent> m_episodes;
    QList<qint64> m_seasons;
    qint64 m_selected = 1;
    QList<SeasonEpisodeRow> m_rows;
    QPointer<UserCollections> m_collections;
    QMetaObject::Connection m_collectionsConnection;
};

} // namespace vexa
