#pragma once

#include "guide/epg_guide_value.h"
#include "models/media_item.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vexa {

// Start times as the guide shows them: local time, 24-hour clock.
QString epgClock(const QDateTime &utc);

// The now-and-next lines of one channel at a moment: "Şimdi · 20:00  Haberler"
// and "Sıradaki · …", joined by a line break; "Program bilgisi yok" when the
// channel has no guide id, there is no guide, or neither exists.
QString epgNowNextText(
    const MediaContent &channel, const std::optional<EpgGuide> &guide, const QDateTime &moment);

// The rows of the guide page: one per channel, in the order given. Each row's
// programme lines are worked out when the view asks for it, so a long channel
// list costs nothing until scrolled to.
class EpgGuideScreenState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        vexa::MediaItemListModel *channels READ channels WRITE setChannels NOTIFY channelsChanged)
    Q_PROPERTY(vexa::EpgGuideValue guide READ guide WRITE setGuide NOTIFY guideChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY channelsChanged)

public:
    enum Role {
        ItemRole = Qt::UserRole + 1,
        IdRole,
        TitleRole,
        ProgrammeRole,
        LineCountRole,
    };

    explicit EpgGuideScreenState(QObject *parent = nullptr);

    MediaItemListModel *channels() const { return m_channels; }
    void setChannels(MediaItemListModel *channels);
    EpgGuideValue guide() const { return m_guide; }
    void setGuide(const EpgGuideValue &guide);
    // Now, in UTC; the steady wall clock unless a test sets another.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE vexa::MediaItem at(int row) const;

Q_SIGNALS:
    void channelsChanged();
    void guideChanged();

private:
    QDateTime now() const;

    QPointer<MediaItemListModel> m_channels;
    EpgGuideValue m_guide;
    std::function<QDateTime()> m_clock;
};

// The programmes of one channel for the schedule dialog, in start order.
class EpgScheduleState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vexa::MediaItem channel READ channel WRITE setChannel NOTIFY changed)
    Q_PROPERTY(vexa::EpgGuideValue guide READ guide WRITE setGuide NOTIFY changed)
    Q_PROPERTY(int count READ rowCount NOTIFY changed)

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        DetailRole,
        HasDescriptionRole,
    };

    explicit EpgScheduleState(QObject *parent = nullptr);

    MediaItem channel() const { return m_channel; }
    void setChannel(const MediaItem &channel);
    EpgGuideValue guide() const { return m_guide; }
    void setGuide(const EpgGuideValue &guide);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void changed();

private:
    void reload();

    MediaItem m_channel;
    EpgGuideValue m_guide;
    QList<EpgProgramme> m_programmes;
};

} // namespace vexa
