/*
 * Turns libmpv's asynchronous requests and events into awaitable tasks and change signals. A
 * public call builds byte-array arguments, submit sends them under a fresh id and files a Pending,
 * and the coroutine sleeps on it until drain reads the matching reply. handleEvent updates the raw
 * state and collects finished requests; publish then derives playing, buffering and completed, and
 * the waiters are resumed last. Opening a file waits in turn for the render context, for the
 * loadfile reply that names a playlist entry, and for that entry's outcome. Signals and resumed
 * coroutines can delete the player, so drain and publish check a QPointer.
 */
#include "playback/mpv_player.h"

#include "core/detached_task.h"

#include <QCoreApplication>
#include <QTimer>

#include <mpv/client.h>

#include <clocale>
#include <coroutine>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

// Property and command names, each spelled once.
namespace prop {
constexpr char kPause[] = "pause";
constexpr char kPausedForCache[] = "paused-for-cache";
constexpr char kEofReached[] = "eof-reached";
constexpr char kTimePos[] = "time-pos";
constexpr char kDuration[] = "duration";
constexpr char kVolume[] = "volume";
constexpr char kSpeed[] = "speed";
constexpr char kTrackList[] = "track-list";
constexpr char kWidth[] = "width";
constexpr char kHeight[] = "height";
constexpr char kAudioId[] = "aid";
constexpr char kSubtitleId[] = "sid";
constexpr char kVideoId[] = "vid";
constexpr char kPanscan[] = "panscan";
} // namespace prop

namespace cmd {
constexpr char kLoadFile[] = "loadfile";
constexpr char kStop[] = "stop";
constexpr char kSeek[] = "seek";
constexpr char kSubAdd[] = "sub-add";
} // namespace cmd

// Ids handed to mpv_observe_property. A property change event carries its id back, so handleEvent
// switches on a number instead of comparing names. They may equal request ids without harm,
// because the event type keeps the two apart.
enum Observed : quint64 {
    kObservePause = 1,
    kObservePausedForCache,
    kObserveEofReached,
    kObserveTimePos,
    kObserveDuration,
    kObserveVolume,
    kObserveTrackList,
    kObserveWidth,
    kObserveHeight,
    kObserveAudioId,
    kObserveSubtitleId,
};

// Selects the client API call in submit and how the arguments are read: a command takes the whole
// list, a setter takes a name and a value, the getter takes a name.
enum RequestKind { kCommand, kSetString, kSetFlag, kSetDouble, kGetString };

// An error code of our own for requests that the disposal ended.
constexpr int kDisposedError = -1000;

// Lets a coroutine co_await a Pending: one that is done continues at once, otherwise the handle is
// stored for whoever settles it. The shared pointer keeps the result readable after the player's
// containers have dropped it.
struct PendingAwaiter
{
    std::shared_ptr<MpvPlayer::Pending> pending;
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiter) noexcept;
    std::shared_ptr<MpvPlayer::Pending> await_resume() const noexcept { return pending; }
};

// mpv takes times as decimal seconds, so 90500 ms becomes "90.500".
QByteArray seconds(milliseconds value)
{
    return QByteArray::number(double(value.count()) / 1000.0, 'f', 3);
}

// The format is checked first because the node's value is a union; a node that is not a string
// gives a null QString.
QString nodeText(const mpv_node &node)
{
    return node.format == MPV_FORMAT_STRING ? QString::fromUtf8(node.u.string) : QString();
}

// Reads one element of the track list. Keys are matched by name in whatever order they come,
// unknown keys are skipped, and a node that is not a map gives a default track.
PlaybackTrack trackOf(const mpv_node &map)
{
    PlaybackTrack track;
    if (map.format != MPV_FORMAT_NODE_MAP)
        return track;
    const mpv_node_list *list = map.u.list;
    for (int i = 0; i < list->num; ++i) {
        const char *key = list->keys[i];
        const mpv_node &value = list->values[i];
        if (qstrcmp(key, "id") == 0 && value.format == MPV_FORMAT_INT64)
            track.id = QString::number(value.u.int64);
        else if (qstrcmp(key, "type") == 0) {
            // Anything other than "audio" or "sub" is taken as video.
            const QString type = nodeText(value);
            track.kind = type == u"audio"_s ? TrackKind::Audio
                : type == u"sub"_s          ? TrackKind::Subtitle
                                            : TrackKind::Video;
        } else if (qstrcmp(key, "title") == 0)
            track.title = nodeText(value);
        else if (qstrcmp(key, "lang") == 0)
            track.language = nodeText(value);
        else if (qstrcmp(key, "selected") == 0 && value.format == MPV_FORMAT_FLAG)
            track.selected = value.u.flag != 0;
    }
    return track;
}

