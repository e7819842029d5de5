#pragma once

// Clocks, a scripted engine and small peers for the playback controller
// tests, and media made with ffmpeg for the engine tests.

#include "core/app_error.h"
#include "library/playback_progress_store.h"
#include "models/content_id.h"
#include "models/media_content.h"
#include "playback/playback_clock.h"
#include "playback/playback_engine.h"
#include "playback/playback_links.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <algorithm>

namespace vexa::test {

using namespace Qt::StringLiterals;

// Runs posted work until nothing is left to resume.
inline void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// Time that moves only when the test says so; due timers fire in order.
class ManualClock final : public PlaybackClock
{
public:
    class Timer final : public PlaybackTimer
    {
    public:
        explicit Timer(ManualClock *clock)
            : m_clock(clock)
        {
            m_clock->m_timers.append(this);
        }
        ~Timer() override { m_clock->m_timers.removeOne(this); }
        void start(std::chrono::milliseconds interval, bool repeat) override
        {
            m_interval = interval.count();
            m_repeat = repeat;
            m_due = m_clock->m_now + m_interval;
            m_order = ++m_clock->m_order;
        }
        void stop() override { m_due = -1; }
        bool isActive() const override { return m_due >= 0; }

        ManualClock *m_clock;
        qint64 m_due = -1;
        qint64 m_interval = 0;
        quint64 m_order = 0;
        bool m_repeat = false;
    };

    qint64 nowMs() const override { return m_now; }
    std::unique_ptr<PlaybackTimer> createTimer() override { return std::make_unique<Timer>(this); }

    void advance(std::chrono::milliseconds by)
    {
        const qint64 target = m_now + by.count();
        settle();
        for (;;) {
            Timer *next = nullptr;
            for (Timer *timer : std::as_const(m_timers))
                if (timer->m_due >= 0 && timer->m_due <= target
                    && (!next || timer->m_due < next->m_due
                        || (timer->m_due == next->m_due && timer->m_order < next->m_order)))
                    next = timer;
            if (!next)
                break;
            m_now = next->m_due;
            next->m_due = next->m_repeat ? next->m_due + next->m_interval : -1;
            if (next->onTimeout) {
                auto callback = next->onTimeout;
                callback();
            }
            settle();
        }
        m_now = target;
        settle();
    }

private:
    QList<Timer *> m_timers;
    qint64 m_now = 1'000'000;
    quint64 m_order = 0;
};

// An engine whose answers the test writes; every command is logged.
class ScriptedEngine final : public PlaybackEngine
{
    Q_OBJECT
public:
    using PlaybackEngine::PlaybackEngine;

    QStringList log;
    int failOpens = 0;
    bool failSeek = false;
    bool failPause = false;
    bool failStop = false;
    bool holdOpen = false;
    QHash<QString, QString> properties;

    QCoro::Task<> open(QString address, std::optional<milliseconds> start, bool play) override
    {
        log << u"open %1 start=%2 play=%3"_s.arg(
            address, start ? QString::number(start->count()) : u"none"_s, play ? u"1"_s : u"0"_s);
        if (holdOpen)
            co_await qCoro(this, &ScriptedEngine::released);
        if (failOpens > 0) {
            --failOpens;
            throw PlaybackEngineError(u"loading failed"_s);
        }
        setCompleted(false);
        if (start)
            m_position = *start;
    }
    QCoro::Task<> play() override
    {
        log << u"play"_s;
        setPlaying(true);
        co_return;
    }
    QCoro::Task<> pause() override
    {
        log << u"pause"_s;
        if (failPause)
            throw PlaybackEngineError(u"pause failed"_s);
        setPlaying(false);
        co_return;
    }
    QCoro::Task<> stop() override
    {
        log << u"stop"_s;
        if (failStop)
            throw PlaybackEngineError(u"stop failed"_s);
        setPlaying(false);
        co_return;
    }
    QCoro::Task<> seek(milliseconds position) override
    {
        log << u"seek %1"_s.arg(position.count());
        if (failSeek)
            throw PlaybackEngineError(u"seek failed"_s);
        m_position = position;
        co_return;
    }
    QCoro::Task<> setRate(double rate) override
    {
        log << u"rate %1"_s.arg(rate);
        co_return;
    }
    QCoro::Task<> setVolume(double volume) override
    {
        log << u"volume %1"_s.arg(volume);
        m_volume = volume;
        co_return;
    }
    QCoro::Task<> selectTrack(TrackKind kind, QString id) override
    {
        log << u"track %1 %2"_s.arg(kind == TrackKind::Subtitle ? u"sub"_s : u"audio"_s, id);
        co_return;
    }
    QCoro::Task<> addSubtitleText(QString text, QString title) override
    {
        log << u"subtitle %1"_s.arg(title);
        lastSubtitle = text;
        co_return;
    }
    QCoro::Task<> setProperty(QString name, QString value) override
    {
        log << u"set %1=%2"_s.arg(name, value);
        properties.insert(name, value);
        co_return;
    }
    QCoro::Task<QString> property(QString name) override { co_return properties.value(name); }
    void dispose() override
    {
        log << u"dispose"_s;
        m_disposed = true;
    }

