#pragma once

#include "guide/epg_guide.h"
#include "models/media_content.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace vexa {

class UserCollections;

// One row of the in-player channel list.
struct PlaybackChannelEntry
{
    QString id;
    QString title;
    QString category;
    QString sourceId;
    QString programme;
    bool favourite = false;

    // The JSON text of [sourceId, category]: two sources with a category of
    // the same name keep two keys.
    QString categoryKey() const;
    bool operator==(const PlaybackChannelEntry &) const = default;
};

// The programme line of a channel at a moment: what runs now with the whole
// minutes left and what comes next, else the channel's category.
QString channelProgramme(const MediaContent &item, const EpgGuide *guide, const QDateTime &now);

// The rows for the live items that are live and allowed, in their order.
QList<PlaybackChannelEntry> channelEntries(const QList<MediaContent> &liveItems,
    const std::function<bool(const MediaContent &)> &allows, const EpgGuide *guide,
    const UserCollections *collections, const QDateTime &now);

// The channel list's filter and keyboard state over the rows it is given;
// the model holds the visible rows. Its state stays when new rows arrive.
class PlaybackChannelPanelState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool myList READ myList WRITE setMyList NOTIFY filterChanged)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY filterChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY filterChanged)
    Q_PROPERTY(int highlighted READ highlighted NOTIFY highlightedChanged)
    Q_PROPERTY(QVariantList categoryChoices READ categoryChoices NOTIFY filterChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY filterChanged)
    Q_PROPERTY(QString currentId READ currentId NOTIFY filterChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, LineRole, FavouriteRole, CurrentRole };
    static constexpr int kRowHeight = 72;

    explicit PlaybackChannelPanelState(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // New inputs; the first call also opens on the playing channel's
    // category.
    void setInputs(QList<PlaybackChannelEntry> entries, QString currentId);

    bool myList() const { return m_myList; }
    void setMyList(bool myList);
    // Empty for all channels.
    QString category() const { return m_category.value_or(QString()); }
    void setCategory(const QString &key);
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    int highlighted() const { return m_highlighted; }
    QString currentId() const { return m_currentId; }

    // {value, label} pairs, "Tüm kanallar" first.
    QVariantList categoryChoices() const;
    QString emptyText() const;
    QList<PlaybackChannelEntry> visibleRows() const { return m_visible; }

    // Up and Down on the list; false when Up leaves the first row, so the
    // focus goes to the search field.
    Q_INVOKABLE bool moveHighlight(int delta);
    // Select or Enter on the list.
    Q_INVOKABLE void activateHighlighted();
    Q_INVOKABLE void activate(const QString &id);
    // The list offset that centres the highlighted row in a view.
    Q_INVOKABLE qreal revealOffset(qreal viewHeight) const;

Q_SIGNALS:
    void filterChanged();
    void highlightedChanged();
    void selected(const QString &id);

private:
    void restoreCategory();
    void rebuild(bool syncHighlight);

    QList<PlaybackChannelEntry> m_entries;
    QList<PlaybackChannelEntry> m_visible;
    QString m_currentId;
    bool m_hasInputs = false;
    std::optional<QString> m_category;
    QString m_search;
    bool m_myList = false;
    int m_highlighted = 0;
};

} // namespace vexa
