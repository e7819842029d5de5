/*
 * Supplies two list models with guide text made from UTC times shown in local time. The channel
 * model keeps no rows of its own: it reads them from the source model, passes that model's resets
 * on, and works out programme lines on request. The schedule model instead holds one channel's
 * programme list and rebuilds it whenever the channel or the guide is set.
 */
#include "guide/epg_guide_screen_state.h"

#include "shell/app_language.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {
QLocale interfaceLocale()
{
    // Without a language object the default QLocale is used, so dates can still be formatted.
    AppLanguage *language = AppLanguage::instance();
    return language ? language->locale() : QLocale();
}

QString epgDate(const QDateTime &utc)
{
    // Converted to local time before the date is taken: 22:30 UTC falls on the next day in a zone
    // three hours ahead.
    return interfaceLocale().toString(utc.toLocalTime().date(), QLocale::ShortFormat);
}

std::optional<EpgGuide> guideOf(const EpgGuideValue &value)
{
    return value.guide();
}
} // namespace

QString epgClock(const QDateTime &utc)
{
    return utc.toLocalTime().time().toString(u"HH:mm"_s);
}

// Either line can appear alone: a gap between programmes leaves just the upcoming one, and the
// last programme of a guide just the running one.
QString epgNowNextText(
    const MediaContent &channel, const std::optional<EpgGuide> &guide, const QDateTime &moment)
{
    const QString id = channel.epgId();
    QStringList lines;
    if (!id.isEmpty() && guide) {
        const EpgNowNext nowNext = guide->at(id, moment);
        if (nowNext.current)
            lines << u"Şimdi · "_s + epgClock(nowNext.current->start) + u"  "_s
                    + nowNext.current->title;
        if (nowNext.next)
            lines << u"Sıradaki · "_s + epgClock(nowNext.next->start) + u"  "_s
                    + nowNext.next->title;
    }
    return lines.isEmpty() ? u"Program bilgisi yok"_s : lines.join(u'\n');
}

EpgGuideScreenState::EpgGuideScreenState(QObject *parent)
    : QAbstractListModel(parent)
{
}

void EpgGuideScreenState::setChannels(MediaItemListModel *channels)
{
    if (m_channels == channels)
        return;
    // The pointer changes inside the reset because rowCount() and data() read through it; views
    // must not combine rows of the old list with the new one.
    beginResetModel();
    // Drops all connections from the old list to this model, so its later resets cannot reset rows
    // that now come from another list. The pointer is null if that list was destroyed.
    if (m_channels)
        m_channels->disconnect(this);
    m_channels = channels;
    if (channels) {
        // The source's reset is passed on in both halves, so views let go of their rows before the
        // items change and read them again afterwards.
        connect(channels, &QAbstractItemModel::modelAboutToBeReset, this,
            &EpgGuideScreenState::beginResetModel);
        connect(channels, &QAbstractItemModel::modelReset, this, [this] {
            endResetModel();
            Q_EMIT channelsChanged();
        });
    }
    endResetModel();
    Q_EMIT channelsChanged();
}

void EpgGuideScreenState::setGuide(const EpgGuideValue &guide)
{
    m_guide = guide;
    // A new guide changes the text but not the rows, so no reset is needed and views can keep
    // their position. The check avoids an invalid range when there are no channels.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), { ProgrammeRole, LineCountRole });
    Q_EMIT guideChanged();
}

QDateTime EpgGuideScreenState::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

int EpgGuideScreenState::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children. A missing or destroyed channel list counts as empty,
    // which the checks in data() and at() rely on.
    return parent.isValid() || !m_channels ? 0 : int(m_channels->items().size());
}

QVariant EpgGuideScreenState::data(const QModelIndex &index, int role) const
{
    // Rejects invalid, foreign and out-of-range indexes. Passing it also proves that `m_channels`
    // is set, since rowCount() is 0 otherwise.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MediaContent &channel = m_channels->items().at(index.row());
    switch (role) {
    case ItemRole:
        return QVariant::fromValue(MediaItem(channel));
    case IdRole:
        return channel.id();
    case Qt::DisplayRole:
    case TitleRole:
        return channel.title();
    case ProgrammeRole:
        return epgNowNextText(channel, guideOf(m_guide), now());
    // Counts the line breaks of the same text as ProgrammeRole: current and next joined by one
    // break give 2, a single line or the fallback text gives 1.
    case LineCountRole:
        return int(epgNowNextText(channel, guideOf(m_guide), now()).count(u'\n')) + 1;
    }
    return {};
}

QHash<int, QByteArray> EpgGuideScreenState::roleNames() const
{
    return {
        { ItemRole, "item" },
        { IdRole, "itemId" },
        { TitleRole, "title" },
        { ProgrammeRole, "programme" },
        { LineCountRole, "lineCount" },
    };
}

MediaItem EpgGuideScreenState::at(int row) const
{
    // Covers the missing channel list too, as rowCount() is then 0 and no row passes.
    if (row < 0 || row >= rowCount())
        return {};
    return MediaItem(m_channels->items().at(row));
}

EpgScheduleState::EpgScheduleState(QObject *parent)
    : QAbstractListModel(parent)
{
}

void EpgScheduleState::setChannel(const MediaItem &channel)
{
    m_channel = channel;
    reload();
}

void EpgScheduleState::setGuide(const EpgGuideValue &guide)
{
    m_guide = guide;
    reload();
}

// Both setters end here, so channel and guide may be set in either order; the list stays empty
// until both are usable. data() then reads the list kept here and no longer consults the guide.
void EpgScheduleState::reload()
{
    beginResetModel();
    m_programmes.clear();
    if (m_guide.guide() && m_channel.isValid() && !m_channel.epgId().isEmpty())
        m_programmes = m_guide.guide()->programmesFor(m_channel.epgId());
    endResetModel();
    Q_EMIT changed();
}

int EpgScheduleState::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_programmes.size());
}

QVariant EpgScheduleState::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const EpgProgramme &programme = m_programmes.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return programme.title;
    case DetailRole: {
        // The date is that of the start alone: a programme from 23:30 to 00:15 shows the day it
        // begins.
        QString detail = epgDate(programme.start) + u" · "_s + epgClock(programme.start) + u"–"_s
            + epgClock(programme.stop);
        if (!programme.description.isEmpty())
            detail += u" • "_s + programme.description;
        return detail;
    }
    case HasDescriptionRole:
        return !programme.description.isEmpty();
    }
    return {};
}

QHash<int, QByteArray> EpgScheduleState::roleNames() const
{
    return {
        { TitleRole, "title" },
        { DetailRole, "detail" },
        { HasDescriptionRole, "hasDescription" },
    };
}

} // namespace vexa
