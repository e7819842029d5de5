/*
 * Turns the properties a page has set into one running playback and passes the page's later
 * actions on to it. start() gathers the inputs, creates the engine and its helpers, hands them to
 * a PlayerScreenState and wires lifecycle and parental signals to that state. Until start() has
 * succeeded, the other calls do nothing or give a neutral answer. Actions are coroutines given to
 * the state's detach(), so the page does not wait for them. Coroutines of the session hold it
 * through a QPointer and test it again after waiting, because it may be gone by then.
 */
#include "playback/player_session.h"

#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"
#include "core/app_error.h"
#include "core/detached_task.h"
#include "library/database_playback_progress_store.h"
#include "parental/parental_controls.h"
#include "parental/parental_playback_binding.h"
#include "platform/host_services.h"
#include "playback/mpv_player.h"
#include "playback/playback_channel_panel_state.h"
#include "playback/playback_links.h"
#include "shell/app_lifecycle.h"
#include "shell/app_services.h"
#include "shell/vexa_player_app_state.h"

#include <QDateTime>
#include <QMetaObject>
#include <QQmlEngine>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

// One set of hooks for the whole process, built on first use. start() reads it, so hooks must be
// in place before a session starts.
PlayerSession::TestHooks &testHooks()
{
    static PlayerSession::TestHooks hooks;
    return hooks;
}

// Full screen through the host's window channel. A host that does not serve
// it, or answers with an error, is a failure the player passes on.
class HostPlayerWindow final : public PlayerWindow
{
public:
    explicit HostPlayerWindow(const WindowChannel &channel)
        : m_channel(channel)
    {
    }

    QCoro::Task<> setFullscreen(bool fullscreen) override
    {
        bool served = false;
        try {
            served = co_await m_channel.setFullscreen(fullscreen);
        } catch (const HostChannelError &) {
            // Joins the plain refusal at the single throw below, so the caller gets an AppError
            // for both outcomes.
            served = false;
        }
        if (!served)
            throw AppError(u"Tam ekran değiştirilemedi."_s);
    }

private:
    // Borrowed, not owned: the host's channel must outlive this adapter.
    const WindowChannel &m_channel;
};

PlayerScreenState::LifecycleState lifecycleState(AppLifecycle::State state)
{
    switch (state) {
    case AppLifecycle::State::Resumed:
        return PlayerScreenState::LifecycleState::Resumed;
    case AppLifecycle::State::Inactive:
        return PlayerScreenState::LifecycleState::Inactive;
    case AppLifecycle::State::Hidden:
        return PlayerScreenState::LifecycleState::Hidden;
    case AppLifecycle::State::Paused:
        return PlayerScreenState::LifecycleState::Paused;
    // Shares the return after the switch, which also answers a value outside the listed states.
    // Leaving out a default label lets the compiler report an enumerator added later.
    case AppLifecycle::State::Detached:
        break;
    }
    return PlayerScreenState::LifecycleState::Detached;
}

// The resting distance from the bottom, in the engine's 720-line units; liftSubtitles() adds the
// covered height to it.
constexpr int kSubtitleMargin = 24;
// The engine measures subtitle sizes and margins against a 720-line view.
constexpr double kSubtitleScaleHeight = 720;

QCoro::Task<> setSubtitleMargin(QPointer<PlaybackEngine> engine, int margin)
{
    if (!engine || engine->isDisposed())
        co_return;
    try {
        auto task = engine->setProperty(u"sub-margin-y"_s, QString::number(margin));
        co_await std::move(task);
    } catch (const AppError &) {
        // The subtitles stay where they were.
    }
}

// Subtitles drawn by the engine: white text on a dark box near the bottom.
QCoro::Task<> styleSubtitles(QPointer<PlaybackEngine> engine)
{
    // The pointers refer to string literals, which live as long as the program, so they stay valid
    // across the waits in the loop.
    const std::pair<const char16_t *, const char16_t *> style[] = {
        { u"sub-font-size", u"32" },
        { u"sub-color", u"#FFFFFFFF" },
        { u"sub-back-color", u"#AB000000" },
        { u"sub-border-size", u"0" },
        { u"sub-shadow-offset", u"4" },
        { u"sub-margin-x", u"16" },
        { u"sub-align-x", u"center" },
    };
    // The engine can be destroyed during any wait, hence the test before each property. The try
    // block sits inside the loop so that one refused property does not cost the remaining ones.
    for (const auto &[name, value] : style) {
        if (!engine || engine->isDisposed())
            co_return;
        try {
            auto task = engine->setProperty(QString::fromUtf16(name), QString::fromUtf16(value));
            co_await std::move(task);
        } catch (const AppError &) {
            // The engine's own look stays.
        }
    }
}

} // namespace

PlayerSession::PlayerSession(QObject *parent)
    : QObject(parent)
{
}