// Argument lists are built outside any co_await expression: braced lists
// of arrays inside one miscompile with GCC 12.
std::vector<QByteArray> valueArguments(const QByteArray &name, const QByteArray &value)
{
    std::vector<QByteArray> arguments;
    arguments.push_back(name);
    arguments.push_back(value);
    return arguments;
}

std::vector<QByteArray> flagArguments(const char *name, bool on)
{
    return valueArguments(
        QByteArray(name), on ? QByteArrayLiteral("yes") : QByteArrayLiteral("no"));
}

// Wraps the awaiter in a task that callers can hold in a local. QCoro tasks start at once, so the
// waiter is already registered, or the task already finished, when the caller receives it.
QCoro::Task<std::shared_ptr<MpvPlayer::Pending>> awaitPending(
    std::shared_ptr<MpvPlayer::Pending> pending)
{
    PendingAwaiter awaiter{ std::move(pending) };
    co_return co_await awaiter;
}

// Turns an error code into the exception that callers of the public tasks see. The disposal code
// is told apart first, since mpv_error_string knows only mpv's own codes.
[[noreturn]] void raise(int error)
{
    throw PlaybackEngineError(error == kDisposedError ? u"Oynatıcı kapatıldı."_s
                                                      : QString::fromUtf8(mpv_error_string(error)));
}

} // namespace

// The state shared between a waiting coroutine and whoever settles it. The settling side sets done
// before it resumes, and takes the handle out with std::exchange, so a coroutine is resumed at
// most once.
struct MpvPlayer::Pending
{
    std::coroutine_handle<> waiter;
    bool done = false;
    // Negative means failure, be it an mpv code or kDisposedError; a fresh Pending holds 0, which
    // counts as success.
    int error = 0;
    QString text;
    // Stays -1 unless a command reply names a playlist entry or loadWaiter fills it in.
    qint64 entryId = -1;
};

// Defined down here because Pending is still an incomplete type where the awaiter is declared.
bool PendingAwaiter::await_ready() const noexcept
{
    return pending->done;
}

void PendingAwaiter::await_suspend(std::coroutine_handle<> waiter) noexcept
{
    pending->waiter = waiter;
}

MpvPlayer::MpvPlayer(QObject *parent)
    : MpvPlayer(Options(), parent)
{
}

MpvPlayer::MpvPlayer(Options options, QObject *parent)
    : PlaybackEngine(parent)
{
    // mpv parses and prints numbers with the C locale and refuses to start
    // under any other numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *core = mpv_create();
    // A failed creation or initialisation leaves m_handle empty. The object then counts as
    // disposed, and requests on it end with kDisposedError.
    if (!core)
        return;
    // mpv honours some options, such as config and load-scripts, only up to mpv_initialize, so
    // this whole block runs before it.
    const auto option = [core](const char *name, const QString &value) {
        mpv_set_option_string(core, name, value.toUtf8().constData());
    };
    option("vo", options.videoOutput);
    if (!options.audioOutput.isEmpty())
        option("ao", options.audioOutput);
    // Keeps an ended item loaded, so that a seek back leaves the end again.
    option("keep-open", u"yes"_s);
    // Keeps the core running with no file loaded. A core that quits sends MPV_EVENT_SHUTDOWN, on
    // which handleEvent disposes the player.
    option("idle", u"yes"_s);
    // Config files and scripts from a user's own mpv setup stay out of this core.
    option("config", u"no"_s);
    option("load-scripts", u"no"_s);
    option("ytdl", u"no"_s);
    option("osc", u"no"_s);
    option("input-default-bindings", u"no"_s);
    option("input-vo-keyboard", u"no"_s);
    option("terminal", u"no"_s);
    // Cover art in an audio file is not shown as a picture.
    option("audio-display", u"no"_s);
    option("hwdec", u"no"_s);
    // One number limits both directions, so the cached data ahead and behind can together reach
    // about twice bufferBytes.
    if (options.bufferBytes > 0) {
        option("demuxer-max-bytes", QString::number(options.bufferBytes));
        option("demuxer-max-back-bytes", QString::number(options.bufferBytes));
    }
    // m_handle does not own the core yet, so it has to be destroyed by hand on this path.
    if (mpv_initialize(core) < 0) {
        mpv_terminate_destroy(core);
        return;
    }
    // The deleter runs when the last copy goes, which may be one obtained through handle() rather
    // than the member itself.
    m_handle = std::shared_ptr<mpv_handle>(core, [](mpv_handle *h) { mpv_terminate_destroy(h); });
    mpv_request_log_messages(core, options.logLevel.toUtf8().constData());
    // mpv sends a first change event for each observed property, so the members are filled without
    // asking for the values separately.
    mpv_observe_property(core, kObservePause, prop::kPause, MPV_FORMAT_FLAG);
    mpv_observe_property(core, kObservePausedForCache, prop::kPausedForCache, MPV_FORMAT_FLAG);
    mpv_observe_property(core, kObserveEofReached, prop::kEofReached, MPV_FORMAT_FLAG);
    mpv_observe_property(core, kObserveTimePos, prop::kTimePos, MPV_FORMAT_DOUBLE);
    mpv_observe_property(core, kObserveDuration, prop::kDuration, MPV_FORMAT_DOUBLE);
    mpv_observe_property(core, kObserveVolume, prop::kVolume, MPV_FORMAT_DOUBLE);
    mpv_observe_property(core, kObserveTrackList, prop::kTrackList, MPV_FORMAT_NODE);
    mpv_observe_property(core, kObserveWidth, prop::kWidth, MPV_FORMAT_INT64);
    mpv_observe_property(core, kObserveHeight, prop::kHeight, MPV_FORMAT_INT64);
    // The track list is not announced again when only the choice changes.
    mpv_observe_property(core, kObserveAudioId, prop::kAudioId, MPV_FORMAT_STRING);
    mpv_observe_property(core, kObserveSubtitleId, prop::kSubtitleId, MPV_FORMAT_STRING);
    // Installed last, with the handle in place, because mpv may call it from its own threads as
    // soon as it is set.
    mpv_set_wakeup_callback(core, &MpvPlayer::wakeUp, this);
}

