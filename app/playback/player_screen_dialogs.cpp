// The dialog side of PlayerScreenState: tracks, external subtitles, speed,
// volume, picture fit and audio output.

#include "playback/player_screen_state.h"

#include "core/app_error.h"
#include "playback/playback_links.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

const QString kSubtitleFailed = u"Altyazı dosyası açılamadı."_s;
const QStringList kSubtitleTypes{ u"srt"_s, u"vtt"_s, u"ass"_s, u"ssa"_s };
// speedEntries prints these without decimals, so a value such as 1.25 would be labelled 1x.
constexpr double kSpeeds[] = { 1.0, 2.0, 3.0 };

} // namespace

QString PlayerScreenState::tracksTitle(bool subtitles) const
{
    return subtitles ? u"Altyazı"_s : u"Ses parçası"_s;
}

// The fixed entries come first and do not need an engine; the engine's own tracks follow when
// there is one.
QList<PlayerScreenState::TrackEntry> PlayerScreenState::trackEntries(bool subtitles) const
{
    QList<TrackEntry> entries;
    if (subtitles) {
        entries.append({ TrackEntry::Action::LoadFile,
            u"Dosyadan altyazı ekle (.srt, .vtt, .ass)"_s, QString() });
        entries.append({ TrackEntry::Action::SubtitlesOff, u"Altyazıyı kapat"_s, u"no"_s });
    } else {
        entries.append({ TrackEntry::Action::Repair, u"Sesi düzelt"_s, QString() });
        entries.append({ TrackEntry::Action::ChooseOutput, u"Ses çıkışı"_s, QString() });
    }
    if (!m_engine)
        return entries;
    const auto tracks = m_engine->tracks(subtitles ? TrackKind::Subtitle : TrackKind::Audio);
    for (const PlaybackTrack &track : tracks) {
        // Falls back from title to language to id, so a track without a title but with the
        // language tur is listed as tur.
        const QString label = !track.title.isEmpty() ? track.title
            : !track.language.isEmpty()              ? track.language
                                                     : track.id;
        entries.append({ TrackEntry::Action::Track, label, track.id });
    }
    return entries;
}

// Handles the entries that need no further answer from the viewer. The entry is taken by value, so
// it stays valid while the coroutine is suspended.
QCoro::Task<> PlayerScreenState::chooseTrackEntry(bool subtitles, TrackEntry entry)
{
    switch (entry.action) {
    case TrackEntry::Action::Repair: {
        // Passing true reopens the playback with m_compatibleAudio set.
        auto task = repairWindowsAudio(true);
        co_await std::move(task);
        break;
    }
    case TrackEntry::Action::ChooseOutput:
    case TrackEntry::Action::LoadFile:
        // The view asks the viewer first, then calls the follow-up itself.
        break;
    case TrackEntry::Action::SubtitlesOff:
    case TrackEntry::Action::Track:
        try {
            // The SubtitlesOff entry carries the id no, which turns the kind off, so both cases
            // share this call.
            co_await m_engine->selectTrack(
                subtitles ? TrackKind::Subtitle : TrackKind::Audio, entry.trackId);
        } catch (const AppError &) {
            // A refused track change is not reported.
        }
        break;
    }
}