PlayerSession::~PlayerSession()
{
    // The binding stops listening first; the state disposes the engine and
    // lets the capture flow go once a running recording has stopped; the
    // window adapter must outlive it.
    delete m_binding;
    // Members such as m_window are destroyed after this body, and the QObject base after them.
    // Deleting the state here is what makes it end before the window adapter it uses.
    delete m_state;
}

void PlayerSession::setTestHooks(TestHooks hooks)
{
    // Replaces the whole set, so a hook left out returns to its default.
    testHooks() = std::move(hooks);
}

QList<MediaContent> PlayerSession::liveItemList() const
{
    QList<MediaContent> items;
    // A list that was given but is empty does not come here: it means no live items, not the
    // catalogue's.
    if (!m_liveItems.isValid() || m_liveItems.isNull()) {
        // Not given: the shown catalogue's live channels for a live item.
        if (!m_item.isLive() || !m_app || !m_app->services())
            return items;
        const CatalogEntryList &entries
            = m_app->services()->catalog()->index().entriesForKind(MediaKind::Live);
        items.reserve(entries.size());
        for (const CatalogEntry *entry : entries)
            items.append(entry->content());
        return items;
    }
    // The cast gives null for anything but a model pointer, and the value is then read as a plain
    // list.
    if (auto *model = qvariant_cast<MediaItemListModel *>(m_liveItems))
        return model->items();
    const QVariantList list = m_liveItems.toList();
    for (const QVariant &value : list) {
        const MediaItem item = value.value<MediaItem>();
        // An element that holds no MediaItem converts to a default one, which is invalid and
        // skipped.
        if (item.isValid())
            items.append(item.get());
    }
    return items;
}

void PlayerSession::start()
{
    // A state that already exists makes a second call harmless. When the item, app or services are
    // missing nothing has been created yet, so a later call can still start the playback.
    if (m_state || !m_item.isValid() || !m_app || !m_app->services())
        return;
    AppServices *services = m_app->services();
    const TestHooks &hooks = testHooks();

    PlayerScreenState::Inputs inputs{ m_item.get() };
    inputs.startPosition = milliseconds(std::max<qint64>(0, m_startPosition));
    // Both tests matter: a variant can hold the right pointer type and still be null, and then the
    // application's store is used.
    inputs.progressStore = m_progressStore.canConvert<PlaybackProgressStore *>()
            && m_progressStore.value<PlaybackProgressStore *>()
        ? m_progressStore.value<PlaybackProgressStore *>()
        : services->progressStore();
    if (m_followingEpisode.isValid())
        inputs.followingEpisode = m_followingEpisode.get();
    inputs.autoAdvance = m_autoAdvance;
    inputs.savesProgress = m_savesProgress;
    inputs.liveItems = liveItemList();
    if (m_guide.canConvert<EpgGuide>())
        inputs.guide = m_guide.value<EpgGuide>();
    // Leaving the property unset selects the application's collections. A value that is set but
    // holds no collections, such as an explicit null, passes a null pointer on instead.
    if (!m_collections.isValid())
        inputs.collections = services->collections();
    else
        inputs.collections = qvariant_cast<UserCollections *>(m_collections);

    PlaybackEngine *engine = hooks.engine ? hooks.engine() : new MpvPlayer();
    // A hooked engine of another type gets none of these property calls, so a scripted engine sees
    // only what the state asks of it.
    if (qobject_cast<MpvPlayer *>(engine))
        runDetached(styleSubtitles(engine));
    if (!hooks.window)
        m_window = std::make_unique<HostPlayerWindow>(services->host().window());

    PlayerScreenState::Services links;
    links.clock = hooks.clock;
    links.window = hooks.window ? hooks.window : m_window.get();
    links.preferences = services->preferences();
    links.diagnose = hooks.diagnose;
    QPointer<ParentalControls> parental = services->parental();
    // Parental controls are optional, and without them an item is allowed. The QPointer keeps this
    // function callable after the controls object has been destroyed.
    links.allows
        = [parental](const MediaContent &item) { return !parental || parental->allowsMedia(item); };
    m_capture = new PlayerCaptureState(
        services->preferences(), hooks.capture.value_or(PlayerCaptureState::Options()), m_app);
    // Lives past the page while a recording stops; never the engine's.
    QQmlEngine::setObjectOwnership(m_capture, QQmlEngine::CppOwnership);
    links.recorder = m_capture.data();
    // The destructor does not delete the capture flow; this callback does. deleteLater() waits for
    // the event loop, so the callback may come from within one of the flow's own signals.
    links.released = [capture = m_capture] {
        if (capture)
            capture->deleteLater();
    };
    // State and capture flow refer to each other: the state gets the flow as its recorder here,
    // and the flow can be attached only once the state exists. Inputs and links are moved from and
    // must not be read afterwards.
    m_state = new PlayerScreenState(std::move(inputs), engine, std::move(links));
    m_capture->attachPlayerScreen(m_state);

    // The state is the context object, so the connection ends together with the pointer the lambda
    // reads.
    if (AppLifecycle *lifecycle = AppLifecycle::instance())
        connect(lifecycle, &AppLifecycle::stateChanged, m_state, [this](AppLifecycle::State state) {
            m_state->applicationStateChanged(lifecycleState(state));
        });
    if (parental) {
        // Stops inside the change notification, before the event loop turns.
        m_binding = new ParentalPlaybackBinding(
            [parental, item = m_item] { return ParentalPlaybackBinding::allowed(parental, item); },
            {}, this, parental);
        connect(m_binding, &ParentalPlaybackBinding::stopRequested, this,
            &PlayerSession::parentRevoked);
        connect(
            parental, &ParentalControls::revisionChanged, this, &PlayerSession::channelsChanged);
    }
    connect(m_state, &PlayerScreenState::channelsChanged, this, &PlayerSession::channelsChanged);
    // Announced before playback begins, so that the page re-reads `state` and `capture` and is
    // connected to them when the first changes arrive.
    Q_EMIT started();
    m_state->start();
}