MpvPlayer::~MpvPlayer()
{
    dispose();
}

// Can run more than once: the destructor and the shutdown event both come here, and an empty
// handle makes later calls return. The callback is removed while the handle still exists, and the
// handle is cleared before the waiters are failed, so whatever they try next is refused at once.
void MpvPlayer::dispose()
{
    if (!m_handle)
        return;
    // Once this returns the core never calls back into this object.
    mpv_set_wakeup_callback(m_handle.get(), nullptr, nullptr);
    m_handle.reset();
    failAllPending();
}

// Gathers the waiters of all four containers into a local list before anything is failed. m_ready
// counts too: its requests are answered, but their coroutines have not been resumed yet.
void MpvPlayer::failAllPending()
{
    std::vector<std::shared_ptr<Pending>> waiting = std::move(m_ready);
    m_ready.clear();
    for (auto &[id, pending] : m_pending)
        waiting.push_back(pending);
    for (auto &[id, pending] : m_loads)
        waiting.push_back(pending);
    for (auto &pending : m_renderWaits)
        waiting.push_back(pending);
    m_renderWaits.clear();
    m_pending.clear();
    m_loads.clear();
    // The timers below use the application object as context. Bound to the player, they would be
    // dropped with it and the coroutines would stay suspended.
    for (const auto &pending : waiting) {
        // A finished entry that nobody waits on keeps its real result. One that still has a waiter
        // gets the disposal error even if its reply had come, so the coroutine does not go on to
        // use a disposed player.
        if (pending->done && !pending->waiter)
            continue;
        pending->done = true;
        pending->error = kDisposedError;
        // Resumed later from the event loop, never inside a destructor.
        if (auto waiter = std::exchange(pending->waiter, nullptr))
            QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
    }
}

