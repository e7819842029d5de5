// The controls side of PlayerScreenState: the action grid, the keyboard
// bindings, back requests and the channel list's hand-over.

#include "playback/player_screen_state.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

namespace key {
// These strings leave the class through actionList and dialogRequested and come back through
// trigger, so changing one also changes what the receivers must match.
const QString kScreenshot = u"windows-screenshot-button"_s;
const QString kRecording = u"windows-recording-button"_s;
const QString kPreviousChannel = u"player-previous-channel"_s;
const QString kLiveChannels = u"player-live-channels"_s;
const QString kNextChannel = u"player-next-channel"_s;
const QString kSeekBack = u"player-seek-back"_s;
const QString kSeekForward = u"player-seek-forward"_s;
const QString kRefresh = u"player-refresh"_s;
const QString kSubtitles = u"player-subtitles"_s;
const QString kAudioTracks = u"player-audio-tracks"_s;
const QString kVolume = u"player-volume"_s;
const QString kVideoFit = u"player-video-fit"_s;
const QString kFullscreen = u"player-fullscreen"_s;
const QString kSpeed = u"player-speed"_s;
const QString kNextEpisode = u"player-next-episode"_s;
} // namespace key

} // namespace

// Builds the grid afresh from the current state on each call. Both actionList and trigger use it,
// so what is offered and what can be triggered follow the same conditions.
QList<PlayerScreenState::Action> PlayerScreenState::actions() const
{
    const bool recording = recordingRuns();
    QList<Action> list;
    list.append({ key::kScreenshot, u"Ekran görüntüsü al"_s, !m_captureBusy && m_opened });
    // A running recording keeps the button enabled even when m_opened is false, so that it can
    // still be stopped; starting one needs an opened playback.
    list.append({ key::kRecording, recording ? u"Kaydı durdur"_s : u"Kayıt başlat"_s,
        !m_captureBusy && (recording || m_opened) });
    if (m_live) {
        list.append({ key::kPreviousChannel, u"Önceki kanal"_s, true });
        list.append({ key::kLiveChannels, u"Canlı kanallar"_s, true });
        list.append({ key::kNextChannel, u"Sonraki kanal"_s, true });
    }
    list.append({ key::kSeekBack, u"10 saniye geri"_s, seekable() });
    list.append({ key::kSeekForward, u"10 saniye ileri"_s, seekable() });
    // Mirrors the checks in refreshPlayback, which returns without a message while an open or a
    // recording runs.
    list.append({ key::kRefresh, u"Yayını yenile"_s, !m_opening && !recording });
    list.append({ key::kSubtitles, u"Altyazı"_s, true });
    list.append({ key::kAudioTracks, u"Ses parçası"_s, true });
    list.append({ key::kVolume, u"Ses yüksekliği"_s, true });
    list.append({ key::kVideoFit, u"Görüntüyü sığdır / doldur"_s, true });
    list.append(
        { key::kFullscreen, m_windowFullscreen ? u"Tam ekrandan çık"_s : u"Tam ekran"_s, true });
    if (!m_live)
        list.append({ key::kSpeed, u"Oynatma hızı"_s, true });
    if (m_inputs.followingEpisode)
        list.append({ key::kNextEpisode, u"Sonraki Bölüm"_s, true });
    return list;
}

QVariantList PlayerScreenState::actionList() const
{
    QVariantList list;
    for (const Action &action : actions())
        list.append(QVariantMap{ { u"key"_s, action.key }, { u"tooltip"_s, action.tooltip },
            { u"enabled"_s, action.enabled } });
    return list;
}

