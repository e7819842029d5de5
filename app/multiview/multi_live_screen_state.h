#pragma once

#include "catalog/catalog_index.h"
#include "models/media_item.h"
#include "multiview/multi_content_model.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>

namespace vexa {

class AppServices;
class LibraryCatalog;

// The multi-view page's policy: which item stands in each of the four
// slots, how many slots show, which one has the sound, the expanded tile,
// grid full screen, the search under the grid and the suggestions. Knows
// no tile and no player; the tiles follow what it says.
//
// Invariant: slots at or above the slot count are empty.
class MultiLiveScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("shell/app_services.h")
    Q_PROPERTY(vexa::AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(vexa::MediaItem firstItem READ firstItem WRITE setFirstItem NOTIFY slotsChanged)
    Q_PROPERTY(QJSValue playHandler READ playHandler WRITE setPlayHandler NOTIFY playHandlerChanged)
    Q_PROPERTY(int slotCount READ slotCount NOTIFY slotsChanged)
    Q_PROPERTY(int activeSlot READ activeSlot NOTIFY slotsChanged)
    // -1 when no tile is enlarged.
    Q_PROPERTY(int expandedSlot READ expandedSlot NOTIFY slotsChanged)
    Q_PROPERTY(int revision READ revision NOTIFY slotsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool gridFullscreen READ gridFullscreen NOTIFY gridFullscreenChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY searchTextChanged)
    Q_PROPERTY(vexa::MultiContentModel *suggestions READ suggestions CONSTANT)
    Q_PROPERTY(vexa::MultiContentModel *searchResults READ searchResults CONSTANT)
    // A transient notice, empty when none shows.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    static constexpr int kSlots = 4;
    static constexpr int kSuggestionCount = 24;
    static constexpr int kSearchPageCount = 100;

    using PlayCallback = std::function<QCoro::Task<>(MediaContent)>;
    // Answers false when no host serves full screen; throws on a host error.
    using WindowCall = std::function<QCoro::Task<bool>(bool)>;

    explicit MultiLiveScreenState(QObject *parent = nullptr);
    ~MultiLiveScreenState() override;

    AppServices *services() const;
    void setServices(AppServices *services);
    // The catalogue to search, when no services are given (tests).
    void setIndex(CatalogIndex index);
    void setPlayCallback(PlayCallback callback) { m_play = std::move(callback); }
    void setWindowCall(WindowCall call) { m_window = std::move(call); }

    MediaItem firstItem() const;
    void setFirstItem(const MediaItem &item);
    QJSValue playHandler() const { return m_playHandler; }
    void setPlayHandler(const QJSValue &handler);

    int slotCount() const { return m_slotCount; }
    int activeSlot() const { return m_activeSlot; }
    int expandedSlot() const { return m_expandedSlot.value_or(-1); }
    int revision() const { return m_revision; }
    bool busy() const { return m_busy; }
    bool gridFullscreen() const { return m_gridFullscreen; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QString heading() const;
    MultiContentModel *suggestions() const { return m_suggestions; }
    MultiContentModel *searchResults() const { return m_searchResults; }
    QString notice() const { return m_notice; }

    const std::optional<MediaContent> &slotContent(int slot) const;

    Q_INVOKABLE vexa::MediaItem slotItem(int slot) const;
    Q_INVOKABLE void assign(const vexa::MediaItem &item);
    // The search page's choice for a slot: replaces its item, makes it active.
    Q_INVOKABLE void chooseFor(int slot, const vexa::MediaItem &item);
    Q_INVOKABLE void remove(int slot);
    // False when refused (the notice says why).
    Q_INVOKABLE bool setSlotCount(int count);
    Q_INVOKABLE void select(int slot);
    // The expand action of a tile built as the expanded one or not.
    Q_INVOKABLE void toggleExpanded(int slot, bool builtExpanded);
    Q_INVOKABLE void openFullscreen(int slot);
    Q_INVOKABLE void setGridFullscreen(bool fullscreen);
    // The back action: leaves grid full screen and answers true instead of
    // letting the page go.
    Q_INVOKABLE bool interceptBack();
    // Fills searchResults with the first 100 entries for the query.
    Q_INVOKABLE void searchFor(const QString &query);
    // Whether the page is wide (side by side) at this width.
    Q_INVOKABLE static bool wideAt(double pageWidth) { return pageWidth >= 800; }
    Q_INVOKABLE static double gridMaxWidth(double pageWidth);
    Q_INVOKABLE static double gridAspect(int count, bool stacked);
    Q_INVOKABLE static QVariantList tileRects(int count, bool stacked, double width, double height);

    // The awaitable forms, for C++ callers and tests.
    QCoro::Task<> openFullscreenTask(int slot);
    QCoro::Task<> setGridFullscreenTask(bool fullscreen);

Q_SIGNALS:
    void servicesChanged();
    void playHandlerChanged();
    void slotsChanged();
    void busyChanged();
    void gridFullscreenChanged();
    void searchTextChanged();
    void noticeChanged();

private:
    const CatalogIndex &index() const;
    void changed();
    void refreshSuggestions();
    void showNotice(const QString &text);
    void setBusy(bool busy);

    QPointer<AppServices> m_services;
    std::optional<CatalogIndex> m_ownIndex;
    PlayCallback m_play;
    WindowCall m_window;
    QJSValue m_playHandler;

    std::array<std::optional<MediaContent>, kSlots> m_slots;
    bool m_slotsMade = false;
    int m_slotCount = kSlots;
    int m_activeSlot = 0;
    std::optional<int> m_expandedSlot;
    int m_revision = 0;
    bool m_busy = false;
    bool m_gridFullscreen = false;
    QString m_searchText;
    QString m_notice;
    QTimer m_noticeTimer;
    MultiContentModel *m_suggestions;
    MultiContentModel *m_searchResults;
};

} // namespace vexa