MediaItem PlayerSession::resultItem() const
{
    if (!m_state || !m_state->result())
        return MediaItem();
    return MediaItem(*m_state->result());
}

void PlayerSession::fillChannels(PlaybackChannelPanelState *panel) const
{
    if (!m_state || !panel)
        return;
    // The rows are a snapshot for this moment in UTC; after channelsChanged the page has to ask
    // again.
    panel->setInputs(m_state->channelEntries(QDateTime::currentDateTimeUtc()), m_item.id());
}

bool PlayerSession::channelSelected(const QString &id)
{
    return m_state && m_state->channelSelected(id);
}

void PlayerSession::parentRevoked()
{
    if (m_state)
        m_state->detach(m_state->parentRevoked());
}

bool PlayerSession::allowWindowClose(QObject *window)
{
    // A close takes two rounds. The first request starts the save and gets false, repeated
    // requests during the save get false without a second save, and the close() sent after it
    // finds m_exitSaved set and gets true.
    if (!m_state || m_exitSaved)
        return true;
    if (m_exitRunning)
        return false;
    // Set before the coroutine is created, since its first part runs inside this call and another
    // close request must already find the flag.
    m_exitRunning = true;
    m_state->detach(saveBeforeExit(this, window));
    return false;
}

QCoro::Task<> PlayerSession::saveBeforeExit(QPointer<PlayerSession> self, QPointer<QObject> window)
{
    // Up to the first wait the coroutine runs within its caller, so self needs no test here; after
    // the wait it does.
    auto task = self->m_state->requestAppExit();
    co_await std::move(task);
    if (!self)
        co_return;
    self->m_exitSaved = true;
    self->m_exitRunning = false;
    // Queued, so that the window asks again from the event loop and not from inside this
    // coroutine.
    if (window)
        QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
}

void PlayerSession::tracksChosen(bool subtitles, int entry)
{
    if (!m_state)
        return;
    // The index refers to the order trackEntries() gave the view. The list is fetched anew, so the
    // index is checked against its present size: with three entries 0 to 2 pass, while -1 and 3
    // are ignored.
    const QList<PlayerScreenState::TrackEntry> entries = m_state->trackEntries(subtitles);
    if (entry < 0 || entry >= entries.size())
        return;
    m_state->detach(m_state->chooseTrackEntry(subtitles, entries[entry]));
}

void PlayerSession::loadSubtitleFile(const QUrl &file)
{
    // An address that is not a local file is ignored without a message.
    if (m_state && file.isLocalFile())
        m_state->detach(m_state->loadExternalSubtitle(file.toLocalFile()));
}

void PlayerSession::audioOutputChosen(int mode)
{
    if (!m_state)
        return;
    // The number comes from the view and is cast only when it matches one of two known modes. Any
    // other number reaches the state as an empty choice.
    std::optional<PlaybackAudioOutput::Mode> chosen;
    if (mode == int(PlaybackAudioOutput::Mode::Automatic)
        || mode == int(PlaybackAudioOutput::Mode::Standard))
        chosen = PlaybackAudioOutput::Mode(mode);
    m_state->detach(m_state->chooseAudioOutput(chosen));
}

void PlayerSession::speedChosen(double speed)
{
    if (m_state)
        m_state->detach(m_state->setPlaybackSpeed(speed));
}

void PlayerSession::volumeChosen(double volume)
{
    if (m_state)
        m_state->detach(m_state->setVolume(volume));
}

