#pragma once

#include "catalog/catalog_index.h"
#include "catalog/user_collections.h"
#include "models/media_content.h"
#include "models/media_item.h"
#include "online/tvmaze_service.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vexa {

// The page of one film or series: what it shows of the title, its episodes
// (merged with TVmaze's episode descriptions, loaded season by season when
// the page starts), its similar titles and the main action. Everything is
// derived from the items it was given; changed() asks the view to rebuild.
class ContentDetailScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("catalog/user_collections.h")
    Q_PROPERTY(vexa::MediaItem item READ item WRITE setItem NOTIFY changed)
    Q_PROPERTY(QObject *allItems READ allItems WRITE setAllItems NOTIFY changed)
    Q_PROPERTY(
        vexa::UserCollections *collections READ collections WRITE setCollections NOTIFY changed)
    Q_PROPERTY(vexa::MediaItem subject READ subject NOTIFY changed)
    Q_PROPERTY(vexa::MediaItem shownItem READ shownItem NOTIFY changed)
    Q_PROPERTY(QString kindLabel READ kindLabel NOTIFY changed)
    Q_PROPERTY(QString shownKindLabel READ shownKindLabel NOTIFY changed)
    Q_PROPERTY(QString heroTitle READ heroTitle NOTIFY changed)
    Q_PROPERTY(bool seasonsMode READ seasonsMode NOTIFY changed)
    Q_PROPERTY(QString mainLabel READ mainLabel NOTIFY changed)
    Q_PROPERTY(bool mainLabelTranslated READ mainLabelTranslated NOTIFY changed)
    Q_PROPERTY(bool trailerAutoplay READ trailerAutoplay NOTIFY changed)
    Q_PROPERTY(vexa::MediaItemListModel *episodeModel READ episodeModel CONSTANT)
    Q_PROPERTY(vexa::MediaItemListModel *similarModel READ similarModel CONSTANT)
    Q_PROPERTY(QString seasonSummary READ seasonSummary NOTIFY changed)
    Q_PROPERTY(QVariantList cast READ cast NOTIFY changed)
    Q_PROPERTY(QString director READ director NOTIFY changed)
    Q_PROPERTY(bool tvmazeAttribution READ tvmazeAttribution NOTIFY changed)
    Q_PROPERTY(QVariant tvmazeId READ tvmazeId NOTIFY changed)

public:
    static constexpr int kSimilarLimit = 20;

    explicit ContentDetailScreenState(QObject *parent = nullptr);
    ~ContentDetailScreenState() override;

    // Where the page's TVmaze service points; tests use loopback.
    static void setTvmazeOptions(std::optional<TvmazeOptions> options);

    // The production's episodes in allItems, enriched copies in place of
    // theirs, by season (none as 0) then number (none as 0).
    static QList<MediaContent> episodesOf(const CatalogIndex &index, const MediaContent &item,
        const QHash<QString, MediaContent> &enriched = {});
    // Up to 20 titles of the same kind sharing its category or a genre, most
    // shared genres first, then catalogue order; one per production.
    static QList<MediaContent> similarOf(const CatalogIndex &index, const MediaContent &item);
    // Rating, year, runtime and the first three genres; genre names pass
    // through genreName.
    static QStringList metadataLabels(
        const MediaContent &item, const std::function<QString(const QString &)> &genreName);
    // "Diziler", "Filmler" or "Canlı TV" (untranslated).
    static QString kindLabelOf(const MediaContent &item);
    // "<season>. Sezon • <count> bölüm" of the lowest season (none as 1).
    static QString seasonSummaryOf(const QList<MediaContent> &episodes);

    MediaItem item() const { return m_opened; }
    void setItem(const MediaItem &item);
    QObject *allItems() const { return m_allItems; }
    // A LibraryCatalog (its index is used) or a MediaItemListModel.
    void setAllItems(QObject *allItems);
    void setAllItemList(const QList<MediaContent> &items);
    UserCollections *collections() const { return m_collections; }
    void setCollections(UserCollections *collections);

    MediaItem subject() const { return m_item ? MediaItem(*m_item) : MediaItem(); }
    MediaItem shownItem() const;
    QString kindLabel() const;
    QString shownKindLabel() const;
    QString heroTitle() const;
    bool seasonsMode() const;
    QString mainLabel() const;
    bool mainLabelTranslated() const;
    bool trailerAutoplay() const { return m_trailerAutoplay; }
    MediaItemListModel *episodeModel() const { return m_episodeModel; }
    MediaItemListModel *similarModel() const { return m_similarModel; }
    QString seasonSummary() const;
    QVariantList cast() const;
    QString director() const;
    bool tvmazeAttribution() const;
    QVariant tvmazeId() const;
    const QHash<QString, MediaContent> &tvmazeEpisodes() const { return m_tvmazeEpisodes; }

    // The labels of the shown item in the current language; revision only
    // makes a binding follow language changes.
    Q_INVOKABLE QStringList labelsFor(const vexa::MediaItem &item, int revision = 0) const;
    // Upper case by the rules of the interface language (Turkish i → İ).
    Q_INVOKABLE static QString upperCased(const QString &text, int revision = 0);
    // "Hakkında" on an episode in the season dialog.
    Q_INVOKABLE void selectEpisode(const vexa::MediaItem &episode);
    // Switches the page to another title in place.
    Q_INVOKABLE void pickSimilar(const vexa::MediaItem &title);
    // Stops the header trailer from restarting, then asks to play.
    Q_INVOKABLE void playSelected(const vexa::MediaItem &item);
    Q_INVOKABLE void playShown() { playSelected(shownItem()); }

    // Starts the TVmaze episode load for the item the page was opened with;
    // the view's creation calls it once.
    void start();
    void classBegin() override { }
    void componentComplete() override { start(); }

Q_SIGNALS:
    void changed();
    void playRequested(const vexa::MediaItem &item);
    // The TVmaze load ended (merged, failed or dropped); for tests.
    void tvmazeFinished();

private:
    friend QCoro::Task<> loadTvmazeEpisodes(QPointer<ContentDetailScreenState> page);

    // Similar titles change only with the title, not with merged episodes.
    void recompute(bool similarToo = true);

    MediaItem m_opened;
    std::optional<MediaContent> m_item;
    std::optional<MediaContent> m_selectedEpisode;
    bool m_trailerAutoplay = true;
    QHash<QString, MediaContent> m_tvmazeEpisodes;
    QPointer<QObject> m_allItems;
    CatalogIndex m_index;
    QPointer<UserCollections> m_collections;
    QList<MediaContent> m_episodes;
    MediaItemListModel *m_episodeModel;
    MediaItemListModel *m_similarModel;
    bool m_started = false;
};

} // namespace vexa
