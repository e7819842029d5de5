#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexa {

class VaultDatabase;

// The viewer's own lists and playback preferences, kept in the library
// database: favourites, the watch list (together "Listem"), the shelf order
// and hidden shelves, automatic next episode and trailer preview settings.
//
// A change stays in memory only when its write succeeded: toggles and the
// automatic next episode are applied after the write, the layout and the
// preview settings before it and rolled back when it fails. changed() fires
// once at the end of every successful change that altered something, and
// after every load; never after a failure. Interface thread only.
class UserCollections : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList favorites READ favorites NOTIFY changed)
    Q_PROPERTY(QStringList watchlist READ watchlist NOTIFY changed)
    Q_PROPERTY(QStringList myList READ myList NOTIFY changed)
    Q_PROPERTY(QStringList homeShelfOrder READ homeShelfOrder NOTIFY changed)
    Q_PROPERTY(QStringList hiddenHomeShelves READ hiddenHomeShelves NOTIFY changed)
    Q_PROPERTY(bool autoNext READ autoNext NOTIFY changed)
    Q_PROPERTY(bool autoPreview READ autoPreview NOTIFY changed)
    Q_PROPERTY(bool previewWifiOnly READ previewWifiOnly NOTIFY changed)

public:
    static constexpr char16_t kFavorite[] = u"favorite";
    static constexpr char16_t kWatchlist[] = u"watchlist";
    static constexpr char16_t kList[] = u"list";

    explicit UserCollections(VaultDatabase *store, QObject *parent = nullptr);

    // Reads everything from the store, puts favourites missing from the
    // watch list into it (and stores that), then notifies. On a failure
    // nothing in memory changes.
    QCoro::Task<> load();

    // Flips one flag; kind is "favorite", "watchlist" or "list" ("list"
    // takes an item in either list out of both, and puts one in neither on
    // the watch list). A toggle of an id whose toggle is still being written
    // returns at once and changes nothing.
    QCoro::Task<> toggle(QString id, QString kind);
    QCoro::Task<> toggleList(QString id);
    // Replaces the shelf order and the hidden shelves (repeats dropped).
    QCoro::Task<> setHomeLayout(QStringList order, QStringList hidden);
    QCoro::Task<> setAutoNext(bool value);
    // A value not given keeps the current one; both settings are stored.
    QCoro::Task<> setPreviewPreferences(
        std::optional<bool> autoplay = std::nullopt, std::optional<bool> wifiOnly = std::nullopt);

    Q_INVOKABLE bool isInList(const QString &id) const;
    Q_INVOKABLE bool isFavorite(const QString &id) const { return m_favorites.contains(id); }
    Q_INVOKABLE bool isInWatchlist(const QString &id) const { return m_watchlist.contains(id); }
    bool isPending(const QString &id) const { return m_pending.contains(id); }

    // In insertion order.
    const QStringList &favorites() const { return m_favorites.items; }
    const QStringList &watchlist() const { return m_watchlist.items; }
    // The watch list, then the favourites that are not on it.
    QStringList myList() const;
    const QStringList &homeShelfOrder() const { return m_homeShelfOrder; }
    const QStringList &hiddenHomeShelves() const { return m_hiddenHomeShelves.items; }
    bool autoNext() const { return m_autoNext; }
    bool autoPreview() const { return m_autoPreview; }
    bool previewWifiOnly() const { return m_previewWifiOnly; }

    // The stored text of a layout, and what a stored text decodes to:
    // damaged parts read as empty, without an error.
    static QString encodeHomeLayout(const QStringList &order, const QStringList &hidden);
    static void decodeHomeLayout(
        const std::optional<QString> &text, QStringList &order, QStringList &hidden);

Q_SIGNALS:
    void changed();

private:
    // A list of distinct ids in insertion order with a quick membership test.
    struct OrderedIds
    {
        QStringList items;
        QSet<QString> lookup;

        bool contains(const QString &id) const { return lookup.contains(id); }
        void add(const QString &id);
        void remove(const QString &id);
        void assign(const QStringList &ids);
        bool operator==(const OrderedIds &other) const { return items == other.items; }
    };

    QPointer<VaultDatabase> m_store;
    OrderedIds m_favorites;
    OrderedIds m_watchlist;
    QStringList m_homeShelfOrder;
    OrderedIds m_hiddenHomeShelves;
    QSet<QString> m_pending;
    bool m_autoNext = false;
    bool m_autoPreview = true;
    bool m_previewWifiOnly = true;
};

namespace collection_keys {
inline constexpr char16_t kAutoNext[] = u"auto-next";
inline constexpr char16_t kAutoPreview[] = u"auto-preview";
inline constexpr char16_t kPreviewWifiOnly[] = u"preview-wifi-only";
inline constexpr char16_t kHomeLayout[] = u"home-layout-v1";
} // namespace collection_keys

} // namespace vexa