void PlayerSession::seekTo(qint64 positionMs)
{
    if (m_state)
        m_state->detach(m_state->seekTo(milliseconds(positionMs)));
}

void PlayerSession::togglePlayback()
{
    if (m_state)
        m_state->detach(m_state->togglePlayback());
}

void PlayerSession::retryManually()
{
    if (m_state)
        m_state->detach(m_state->retryManually());
}

void PlayerSession::handleBack()
{
    if (m_state)
        m_state->detach(m_state->handleBack());
}

void PlayerSession::showLiveChannels()
{
    if (!m_state)
        return;
    m_state->detach(openLiveChannels(this));
}

QCoro::Task<> PlayerSession::openLiveChannels(QPointer<PlayerSession> self)
{
    bool ready = false;
    try {
        auto task = self->m_state->showLiveChannels();
        ready = co_await std::move(task);
    } catch (const AppError &) {
        // Still in full screen: the list opens over it.
        ready = self && self->m_state->canShowLiveChannels();
    }
    if (self && ready)
        Q_EMIT self->liveChannelsReady();
}

QVariantList PlayerSession::trackEntries(bool subtitles) const
{
    QVariantList list;
    if (!m_state)
        return list;
    const QList<PlayerScreenState::TrackEntry> entries = m_state->trackEntries(subtitles);
    // The state's entries carry no selection, so it is looked up by id among the engine's tracks.
    // Entries with another action than Track stay unselected, and so does everything while there
    // is no engine.
    QList<PlaybackTrack> tracks;
    if (m_state->engine())
        tracks = m_state->engine()->tracks(subtitles ? TrackKind::Subtitle : TrackKind::Audio);
    for (const PlayerScreenState::TrackEntry &entry : entries) {
        bool selected = false;
        for (const PlaybackTrack &track : std::as_const(tracks))
            if (entry.action == PlayerScreenState::TrackEntry::Action::Track
                && track.id == entry.trackId)
                selected = track.selected;
        list.append(QVariantMap{ { u"label"_s, entry.label }, { u"action"_s, int(entry.action) },
            { u"selected"_s, selected } });
    }
    return list;
}

QVariantList PlayerSession::speedEntries() const
{
    QVariantList list;
    if (!m_state)
        return list;
    for (const PlayerScreenState::SpeedEntry &entry : m_state->speedEntries())
        list.append(QVariantMap{ { u"speed"_s, entry.speed }, { u"label"_s, entry.label },
            { u"checked"_s, entry.checked } });
    return list;
}

QVariantList PlayerSession::audioOutputEntries() const
{
    QVariantList list;
    if (!m_state)
        return list;
    // The mode travels as an integer, the same number audioOutputChosen() takes back.
    const PlaybackAudioOutput::Mode current = m_state->audioOutputMode();
    for (const PlaybackAudioOutput::Choice &choice : PlaybackAudioOutput::choices())
        list.append(QVariantMap{ { u"mode"_s, int(choice.mode) }, { u"label"_s, choice.label },
            { u"description"_s, choice.description }, { u"current"_s, choice.mode == current } });
    return list;
}

QString PlayerSession::diagnosisText(const QVariant &diagnosis) const
{
    if (!m_state)
        return QString();
    // An empty optional stands for a check that gave no message and is kept apart from a message
    // that is an empty text.
    std::optional<QString> message;
    if (diagnosis.isValid() && !diagnosis.isNull())
        message = diagnosis.toString();
    return m_state->diagnosisText(message);
}

void PlayerSession::liftSubtitles(double bottom, double height)
{
    // A view without height would make the scaling below divide by zero.
    if (!m_state || !m_state->engine() || height <= 0)
        return;
    // Converts view pixels to the engine's units. With 100 pixels covered in a view 1080 high, 100
    // * 720 / 1080 rounds to 67 and the margin becomes 91; a negative bottom counts as zero and
    // gives 24.
    const int margin
        = kSubtitleMargin + int(std::lround(std::max(0.0, bottom) * kSubtitleScaleHeight / height));
    // Several pixel heights round to one margin, and repeats are not sent to the engine. The
    // initial -1 equals no computed margin, so the first call gets through.
    if (margin == m_subtitleMargin)
        return;
    m_subtitleMargin = margin;
    runDetached(setSubtitleMargin(m_state->engine(), margin));
}

void PlayerSession::diagnose()
{
    if (!m_state)
        return;
    m_state->detach(runDiagnosis(this));
}

QCoro::Task<> PlayerSession::runDiagnosis(QPointer<PlayerSession> self)
{
    auto task = self->m_state->diagnoseForDialog();
    const std::optional<QString> message = co_await std::move(task);
    // A missing message is sent as an invalid variant, the form diagnosisText() reads back as no
    // message.
    if (self)
        Q_EMIT self->checked(message ? QVariant(*message) : QVariant());
}

} // namespace vexa
