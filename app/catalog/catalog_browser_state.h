#pragma once

#include "catalog/catalog_index.h"
#include "catalog/catalog_tile_model.h"
#include "catalog/library_catalog.h"
#include "catalog/rating_sort.h"
#include "catalog/user_collections.h"
#include "models/media_item.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace vexa {

// What the catalogue browser shows and what a tap does: one section of the
// catalogue (or the saved items) as category shelves, grouped search
// results, a flat grid or one folder per series production, with the
// channel of the pinned live preview and the selected film or series of the
// preview header. It calls nothing outside itself: the view turns its
// requests into the home's play, detail and multi-view operations.
//
// Scope and results are cached under a key of index, kind, category,
// query and mode, so browsing 200,000 items recomputes them only when one
// of those changes. From kBackgroundIndexThreshold items on, the recompute
// runs on the thread pool and what the view reads (mode, counts, models)
// changes together when it is done; a newer request drops an older answer.
// Interface thread only.
class CatalogBrowserState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(vexa::LibraryCatalog *catalog READ catalog WRITE setCatalog NOTIFY inputsChanged)
    Q_PROPERTY(vexa::UserCollections *collections READ collections WRITE setCollections NOTIFY
            inputsChanged)
    // 0 live, 1 films, 2 series, -1 all kinds.
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY inputsChanged)
    Q_PROPERTY(bool desktop READ desktop WRITE setDesktop NOTIFY inputsChanged)
    Q_PROPERTY(bool savedOnly READ savedOnly WRITE setSavedOnly NOTIFY inputsChanged)
    // A category name, or null for the section level.
    Q_PROPERTY(
        QVariant initialCategory READ initialCategory WRITE setInitialCategory NOTIFY inputsChanged)
    Q_PROPERTY(bool hasPreviewMetadata MEMBER m_hasPreviewMetadata NOTIFY inputsChanged)
    Q_PROPERTY(bool hasMultiLive MEMBER m_hasMultiLive NOTIFY inputsChanged)
    Q_PROPERTY(bool hasEditCategories MEMBER m_hasEditCategories NOTIFY changed)
    Q_PROPERTY(bool hasCategoryChanged MEMBER m_hasCategoryChanged NOTIFY inputsChanged)
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY changed)

    Q_PROPERTY(int mode READ mode NOTIFY changed)
    Q_PROPERTY(QVariant category READ categoryValue NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(int ratingSort READ ratingSort WRITE setRatingSort NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString sectionLabel READ sectionLabel NOTIFY changed)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
    Q_PROPERTY(QString resultLine READ resultLine NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY changed)
    Q_PROPERTY(bool searchLabelTranslated READ searchLabelTranslated NOTIFY changed)
    Q_PROPERTY(bool showSort READ showSort NOTIFY changed)
    Q_PROPERTY(bool showEdit READ showEdit NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(int scopeSize READ scopeSize NOTIFY changed)
    Q_PROPERTY(bool liveSection READ liveSection NOTIFY inputsChanged)
    Q_PROPERTY(vexa::CatalogShelfListModel *shelves READ shelves CONSTANT)
    Q_PROPERTY(vexa::CatalogTileModel *grid READ grid CONSTANT)
    Q_PROPERTY(bool showLiveHeader READ showLiveHeader NOTIFY changed)
    Q_PROPERTY(vexa::MediaItem liveChannel READ liveChannel NOTIFY changed)
    Q_PROPERTY(bool showPreviewHeader READ showPreviewHeader NOTIFY changed)
    Q_PROPERTY(vexa::MediaItem previewItem READ previewItem NOTIFY changed)
    Q_PROPERTY(bool previewLoading READ previewLoading NOTIFY changed)
    Q_PROPERTY(bool previewCompact READ previewCompact NOTIFY changed)
    Q_PROPERTY(qreal previewExtent READ previewExtent NOTIFY changed)
    // The first eight cast members of the previewed title: name, role, profileUri.
    Q_PROPERTY(QVariantList previewCast READ previewCast NOTIFY changed)
    Q_PROPERTY(QString selectedLiveId READ selectedLiveId NOTIFY changed)
    Q_PROPERTY(QString selectedVodId READ selectedVodId NOTIFY changed)

public:
    enum Mode { CategoryList, GroupedSearch, Flat, Folder };
    Q_ENUM(Mode)

    static constexpr int kDebounceMs = 220;
    static constexpr int kPrefetchPerBuild = 8;

    explicit CatalogBrowserState(QObject *parent = nullptr);
    ~CatalogBrowserState() override;

    LibraryCatalog *catalog() const { return m_catalog; }
    void setCatalog(LibraryCatalog *catalog);
    UserCollections *collections() const { return m_collections; }
    void setCollections(UserCollections *collections);
    int kind() const { return m_kind ? int(*m_kind) : -1; }
    void setKind(int kind);
    bool desktop() const { return m_desktop; }
    void setDesktop(bool desktop);
    bool savedOnly() const { return m_savedOnly; }
    void setSavedOnly(bool savedOnly);
    QVariant initialCategory() const;
    void setInitialCategory(const QVariant &category);
    qreal windowWidth() const { return m_windowWidth; }
    void setWindowWidth(qreal width);

    // Takes the initial category and starts following the collections.
    Q_INVOKABLE void start();

    Mode mode() const { return m_mode; }
    std::optional<QString> category() const { return m_category; }
    QVariant categoryValue() const;
    QString searchText() const { return m_searchText; }
    QString query() const { return m_query; }
    bool searching() const { return m_searching; }
    int ratingSort() const { return int(m_ratingSort); }
    void setRatingSort(int sort);
    QString title() const;
    QString sectionLabel() const;
    QString countLine() const;
    QString resultLine() const;
    QString emptyText() const;
    QString searchLabel() const;
    bool searchLabelTranslated() const;
    bool showSort() const;
    bool showEdit() const { return mode() == CategoryList && m_hasEditCategories; }
    int count() const;
    int scopeSize() const { return int(m_scope.size()); }
    bool liveSection() const { return m_kind == MediaKind::Live; }
    CatalogShelfListModel *shelves() const { return m_shelves; }
    CatalogTileModel *grid() const { return m_grid; }
    bool showLiveHeader() const;
    MediaItem liveChannel() const;
    bool showPreviewHeader() const;
    MediaItem previewItem() const;
    bool previewLoading() const { return m_previewLoading; }
    bool previewCompact() const { return m_windowWidth < 900; }
    qreal previewExtent() const { return previewCompact() ? 350 : 400; }
    QVariantList previewCast() const;
    QString selectedLiveId() const { return m_selectedLiveId.value_or(QString()); }
    QString selectedVodId() const { return m_selectedVodId.value_or(QString()); }

    // The display list of the current results (one tile per series in a
    // search or the wide layout, ordered by rating in film and series
    // sections).
    const CatalogEntryList &displayList() const { return m_display; }
    const CatalogEntryList &results() const { return m_results; }

    // The text of a query after folding names an episode ("s01e02", "1x05",
    // "e7", "sezon", "bölüm").
    static bool isEpisodeSearch(const QString &query);

    // True after going up from a category to the section level.
    Q_INVOKABLE bool handleBack();
    Q_INVOKABLE void back();
    Q_INVOKABLE void openSectionCrumb();
    Q_INVOKABLE void openCategoryCrumb();
    void setSearchText(const QString &text);
    Q_INVOKABLE void applySearch();
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void voiceResult(const QString &text);

    // Grid tiles by row; shelf tiles by shelf row and tile row.
    Q_INVOKABLE void activateTile(int row);
    Q_INVOKABLE void focusTile(int row);
    Q_INVOKABLE void openTileLocation(int row);
    Q_INVOKABLE void openTileDetails(int row);
    Q_INVOKABLE void activateShelfTile(int shelf, int row);
    Q_INVOKABLE void focusShelfTile(int shelf, int row);
    Q_INVOKABLE void seeAll(int shelf);

    Q_INVOKABLE void playPreview();
    Q_INVOKABLE void openPreviewDetails();
    Q_INVOKABLE void openPreviewSeasons();
    Q_INVOKABLE void playLiveChannel();
    Q_INVOKABLE void openLiveMultiView();
    Q_INVOKABLE void editCategories();
    // Puts the item into "my list" or takes it out; a failure is noticed.
    Q_INVOKABLE void toggleList(const QString &id);

    // The answer to previewMetadataRequested for the item with that id.
    Q_INVOKABLE void previewMetadataArrived(const QString &id, const vexa::MediaItem &item);
    Q_INVOKABLE void previewMetadataFailed(const QString &id);

    // The episodes of the last seasons request.
    MediaItemListModel *seasonEpisodes() const { return m_seasonEpisodes; }

Q_SIGNALS:
    void inputsChanged();
    void changed();
    void searchTextChanged();
    void playRequested(const vexa::MediaItem &item);
    void detailsRequested(const vexa::MediaItem &item);
    void prefetchRequested(const vexa::MediaItem &item);
    void multiLiveRequested(const vexa::MediaItem &item);
    void previewMetadataRequested(const vexa::MediaItem &item);
    void seasonsRequested(const QString &title, vexa::MediaItemListModel *episodes);
    void editCategoriesRequested();
    // The new category, or null at the section level.
    void categoryChanged(const QVariant &category);
    // The view jumps to the top now and after the next two frames.
    void scrollToTopRequested();
    void notice(const QString &text, int durationMs);

private:
    // One recompute: its inputs, copied so that it can run on any thread,
    // and what it produces.
    struct Build;

    void rebuild();
    std::shared_ptr<Build> prepareBuild() const;
    QCoro::Task<> awaitBuild(std::shared_ptr<Build> build, quint64 generation);
    void applyBuild(Build &build);
    void finishRebuild();
    void requestScrollToTop();
    void locateSelections();
    void prefetchVisible();
    QString cacheKey() const;
    QString layoutSignature() const;
    // What the inputs ask for; mode() and searching() tell what is shown.
    bool querying() const;
    Mode requestedMode() const;
    bool categoryListMode() const;
    bool folderMode() const;
    std::optional<QString> previewedLiveId() const;
    void onCollectionsChanged();
    void onCatalogChanged();
    void navigate(const std::function<void()> &change);
    void openResultLocation(const CatalogEntry *entry);
    void activate(const MediaContent &item);
    void openSeries(const CatalogEntry *entry);
    void selectVod(const MediaContent &item);
    void leaveVodPreview();
    const CatalogTile *gridTile(int row) const;
    const CatalogTile *shelfTile(int shelf, int row) const;

    QPointer<LibraryCatalog> m_catalog;
    QPointer<UserCollections> m_collections;
    CatalogIndex m_index;
    std::optional<MediaKind> m_kind;
    bool m_desktop = false;
    bool m_savedOnly = false;
    std::optional<QString> m_initialCategory;
    bool m_hasPreviewMetadata = false;
    bool m_hasMultiLive = false;
    bool m_hasEditCategories = false;
    bool m_hasCategoryChanged = false;
    qreal m_windowWidth = 1280;
    bool m_started = false;

    std::optional<QString> m_category;
    QString m_searchText;
    QString m_query;
    RatingSort m_ratingSort = RatingSort::Source;
    QTimer m_debounce;
    std::optional<QString> m_selectedLiveId;
    std::optional<QString> m_selectedVodId;
    std::optional<MediaContent> m_previewContent;
    bool m_previewLoading = false;
    QSet<QString> m_prefetchedIds;

    // What is shown: the index the entries below point into, and the
    // results of the last recompute applied.
    CatalogIndex m_shownIndex;
    Mode m_mode = CategoryList;
    bool m_searching = false;
    CatalogEntryList m_scope;
    CatalogEntryList m_results;
    CatalogEntryList m_display;
    std::optional<QString> m_cacheSignature;
    QString m_layoutSignature;
    QString m_modelSignature;
    int m_shelfCount = 0;
    int m_count = 0;
    quint64 m_buildGeneration = 0;
    bool m_building = false;
    bool m_scrollAfterBuild = false;
    // The results holding the selected channel and film, found once per
    // change of results or selection.
    const CatalogEntry *m_liveEntry = nullptr;
    const CatalogEntry *m_vodEntry = nullptr;

    CatalogShelfListModel *m_shelves;
    CatalogTileModel *m_grid;
    MediaItemListModel *m_seasonEpisodes;
};

} // namespace vexa
