#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace vexa {

class PlaybackEngine;
class PreferenceStore;

// Whether Dolby audio passes through to the output or is decoded to PCM,
// kept for every later playback under one preference key.
class PlaybackAudioOutput
{
public:
    enum class Mode { Automatic, Standard };

    struct Choice
    {
        Mode mode;
        QString name; // as stored
        QString label;
        QString description;
    };

    static inline const QString kPreferenceKey = QStringLiteral("playback_audio_output");
    static inline const QString kBitstreamCodecs = QStringLiteral("eac3,truehd");

    // The store must outlive this object.
    explicit PlaybackAudioOutput(PreferenceStore &preferences);

    // Both modes in their fixed order, for the chooser.
    static QList<Choice> choices();
    static QString chooserTitle();
    static QString chooserNote();

    // "standard" reads as Standard; anything else, absence included, as
    // Automatic.
    Mode load() const;
    // Stores a mode that differs from the stored one; false when it was the
    // same. A store that cannot save is an AppError.
    bool choose(Mode mode);

    // Applies the stored mode to an engine before an open. Preference or
    // engine failures end the configuration silently, so the open goes on;
    // an engine disposed meanwhile is left alone.
    QCoro::Task<> configureMpv(PlaybackEngine *engine, bool compatible);

private:
    PreferenceStore &m_preferences;
};

} // namespace vexa