    bool isDisposed() const override { return m_disposed; }
    bool playing() const override { return m_playing; }
    bool buffering() const override { return m_buffering; }
    bool completed() const override { return m_completed; }
    milliseconds position() const override { return m_position; }
    milliseconds duration() const override { return m_duration; }
    double volume() const override { return m_volume; }
    QSize videoSize() const override { return m_videoSize; }
    QList<PlaybackTrack> tracks(TrackKind kind) const override
    {
        QList<PlaybackTrack> result;
        for (const PlaybackTrack &track : trackList)
            if (track.kind == kind)
                result.append(track);
        return result;
    }

    void setPlaying(bool playing)
    {
        if (m_playing == playing)
            return;
        m_playing = playing;
        Q_EMIT playingChanged(playing);
    }
    void setPosition(milliseconds position)
    {
        m_position = position;
        Q_EMIT positionChanged(position);
    }
    void setDuration(milliseconds duration)
    {
        m_duration = duration;
        Q_EMIT durationChanged(duration);
    }
    void setBuffering(bool buffering)
    {
        m_buffering = buffering;
        Q_EMIT bufferingChanged(buffering);
    }
    void setCompleted(bool completed)
    {
        if (m_completed == completed)
            return;
        m_completed = completed;
        Q_EMIT completedChanged(completed);
    }
    void fail() { Q_EMIT errorOccurred(u"failed"_s); }
    void setVideoSize(QSize size) { m_videoSize = size; }
    void release() { Q_EMIT released(); }
    int count(const QString &prefix) const
    {
        return int(std::count_if(log.cbegin(), log.cend(),
            [&](const QString &line) { return line.startsWith(prefix); }));
    }

    QList<PlaybackTrack> trackList;
    QString lastSubtitle;
    double m_volume = 100;

Q_SIGNALS:
    void released();

private:
    bool m_disposed = false;
    bool m_playing = false;
    bool m_buffering = false;
    bool m_completed = false;
    milliseconds m_position{ 0 };
    milliseconds m_duration{ 0 };
    QSize m_videoSize;
};

// Watch positions in memory, with the stored rule that drops short and
// completed positions.
class MemoryProgressStore final : public PlaybackProgressStore
{
public:
    QHash<QString, PlaybackProgress> positions;
    QStringList log;

    QCoro::Task<> save(PlaybackProgress progress) override
    {
        log << u"save %1"_s.arg(progress.position.count() / 1000000);
        positions.insert(progress.contentId, progress);
        co_return;
    }
    QCoro::Task<> remove(QString contentId) override
    {
        log << u"remove"_s;
        positions.remove(contentId);
        co_return;
    }
    QCoro::Task<QList<PlaybackProgress>> loadAll() override { co_return positions.values(); }
};

class FakeWindow final : public PlayerWindow
{
public:
    QStringList log;
    bool fail = false;
    QCoro::Task<> setFullscreen(bool fullscreen) override
    {
        log << (fullscreen ? u"full"_s : u"window"_s);
        if (fail)
            throw AppError(u"Pencere değişmedi."_s);
        co_return;
    }
};

class FakeRecorder final : public PlaybackRecorder
{
public:
    bool recording = false;
    QStringList *log = nullptr;
    bool isRecording() const override { return recording; }
    QCoro::Task<> stopRecording() override
    {
        if (log)
            *log << u"stop recording"_s;
        recording = false;
        co_return;
    }
};

class FakeRelay final : public PlaybackRelay
{
public:
    QString address = u"http://127.0.0.1:9/relay/token"_s;
    bool disposed = false;
    QString playbackAddress() const override { return address; }
    void dispose() override { disposed = true; }
};

struct ItemFields
{
    QString uri;
    QString title;
    bool live = false;
    QString group;
    std::optional<QString> sourceId;
    QString epgId;
    std::optional<qint64> season;
    std::optional<qint64> episode;
    std::optional<QString> seriesTitle;
};

inline MediaContent makeItem(const ItemFields &wanted)
{
    MediaContentFields fields;
    fields.id = contentId(wanted.uri);
    fields.title = wanted.title;
    fields.subtitle = wanted.group;
    fields.uri = wanted.uri;
    fields.storedIsLive = wanted.live;
    fields.sourceId = wanted.sourceId;
    fields.epgId = wanted.epgId;
    fields.seasonNumber = wanted.season;
    fields.episodeNumber = wanted.episode;
    fields.seriesTitle = wanted.seriesTitle;
    if (wanted.season)
        fields.mediaType = u"series"_s;
    return MediaContent(std::move(fields));
}

// Runs ffmpeg quietly; fails the test when it does not succeed.
inline bool runFfmpeg(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(u"ffmpeg"_s,
        QStringList{ u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s } + arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        qWarning("ffmpeg: %s", process.readAll().constData());
        return false;
    }
    return true;
}

} // namespace vexa::test