// Looks the key up in a fresh action list, because the state may have changed since the view drew
// its buttons. An unknown, absent or disabled action does nothing: the previous channel key, for
// example, is ignored outside live playback.
void PlayerScreenState::trigger(const QString &actionKey)
{
    const QList<Action> present = actions();
    const auto it = std::find_if(present.cbegin(), present.cend(),
        [&](const Action &action) { return action.key == actionKey; });
    if (it == present.cend() || !it->enabled || m_disposed)
        return;
    // Keys without a branch here, such as volume, speed or recording, are passed on through
    // dialogRequested.
    if (actionKey == key::kPreviousChannel)
        detach(switchLiveChannel(-1));
    else if (actionKey == key::kNextChannel)
        detach(switchLiveChannel(1));
    else if (actionKey == key::kSeekBack)
        detach(seek(-10));
    else if (actionKey == key::kSeekForward)
        detach(seek(10));
    else if (actionKey == key::kRefresh)
        detach(refreshPlayback(false));
    else if (actionKey == key::kVideoFit)
        toggleVideoFit();
    else if (actionKey == key::kFullscreen)
        detach(toggleTvFullscreen());
    else if (actionKey == key::kNextEpisode)
        detach(playFollowingEpisode());
    else
        Q_EMIT dialogRequested(actionKey);
}

// Returns true when the key was used and false when the caller may still handle it.
bool PlayerScreenState::handleKey(int pressed, int modifiers)
{
    // Only these four modifiers block a binding. The keypad modifier is not among them, so arrows
    // that carry it still work, while Shift+Left is left to the caller.
    constexpr int held
        = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((modifiers & held) != 0 || m_disposed)
        return false;
    switch (pressed) {
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
        detach(togglePlayback());
        return true;
    case Qt::Key_F11:
        detach(toggleTvFullscreen());
        return true;
    case Qt::Key_Escape:
        detach(handleBack());
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Without a seekable playback the arrows stay unused, the same condition that disables the
        // seek buttons.
        if (!seekable())
            return false;
        detach(seek(pressed == Qt::Key_Left ? -10 : 10));
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!m_live)
            return false;
        // Up goes to the previous channel and Down to the next, with the same steps as the two
        // channel buttons.
        detach(switchLiveChannel(pressed == Qt::Key_Up ? -1 : 1));
        return true;
    default:
        return false;
    }
}

// Allows the pop only once the screen is closed and the window has left full screen. Until then
// each request is refused and handed to handleBack, so the caller has to ask again after that work
// is done.
bool PlayerScreenState::requestPop()
{
    if (m_closed && !m_windowFullscreen)
        return true;
    detach(handleBack());
    return false;
}

QCoro::Task<bool> PlayerScreenState::showLiveChannels()
{
    // With no live items there is no list to show, so full screen is left as it is.
    if (m_inputs.liveItems.isEmpty())
        co_return false;
    // The screen may be destroyed while the window changes, so self is tested before gone()
    // touches any member.
    QPointer<PlayerScreenState> self(this);
    co_await exitFullscreen();
    co_return self && !gone();
}

QList<PlaybackChannelEntry> PlayerScreenState::channelEntries(const QDateTime &now) const
{
    // The guide is passed as a pointer into m_inputs, null when there is none, and is valid only
    // as long as m_inputs keeps it.
    return vexa::channelEntries(m_inputs.liveItems, m_allows,
        m_inputs.guide ? &*m_inputs.guide : nullptr, m_inputs.collections, now);
}

bool PlayerScreenState::channelSelected(const QString &id)
{
    const QList<MediaContent> &items = m_inputs.liveItems;
    const auto it = std::find_if(
        items.cbegin(), items.cend(), [&](const MediaContent &item) { return item.id() == id; });
    // Checked again at selection, since the id may be missing from the items or its channel no
    // longer allowed. An empty m_allows permits every channel.
    if (it == items.cend() || (m_allows && !m_allows(*it)))
        return false;
    // Picking the channel that already plays still returns true but does not close the screen;
    // another channel is handed to close() as the item to go on with.
    if (it->id() != m_inputs.item.id() && !gone())
        detach(close(*it));
    return true;
}

} // namespace vexa
