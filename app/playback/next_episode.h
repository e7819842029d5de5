#pragma once

#include "models/media_content.h"
#include "playback/playback_clock.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace vexa {

// The episode that follows item in the loaded catalogue: the next episode
// of the same season, else the first of the next season, of the same series,
// category and source. None unless exactly one item qualifies.
std::optional<MediaContent> nextEpisode(const MediaContent &item, const QList<MediaContent> &items);

// The next-episode card: with automatic advance it counts down ten seconds
// and then asks to play once. A new card starts afresh; the layout makes one
// each time the controls show it.
class NextEpisodePromptState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the player layout")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY changed)
    Q_PROPERTY(bool counting READ counting NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString playText READ playText NOTIFY changed)

public:
    static constexpr int kCountdownSeconds = 10;

    NextEpisodePromptState(
        QString title, bool autoAdvance, PlaybackClock *clock = nullptr, QObject *parent = nullptr);
    ~NextEpisodePromptState() override;

    QString title() const { return m_title; }
    int secondsLeft() const { return m_secondsLeft; }
    bool cancelled() const { return m_cancelled; }
    bool started() const { return m_started; }
    // The bar and the cancel button show while this holds.
    bool counting() const { return m_autoAdvance && !m_cancelled; }
    double progress() const;
    QString playText() const;

    // The card was first shown: the countdown begins.
    Q_INVOKABLE void show();
    Q_INVOKABLE void play();
    Q_INVOKABLE void cancel();
    // Any state but resumed cancels the countdown.
    Q_INVOKABLE void applicationActive(bool resumed);
    // The card goes away: nothing fires any more.
    void discard();

Q_SIGNALS:
    void changed();
    // Start the next episode; fires at most once per card.
    void playRequested();

private:
    void tick();

    QString m_title;
    bool m_autoAdvance;
    std::unique_ptr<PlaybackTimer> m_timer;
    int m_secondsLeft = kCountdownSeconds;
    bool m_cancelled = false;
    bool m_started = false;
    bool m_disposed = false;
};

} // namespace vexa