// Every refusal is thrown as an AppError and caught below, so a wrong type, an unreadable or
// oversized file, blank text and an engine failure all end in the same message.
QCoro::Task<> PlayerScreenState::loadExternalSubtitle(QString path)
{
    if (path.isEmpty() || gone())
        co_return;
    QPointer<PlayerScreenState> self(this);
    const QFileInfo info(path);
    bool loaded = false;
    try {
        // Only the part after the last dot counts, in any letter case: Film.tr.SRT gives srt and
        // is accepted.
        if (!kSubtitleTypes.contains(info.suffix().toLower()))
            throw AppError(kSubtitleFailed);
        QFile file(path);
        // Refuses a file already known to be too large before any of it is read into memory.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kSubtitleFileLimit)
            throw AppError(kSubtitleFailed);
        // Read one byte past the limit, so a file that grew is still refused.
        const QByteArray bytes = file.read(kSubtitleFileLimit + 1);
        if (bytes.size() > kSubtitleFileLimit)
            throw AppError(kSubtitleFailed);
        // The bytes are always read as UTF-8, whatever encoding the file was saved in. Text made
        // only of white space counts as empty.
        const QString text = QString::fromUtf8(bytes);
        if (text.trimmed().isEmpty())
            throw AppError(kSubtitleFailed);
        auto task = m_engine->addSubtitleText(text, info.fileName());
        co_await std::move(task);
        loaded = true;
    } catch (const AppError &) {
    }
    // The engine call may outlast the screen, so the result is shown only if the screen still
    // exists and is in use.
    if (!self || gone())
        co_return;
    showMessage(loaded ? info.fileName() + u" altyazısı eklendi."_s : kSubtitleFailed, kNoticeTime);
}

QList<PlayerScreenState::SpeedEntry> PlayerScreenState::speedEntries() const
{
    QList<SpeedEntry> entries;
    // Exact comparison of doubles works here because setPlaybackSpeed stores the value it was
    // given without any arithmetic.
    for (const double speed : kSpeeds)
        entries.append({ speed, QString::number(speed, 'f', 0) + u'x', speed == m_rate });
    return entries;
}

QCoro::Task<> PlayerScreenState::setPlaybackSpeed(double speed)
{
    QPointer<PlayerScreenState> self(this);
    try {
        auto task = m_engine->setRate(speed);
        co_await std::move(task);
    } catch (const AppError &) {
    }
    if (!self || gone())
        co_return;
    m_rate = speed;
    redraw();
}

double PlayerScreenState::volumeForSheet() const
{
    // The engine may report a volume above the normal range; 130 is shown as 100. Without an
    // engine the sheet starts at 0.
    return m_engine ? std::clamp(m_engine->volume(), 0.0, 100.0) : 0.0;
}

QCoro::Task<> PlayerScreenState::setVolume(double volume)
{
    try {
        auto task = m_engine->setVolume(std::clamp(volume, 0.0, 100.0));
        co_await std::move(task);
    } catch (const AppError &) {
    }
}

void PlayerScreenState::toggleVideoFit()
{
    m_cover = !m_cover;
    redraw();
}

// Repairs the sound by opening the media again at the same position and in the same play or pause
// state. The compatible flag is stored in m_compatibleAudio before that open.
QCoro::Task<> PlayerScreenState::repairWindowsAudio(bool compatible)
{
    if (gone() || m_closing || m_opening || m_audioRepairing || !parentAllowed())
        co_return;
    // Reopening would disturb a recording, so nothing happens while one runs or is starting.
    if (recordingRuns() || m_recordingStarting)
        co_return;
    QPointer<PlayerScreenState> self(this);
    m_audioRepairing = true;
    // Both values are read before open() starts, since the engine's state changes with the new
    // load.
    const milliseconds position = m_engine->position();
    const bool wasPlaying = m_engine->playing();
    m_compatibleAudio = compatible;
    std::exception_ptr failure;
    // The failure is held back until m_audioRepairing is cleared. Thrown on directly, it would
    // leave the flag set and block later repairs.
    try {
        auto task = open(position, wasPlaying);
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_audioRepairing = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> PlayerScreenState::chooseAudioOutput(std::optional<PlaybackAudioOutput::Mode> chosen)
{
    // The mode is loaded before and after the choice, so a cancelled dialog or picking the current
    // mode does not interrupt playback. A new choice is stored even when the screen is gone.
    const PlaybackAudioOutput::Mode before = m_audioOutput.load();
    if (chosen)
        m_audioOutput.choose(*chosen);
    if (gone() || m_audioOutput.load() == before)
        co_return;
    // Passing false reopens with m_compatibleAudio cleared.
    auto task = repairWindowsAudio(false);
    co_await std::move(task);
}

PlaybackAudioOutput::Mode PlayerScreenState::audioOutputMode() const
{
    return m_audioOutput.load();
}

} // namespace vexa
