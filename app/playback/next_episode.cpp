/*
 * Finds the catalogue item that follows a series episode and runs the countdown card that offers
 * it. The search gathers the numbered episodes of the same series, category and source, then looks
 * for one exact place among them. The card ticks each second after show(), and play() is reached
 * by the countdown or by a direct call; the started, cancelled and disposed flags each stop
 * further ticks.
 */
#include "playback/next_episode.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

// Items of one source, or without one, of one folder of one server.
QString sourceScope(const MediaContent &item)
{
    // The id "legacy" counts as no source, so such items are told apart by folder instead.
    if (item.sourceId() && *item.sourceId() != u"legacy"_s)
        return *item.sourceId();
    const QUrl url(item.uri());
    if (!url.isValid())
        return item.uri();
    // Resolving "." drops the file name and any query: /shows/s1/e1.mkv becomes /shows/s1/, which
    // all files of that folder share.
    return url.resolved(QUrl(u"."_s)).toString();
}

} // namespace

std::optional<MediaContent> nextEpisode(const MediaContent &item, const QList<MediaContent> &items)
{
    const CatalogMetadata m = item.metadata();
    if (m.kind != MediaKind::Series || !m.seasonNumber || !m.episodeNumber || *m.seasonNumber <= 0)
        return std::nullopt;
    const QString title = normalizeSearch(m.title);
    const QString scope = sourceScope(item);
    const qint64 season = *m.seasonNumber;
    const qint64 episode = *m.episodeNumber;

    QList<std::pair<MediaContent, CatalogMetadata>> candidates;
    for (const MediaContent &other : items) {
        if (other.id() == item.id())
            continue;
        CatalogMetadata o = other.metadata();
        if (o.kind != MediaKind::Series || !o.seasonNumber || !o.episodeNumber
            || o.category != m.category || normalizeSearch(o.title) != title
            || sourceScope(other) != scope)
            continue;
        candidates.append({ other, std::move(o) });
    }
    // Asks for any later episode, not just the next, so a gap does not skip ahead. With episodes 3
    // and 5 loaded and 3 playing, this is true, episode 4 is wanted and nothing is found, instead
    // of jumping to the next season.
    const bool laterInSeason
        = std::any_of(candidates.cbegin(), candidates.cend(), [&](const auto &c) {
              return *c.second.seasonNumber == season && *c.second.episodeNumber > episode;
          });
    std::optional<MediaContent> found;
    int kept = 0;
    for (const auto &[candidate, placement] : std::as_const(candidates)) {
        const bool keep = laterInSeason
            ? *placement.seasonNumber == season && *placement.episodeNumber == episode + 1
            : *placement.seasonNumber == season + 1 && *placement.episodeNumber == 1;
        if (keep) {
            ++kept;
            found = candidate;
        }
    }
    return kept == 1 ? found : std::nullopt;
}

NextEpisodePromptState::NextEpisodePromptState(
    QString title, bool autoAdvance, PlaybackClock *clock, QObject *parent)
    : QObject(parent)
    , m_title(std::move(title))
    , m_autoAdvance(autoAdvance)
    , m_timer((clock ? clock : &PlaybackClock::system())->createTimer())
{
    m_timer->onTimeout = [this] { tick(); };
}

NextEpisodePromptState::~NextEpisodePromptState()
{
    m_disposed = true;
    m_timer->stop();
}

double NextEpisodePromptState::progress() const
{
    // With 3 seconds left this is (10 - 3) / 10 = 0.7.
    return double(kCountdownSeconds - m_secondsLeft) / kCountdownSeconds;
}

QString NextEpisodePromptState::playText() const
{
    if (!counting())
        return u"Sonraki bölümü aç"_s;
    return u"Sonraki bölüm · "_s + QString::number(m_secondsLeft) + u" sn"_s;
}

void NextEpisodePromptState::show()
{
    // Repeated calls do not restart a running countdown, nor one that was cancelled or has
    // finished.
    if (m_autoAdvance && !m_timer->isActive() && !m_started && !m_cancelled)
        m_timer->start(std::chrono::seconds(1), true);
}

void NextEpisodePromptState::tick()
{
    if (m_disposed || m_cancelled || m_started)
        return;
    --m_secondsLeft;
    // Announced before play(), so the card can show 0 before the request goes out.
    Q_EMIT changed();
    if (m_secondsLeft <= 0)
        play();
}

void NextEpisodePromptState::play()
{
    // A cancelled card may still be played, since cancelling only ends the countdown. The flag is
    // set before the signal so that a handler calling back in cannot ask twice.
    if (m_started || m_disposed)
        return;
    m_started = true;
    m_timer->stop();
    Q_EMIT playRequested();
}

void NextEpisodePromptState::cancel()
{
    m_timer->stop();
    if (m_disposed || m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT changed();
}

void NextEpisodePromptState::discard()
{
    m_disposed = true;
    m_timer->stop();
}

void NextEpisodePromptState::applicationActive(bool resumed)
{
    if (!resumed)
        cancel();
}

} // namespace vexa