// May run on an mpv thread, so it touches only the atomic flag and posts a call. Wake-ups that
// come before drain runs collapse into one: of three in a row, the first sets the flag and posts,
// the other two find it set.
void MpvPlayer::wakeUp(void *context)
{
    auto *self = static_cast<MpvPlayer *>(context);
    if (!self->m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(self, &MpvPlayer::drain, Qt::QueuedConnection);
}

// Sends one request and returns its Pending without waiting. A refusal, from disposal or a
// negative status, comes back as a Pending that is already done, so callers have a single path:
// await it, then check error. The setters need two arguments and the getter one.
std::shared_ptr<MpvPlayer::Pending> MpvPlayer::submit(
    int kind, const std::vector<QByteArray> &arguments)
{
    auto pending = std::make_shared<Pending>();
    if (!m_handle) {
        pending->done = true;
        pending->error = kDisposedError;
        return pending;
    }
    // mpv returns this id with the reply, which is how handleEvent finds the entry in m_pending.
    const quint64 id = m_nextRequest++;
    mpv_handle *core = m_handle.get();
    int status = 0;
    switch (kind) {
    case kCommand: {
        // mpv expects a null-terminated array of C strings. The pointers borrow from arguments,
        // which must stay unchanged until the call is made.
        std::vector<const char *> argv;
        argv.reserve(arguments.size() + 1);
        for (const QByteArray &argument : arguments)
            argv.push_back(argument.constData());
        argv.push_back(nullptr);
        status = mpv_command_async(core, id, argv.data());
        break;
    }
    case kSetString: {
        // For a string property mpv wants the address of the char pointer, and it copies the value
        // before returning, so a local is enough.
        const char *value = arguments[1].constData();
        status
            = mpv_set_property_async(core, id, arguments[0].constData(), MPV_FORMAT_STRING, &value);
        break;
    }
    case kSetFlag: {
        // Matches the two words flagArguments writes; anything but "yes" switches the flag off.
        int flag = arguments[1] == "yes" ? 1 : 0;
        status = mpv_set_property_async(core, id, arguments[0].constData(), MPV_FORMAT_FLAG, &flag);
        break;
    }
    case kSetDouble: {
        // The number arrives as text from QByteArray::number, which keeps six significant digits
        // by default: 1.23456789 is sent as 1.23457.
        double value = arguments[1].toDouble();
        status
            = mpv_set_property_async(core, id, arguments[0].constData(), MPV_FORMAT_DOUBLE, &value);
        break;
    }
    case kGetString:
        status = mpv_get_property_async(core, id, arguments[0].constData(), MPV_FORMAT_STRING);
        break;
    }
    if (status < 0) {
        pending->done = true;
        pending->error = status;
        return pending;
    }
    // Only accepted requests are filed, since a refused one gets no reply that would remove it.
    // Filing after the call is early enough: replies are read by drain, which runs on this same
    // thread and cannot come in between.
    m_pending.emplace(id, pending);
    return pending;
}

// The request is sent before run returns its task, because QCoro tasks start at once. A caller
// that creates two tasks in a row therefore sends in that order.
QCoro::Task<std::shared_ptr<MpvPlayer::Pending>> MpvPlayer::run(
    int kind, std::vector<QByteArray> arguments)
{
    std::shared_ptr<Pending> pending = submit(kind, arguments);
    co_return co_await awaitPending(std::move(pending));
}

// Counts items, so readiness is lost only when the last one leaves; the next open with an item
// then waits for a new context. The count stops at 0 on a surplus detach.
void MpvPlayer::attachVideo(bool attached)
{
    m_videoItems = std::max(0, m_videoItems + (attached ? 1 : -1));
    if (m_videoItems == 0)
        m_renderReady = false;
}

void MpvPlayer::renderContextReady()
{
    // A report that comes after the last item has left is ignored, or it would mark a later item
    // as ready before its context exists.
    if (m_videoItems == 0)
        return;
    m_renderReady = true;
    settleRenderWaits();
}

// Finished at once when there is no item to wait for or its context is ready, so playback without
// a picture is not delayed. Otherwise the wait ends with renderContextReady or the timer,
// whichever comes first.
std::shared_ptr<MpvPlayer::Pending> MpvPlayer::renderWaiter()
{
    // A hidden window never draws: the file then starts without a picture
    // rather than not at all.
    constexpr auto kRenderWait = std::chrono::seconds(3);
    auto pending = std::make_shared<Pending>();
    if (!m_handle) {
        pending->done = true;
        pending->error = kDisposedError;
    } else if (m_videoItems == 0 || m_renderReady) {
        pending->done = true;
    } else {
        m_renderWaits.push_back(pending);
        // The timer settles the whole list, not just this entry: waits begun at 0 s and 2 s both
        // end at 3 s. A timeout leaves error at 0, so open carries on.
        QTimer::singleShot(kRenderWait, this, &MpvPlayer::settleRenderWaits);
    }
    return pending;
}

void MpvPlayer::settleRenderWaits()
{
    // The list is emptied before anyone is resumed, because a resumed open emits signals whose
    // slots may start another open and add to m_renderWaits during the loop.
    for (const auto &pending : std::exchange(m_renderWaits, {})) {
        pending->done = true;
        if (auto waiter = std::exchange(pending->waiter, nullptr))
            waiter.resume();
    }
}

// Waits for an entry to load or fail. drain reads all queued events before it resumes anyone, so
// the outcome may already be known when open gets here; m_entryOutcome answers that case, and
// otherwise settleLoad finds the entry in m_loads.
std::shared_ptr<MpvPlayer::Pending> MpvPlayer::loadWaiter(qint64 entryId)
{
    auto pending = std::make_shared<Pending>();
    pending->entryId = entryId;
    if (!m_handle) {
        pending->done = true;
        pending->error = kDisposedError;
    } else if (const auto outcome = m_entryOutcome.find(entryId); outcome != m_entryOutcome.end()) {
        pending->done = true;
        pending->error = outcome->second;
    } else {
        m_loads[entryId] = pending;
    }
    return pending;
}

// Finishes when the file is loaded, not when its picture appears; firstFrame reports that. Throws
// PlaybackEngineError when a request is refused, the file fails to load or the player is disposed.
QCoro::Task<> MpvPlayer::open(QString address, std::optional<milliseconds> start, bool play)
{
    auto drawing = awaitPending(renderWaiter());
    const auto drawn = co_await std::move(drawing);
    if (drawn->error < 0)
        raise(drawn->error);
    // Only reached when the object is alive: a disposal fails the request.
    std::vector<QByteArray> arguments;
    arguments.push_back(QByteArray(cmd::kLoadFile));
    arguments.push_back(address.toUtf8());
    arguments.push_back(QByteArrayLiteral("replace"));
    // An absent, zero or negative start adds nothing; 90500 ms adds "start=90.500".
    if (start && start->count() > 0)
        arguments.push_back("start=" + seconds(*start));
    // The core takes requests in order, so the pause state is set before the
    // file loads without waiting for its answer: while a file plays, that
    // answer waits for the core's next frame and would delay every switch.
    const std::shared_ptr<Pending> pausing = submit(kSetFlag, flagArguments(prop::kPause, !play));
    // Lets publish report buffering right away, before the core has sent any event about the new
    // file.
    m_awaitingFirstFrame = true;
    publish();
    // Sent before the first reply is awaited. If the load is answered while the pause is still
    // awaited, the result stays in its Pending and the later co_await returns at once.
    const std::shared_ptr<Pending> loading = submit(kCommand, std::move(arguments));
    const auto paused = co_await awaitPending(pausing);
    if (paused->error < 0)
        raise(paused->error);
    const auto loaded = co_await awaitPending(loading);
    if (loaded->error < 0)
        raise(loaded->error);
    // The command's reply says only that the entry was accepted; its id leads to the outcome of
    // the loading itself.
    auto waiting = awaitPending(loadWaiter(loaded->entryId));
    const auto outcome = co_await std::move(waiting);
    if (outcome->error != 0)
        raise(outcome->error);
}

// After the co_await this task uses only the reply and no member, since the player may be gone by
// then; the requests that follow keep the same rule. playing() does not change here but when the
// core announces its pause property.
QCoro::Task<> MpvPlayer::play()
{
    auto task = run(kSetFlag, flagArguments(prop::kPause, false));
    const auto reply = co_await std::move(task);
    if (reply->error < 0)
        raise(reply->error);
}

QCoro::Task<> MpvPlayer::pause()
{
    auto task = run(kSetFlag, flagArguments(prop::kPause, true));
    const auto reply = co_await std::move(task);
    if (reply->error < 0)
        raise(reply->error);
}

// The playback members are not reset here; that follows from the END_FILE event the core sends for
// the entry.
QCoro::Task<> MpvPlayer::stop()
{
    std::vector<QByteArray> arguments(1, QByteArray(cmd::kStop));
    auto task = run(kCommand, std::move(arguments));
    const auto reply = co_await std::move(task);
    if (reply->error < 0)
        raise(reply->error);
}

QCoro::Task<> MpvPlayer::seek(milliseconds position)
{
    std::vector<QByteArray> arguments;
    arguments.push_back(QByteArray(cmd::kSeek));
    arguments.push_back(seconds(position));
    // Counts from the start of the file and goes to the requested time itself rather than to a
    // nearby keyframe.
    arguments.push_back(QByteArrayLiteral("absolute+exact"));
    auto task = run(kCommand, std::move(arguments));
    const auto reply = co_await std::move(task);
    if (reply->error < 0)
        raise(reply->error);
}

// The speed is not observed, so no member mirrors it.
QCoro::Task<> MpvPlayer::setRate(double rate)
{
    std::vector<QByteArray> arguments = valueArguments(prop::kSpeed, QByteArray::number(rate));
    auto task = run(kSetDouble, std::move(arguments));
    const auto reply = co_await std::move(task);
    if (reply->error < 0)
        raise(reply->error);
}

// m_volume keeps its old value until the observed property reports the new one, so volumeChanged
// covers changes from any source.
QCoro::Task<> MpvPlayer::setVolume(double volume)
{
    std::vector<QByteArray> arguments = valueArguments(prop::kVolume, QByteArray::number(volume));
    auto task = run(kSetDouble, std::move(arguments));
    const auto reply = co_await std::move(task);
    if (reply->error < 0)
        raise(reply->error);
}

// The id goes out as text, so mpv's words "no" and "auto" work as well as a number from
// PlaybackTrack::id.
QCoro::Task<> MpvPlayer::selectTrack(TrackKind kind, QString id)
{
    const char *name = kind == TrackKind::Audio ? prop::kAudioId
        : kind == TrackKind::Subtitle           ? prop::kSubtitleId
                                                : prop::kVideoId;
    std::vector<QByteArray> arguments = valueArguments(name, id.toUtf8());
    auto task = run(kSetString, std::move(arguments));
    const auto reply = co_await std::move(task);
    if (reply->error < 0)
        raise(reply->error);
}

QCoro::Task<> MpvPlayer::addSubtitleText(QString text, QString title)
{
    // The memory protocol hands the text itself to the subtitle reader.
    std::vector<QByteArray> arguments;
    arguments.push_back(QByteArray(cmd::kSubAdd));
    arguments.push_back("memory://" + text.toUtf8());
    // Makes the new track the current subtitle at once. sub-add takes this flag before the title,
    // so the order of the two is fixed.
    arguments.push_back(QByteArrayLiteral("select"));
    arguments.push_back(title.toUtf8());
    auto task = run(kCommand, std::move(arguments));
    const auto reply = co_await std::move(task);
    if (reply->error < 0)
        raise(reply->error);
}

// mpv parses the text itself; an unknown name or a value it cannot read comes back as an error and
// is thrown.
QCoro::Task<> MpvPlayer::setProperty(QString name, QString value)
{
    std::vector<QByteArray> arguments = valueArguments(name.toUtf8(), value.toUtf8());
    auto task = run(kSetString, std::move(arguments));
    const auto reply = co_await std::move(task);
    if (reply->error < 0)
        raise(reply->error);
}

// A property without a current value, such as the duration when no file is loaded, throws instead
// of returning an empty string.
QCoro::Task<QString> MpvPlayer::property(QString name)
{
    std::vector<QByteArray> arguments(1, name.toUtf8());
    auto task = run(kGetString, std::move(arguments));
    const auto reply = co_await std::move(task);
    if (reply->error < 0)
        raise(reply->error);
    co_return reply->text;
}

// At 1.0 the picture is zoomed until no bars are left and the overflow is cut off; at 0.0 all of
// it is shown.
void MpvPlayer::setCover(bool cover)
{
    // A refused crop leaves the picture as it was; nothing to tell the viewer.
    runDetached(setProperty(QString::fromLatin1(prop::kPanscan), cover ? u"1.0"_s : u"0.0"_s));
}

QList<PlaybackTrack> MpvPlayer::tracks(TrackKind kind) const
{
    // The chosen ids are newer than the list's own flags; "auto" and an
    // unknown choice leave the flags as they are.
    const QString &chosen = kind == TrackKind::Audio ? m_audioId
        : kind == TrackKind::Subtitle                ? m_subtitleId
                                                     : QString();
    const bool known = !chosen.isEmpty() && chosen != u"auto"_s;
    QList<PlaybackTrack> result;
    for (PlaybackTrack track : m_tracks)
        if (track.kind == kind) {
            // With "2" chosen, track 2 of this kind is marked and the others are unmarked. "no"
            // equals no track id, so nothing stays marked.
            if (known)
                track.selected = track.id == chosen;
            result.append(track);
        }
    return result;
}

// Empties the core's event queue, then tells the outside. Slots and coroutines come after publish,
// so they find the state of the whole batch and not of a point halfway through it.
void MpvPlayer::drain()
{
    // Cleared before the first read, so a wake-up during the loop posts another drain that at
    // worst finds nothing. Cleared after the loop, it could swallow the wake-up of an event that
    // came just before, which would then lie unread.
    m_drainQueued = false;
    QPointer<MpvPlayer> self(this);
    while (m_handle) {
        // A timeout of 0 never blocks and gives MPV_EVENT_NONE once the queue is empty. The event
        // is valid only until the next call, so handleEvent copies whatever it keeps.
        const mpv_event *event = mpv_wait_event(m_handle.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
        if (!self)
            return;
    }
    // Called once per batch: a pause that goes on and off again within it causes no
    // playingChanged.
    publish();
    if (self && std::exchange(m_firstFrameDue, false))
        Q_EMIT firstFrame();
    if (self && m_errorDue) {
        const QString message = *std::exchange(m_errorDue, std::nullopt);
        Q_EMIT errorOccurred(message);
    }
    if (!self)
        return;
    // Moved to a local because a resumed coroutine may delete the player, and m_ready with it,
    // while this loop is running.
    std::vector<std::shared_ptr<Pending>> ready = std::move(m_ready);
    m_ready.clear();
    for (const auto &pending : ready) {
        if (auto waiter = std::exchange(pending->waiter, nullptr))
            waiter.resume();
        if (!self)
            return;
    }
}

// Applies one event to the members. Finished requests are put into m_ready rather than resumed, so
// no waiting coroutine runs between two events of a batch. Position, duration, volume and track
// signals go out from here; the derived states wait for publish.
void MpvPlayer::handleEvent(const mpv_event &event)
{
    // The erase comes last because it invalidates the iterator; the copy in m_ready keeps the
    // Pending alive.
    const auto complete
        = [this](std::unordered_map<quint64, std::shared_ptr<Pending>>::iterator it, int error) {
              it->second->done = true;
              it->second->error = error;
              m_ready.push_back(it->second);
              m_pending.erase(it);
          };
    // Records how an entry ended and releases the open that waits for it, if it has got that far.
    // Old outcomes are pruned by id: settling entry 20 drops those below 12.
    const auto settleLoad = [this](qint64 entry, int outcome) {
        m_entryOutcome[entry] = outcome;
        // Only the latest few entries can still have a late reply.
        for (auto it = m_entryOutcome.begin(); it != m_entryOutcome.end();)
            it = it->first < entry - 8 ? m_entryOutcome.erase(it) : std::next(it);
        if (auto it = m_loads.find(entry); it != m_loads.end()) {
            it->second->done = true;
            it->second->error = outcome;
            m_ready.push_back(it->second);
            m_loads.erase(it);
        }
    };

    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY: {
        auto it = m_pending.find(event.reply_userdata);
        if (it == m_pending.end())
            break;
        const auto *reply = static_cast<const mpv_event_command *>(event.data);
        if (event.error >= 0 && reply && reply->result.format == MPV_FORMAT_NODE_MAP) {
            // The result of loadfile is a map that names the new playlist entry. The id is stored
            // before complete, which erases the iterator.
            const mpv_node_list *list = reply->result.u.list;
            for (int i = 0; i < list->num; ++i)
                if (qstrcmp(list->keys[i], "playlist_entry_id") == 0
                    && list->values[i].format == MPV_FORMAT_INT64)
                    it->second->entryId = list->values[i].u.int64;
        }
        complete(it, event.error);
        break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (auto it = m_pending.find(event.reply_userdata); it != m_pending.end())
            complete(it, event.error);
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        if (auto it = m_pending.find(event.reply_userdata); it != m_pending.end()) {
            const auto *property = static_cast<const mpv_event_property *>(event.data);
            // The data points at a char pointer whose string belongs to the event, so it is copied
            // here.
            if (event.error >= 0 && property && property->format == MPV_FORMAT_STRING)
                it->second->text = QString::fromUtf8(*static_cast<char **>(property->data));
            complete(it, event.error);
        }
        break;
    case MPV_EVENT_START_FILE:
        // The file-loaded event carries no entry id, so it is remembered from the start event and
        // used there.
        m_currentEntry = static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id;
        m_loaded = false;
        m_eofReached = false;
        // The end of the previous item may have cleared the wait that the
        // open started.
        m_awaitingFirstFrame = true;
        break;
    case MPV_EVENT_FILE_LOADED:
        m_loaded = true;
        settleLoad(m_currentEntry, 0);
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // mpv sends this event after a seek as well; the flag lets only the first one after a
        // start count. The signal itself waits for drain, which publishes the new state first.
        if (m_awaitingFirstFrame && m_loaded) {
            m_awaitingFirstFrame = false;
            m_firstFrameDue = true;
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        // The late end of a replaced entry still settles its own load, but must not reset the
        // state of the file that is current now.
        const bool current = end->playlist_entry_id == m_currentEntry;
        // An entry that ends before it was loaded counts as a failed load even when it was only
        // stopped or replaced, so that its open does not wait for ever. The code has to differ
        // from 0, which stands for loaded.
        const int outcome = end->reason == MPV_END_FILE_REASON_ERROR
            ? (end->error < 0 ? end->error : MPV_ERROR_LOADING_FAILED)
            : MPV_ERROR_LOADING_FAILED;
        settleLoad(end->playlist_entry_id, outcome);
        if (current) {
            m_loaded = false;
            m_awaitingFirstFrame = false;
            m_duration = milliseconds(0);
        }
        // A stop or a replacement passes without a message. The text is kept for drain, which
        // emits it after publish.
        if (current && end->reason == MPV_END_FILE_REASON_ERROR) {
            m_errorDue = QString::fromUtf8(mpv_error_string(outcome));
        } else if (current && end->reason == MPV_END_FILE_REASON_EOF) {
            // Without keep-open the core ends a live stream here.
            m_eofReached = true;
        }
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        // Without a value the data must not be read. Flags then fall back to false, duration and
        // size to 0, the track list and ids to empty, while position and volume keep their last
        // value.
        const bool none = property->format == MPV_FORMAT_NONE;
        switch (event.reply_userdata) {
        case kObservePause:
            m_pause = !none && *static_cast<int *>(property->data) != 0;
            break;
        case kObservePausedForCache:
            m_pausedForCache = !none && *static_cast<int *>(property->data) != 0;
            break;
        case kObserveEofReached:
            m_eofReached = !none && *static_cast<int *>(property->data) != 0;
            break;
        case kObserveTimePos:
            if (!none) {
                // Cut to whole milliseconds, so 12.3456 s becomes 12345; a time that gives the
                // same number again emits nothing.
                const milliseconds position(qint64(*static_cast<double *>(property->data) * 1000));
                if (position != m_position) {
                    m_position = position;
                    Q_EMIT positionChanged(position);
                }
            }
            break;
        case kObserveDuration: {
            const milliseconds duration(
                none ? 0 : qint64(*static_cast<double *>(property->data) * 1000));
            if (duration != m_duration) {
                m_duration = duration;
                Q_EMIT durationChanged(duration);
            }
            break;
        }
        case kObserveVolume:
            if (!none && *static_cast<double *>(property->data) != m_volume) {
                m_volume = *static_cast<double *>(property->data);
                Q_EMIT volumeChanged(m_volume);
            }
            break;
        // Built aside and compared with the held list, so an announcement that changes nothing
        // emits nothing.
        case kObserveTrackList: {
            QList<PlaybackTrack> tracks;
            if (!none) {
                const auto *node = static_cast<const mpv_node *>(property->data);
                if (node->format == MPV_FORMAT_NODE_ARRAY)
                    for (int i = 0; i < node->u.list->num; ++i)
                        tracks.append(trackOf(node->u.list->values[i]));
            }
            if (tracks != m_tracks) {
                m_tracks = tracks;
                Q_EMIT tracksChanged();
            }
            break;
        }
        case kObserveAudioId:
        case kObserveSubtitleId: {
            const QString id
                = none ? QString() : QString::fromUtf8(*static_cast<char **>(property->data));
            // Both properties are handled alike and the id picks the member. tracks() works out
            // the selection from it, so tracksChanged is due although m_tracks stays the same.
            QString &held = event.reply_userdata == kObserveAudioId ? m_audioId : m_subtitleId;
            if (id != held) {
                held = id;
                Q_EMIT tracksChanged();
            }
            break;
        }
        case kObserveWidth:
            // Width and height come as separate events; publish joins them, so a batch that holds
            // both emits one size change.
            m_width = none ? 0 : *static_cast<qint64 *>(property->data);
            break;
        case kObserveHeight:
            m_height = none ? 0 : *static_cast<qint64 *>(property->data);
            break;
        }
        break;
    }
    case MPV_EVENT_SHUTDOWN:
        // Clears m_handle, which ends drain's loop. The event belongs to the core and must not be
        // used after this call.
        dispose();
        break;
    default:
        break;
    }
}

// Derives the public state from the raw members and emits a signal for each value that differs.
// All values are worked out before the first signal, because a slot may change the raw members or
// delete the player.
void MpvPlayer::publish()
{
    const bool playing = m_loaded && !m_pause && !m_eofReached;
    // Covers two waits: from open until the first frame, whether or not the file is loaded yet,
    // and a stalled cache in a loaded file. It can be true together with playing.
    const bool buffering = m_awaitingFirstFrame || (m_loaded && m_pausedForCache);
    const bool completed = m_eofReached;
    // A size needs both numbers: with a width of 1920 and a height still at 0 it stays an invalid
    // QSize.
    const QSize size = m_width > 0 && m_height > 0 ? QSize(int(m_width), int(m_height)) : QSize();
    QPointer<MpvPlayer> self(this);
    if (size != m_videoSize) {
        // Stored before the signal, here and below, so a slot that reads the getter sees the new
        // value.
        m_videoSize = size;
        Q_EMIT videoSizeChanged(size);
    }
    if (self && buffering != m_buffering) {
        m_buffering = buffering;
        Q_EMIT bufferingChanged(buffering);
    }
    if (self && completed != m_completed) {
        m_completed = completed;
        Q_EMIT completedChanged(completed);
    }
    if (self && playing != m_playing) {
        m_playing = playing;
        Q_EMIT playingChanged(playing);
    }
}

} // namespace vexa
