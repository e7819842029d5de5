/*
 * Keeps the chosen audio output in the preference store and applies it to a playback engine
 * through its properties. Configuring sets the codecs to pass through undecoded, then the channel
 * layout, which a compatible open forces to stereo. The layout from before is held in a
 * process-wide map so that a later ordinary open can restore it. The engine may go away during an
 * await, so the guard is checked before it is used again.
 */
#include "playback/playback_audio_output.h"

#include "core/app_error.h"
#include "platform/preference_store.h"
#include "playback/playback_engine.h"

#include <QHash>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

// The channel layout each engine had before its first forced stereo; the
// entry goes with the engine.
QHash<const PlaybackEngine *, QString> &originalChannelLayout()
{
    static QHash<const PlaybackEngine *, QString> layouts;
    return layouts;
}

void rememberLayout(PlaybackEngine *engine, const QString &layout)
{
    auto &layouts = originalChannelLayout();
    // Connected only for the first entry of an engine. Removal matters because the key is an
    // address: a new engine allocated there would otherwise inherit the old layout.
    if (!layouts.contains(engine))
        QObject::connect(
            engine, &QObject::destroyed, [engine] { originalChannelLayout().remove(engine); });
    layouts.insert(engine, layout);
}

} // namespace

PlaybackAudioOutput::PlaybackAudioOutput(PreferenceStore &preferences)
    : m_preferences(preferences)
{
}

QList<PlaybackAudioOutput::Choice> PlaybackAudioOutput::choices()
{
    // The names must match the strings that load() and choose() use.
    return {
        { Mode::Automatic, u"automatic"_s, u"Otomatik"_s,
            u"Uyumlu çıkış varsa Dolby sesini doğrudan iletir."_s },
        { Mode::Standard, u"standard"_s, u"Standart"_s,
            u"Sesi oynatıcıda çözüp PCM olarak verir."_s },
    };
}

QString PlaybackAudioOutput::chooserTitle()
{
    return u"Ses çıkışı"_s;
}

QString PlaybackAudioOutput::chooserNote()
{
    return u"Değişiklik bu oynatmaya uygulanır."_s;
}

PlaybackAudioOutput::Mode PlaybackAudioOutput::load() const
{
    return m_preferences.string(kPreferenceKey) == u"standard"_s ? Mode::Standard : Mode::Automatic;
}

bool PlaybackAudioOutput::choose(Mode mode)
{
    // With nothing stored load() gives Automatic, so choosing Automatic then writes nothing and
    // returns false.
    if (mode == load())
        return false;
    const QString name = mode == Mode::Standard ? u"standard"_s : u"automatic"_s;
    if (!m_preferences.setString(kPreferenceKey, name))
        throw AppError(u"Ses çıkışı ayarı kaydedilemedi."_s);
    return true;
}

QCoro::Task<> PlaybackAudioOutput::configureMpv(PlaybackEngine *engine, bool compatible)
{
    QPointer<PlaybackEngine> guard(engine);
    try {
        const Mode mode = load();
        // Outside the pass-through case an empty list is still written, so that one set by an
        // earlier open does not stay in force.
        const QString codecs
            = mode == Mode::Automatic && !compatible ? kBitstreamCodecs : QString();
        if (!guard || guard->isDisposed())
            co_return;
        auto task = guard->setProperty(QString::fromLatin1(engine_property::kAudioSpdif), codecs);
        co_await std::move(task);
        if (!guard || guard->isDisposed())
            co_return;
        const QString channels = QString::fromLatin1(engine_property::kAudioChannels);
        if (compatible) {
            // Read only once per engine: on a second compatible open the property would already
            // say stereo, and the original would be lost.
            if (!originalChannelLayout().contains(guard.data())) {
                auto task = guard->property(channels);
                const QString layout = co_await std::move(task);
                if (!guard || guard->isDisposed())
                    co_return;
                rememberLayout(guard.data(), layout);
            }
            auto task = guard->setProperty(channels, u"stereo"_s);
            co_await std::move(task);
        } else if (const auto it = originalChannelLayout().constFind(guard.data());
                   it != originalChannelLayout().constEnd()) {
            // Copied out before suspending, since the map may change while this waits. An engine
            // that was never forced has no entry and keeps its layout untouched.
            const QString layout = *it;
            auto task = guard->setProperty(channels, layout);
            co_await std::move(task);
        }
    } catch (const AppError &) {
        // The open goes on with the properties as they were.
    }
}

} // namespace vexa
