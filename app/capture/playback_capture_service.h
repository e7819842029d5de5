#pragma once

#include "capture/media_relay_session.h"
#include "capture/playback_capture.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace vexa {

class PreferenceStore;

// What the capture service needs of a media-engine player: string
// properties ("stream-record") and commands ("screenshot-to-file").
class CaptureEngine
{
public:
    virtual ~CaptureEngine() = default;
    virtual QCoro::Task<> setStringProperty(QString name, QString value) = 0;
    virtual QCoro::Task<QString> stringProperty(QString name) = 0;
    virtual QCoro::Task<> command(QStringList arguments) = 0;
};

using CaptureCallback = std::function<QCoro::Task<>()>;

struct CaptureServiceOptions
{
    // The system's temporary folder; captures are made in "vexa-captures" there.
    QString temporaryRoot;
    // The user-profile folder; absent reads the environment ("USERPROFILE").
    std::optional<QString> userProfile;
    // The documents folder, used when the user profile is empty.
    QString documents;
    // Local time, for capture names.
    std::function<QDateTime()> clock;
    // The converter program and its digest file (empty: beside the program).
    QString converterExecutable;
    QString converterDigest;
    // MPEG-TS in, MP4 out; by default the converter program above.
    std::function<QCoro::Task<>(QString, QString)> converter;
    // Starts a program without waiting for it; answers whether it started.
    std::function<bool(QString, QStringList)> launcher;

    std::chrono::milliseconds engineDataWait{ 6000 };
    std::chrono::milliseconds relayDataWait{ 15000 };
    std::chrono::milliseconds dataPoll{ 200 };
    std::chrono::milliseconds stableWait{ 6000 };
    std::chrono::milliseconds stablePoll{ 250 };
};

// Records the stream a player shows (through a loopback relay, or with the
// engine's own recorder), takes screenshots and keeps the history of saved
// captures. One per player screen; the player runs one operation at a time.
class PlaybackCaptureService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kHistoryLimit = 100;
    static constexpr qsizetype kNameLimit = 64;

    explicit PlaybackCaptureService(PreferenceStore *preferences,
        CaptureServiceOptions options = {}, QObject *parent = nullptr);
    ~PlaybackCaptureService() override;

    bool isRecording() const { return !m_recordingFile.isEmpty(); }

    // Completes once recording data flows; does nothing while recording.
    // relay: the relay the player reads through (none for the engine's own
    // recorder); activateRelay: switches playback to a relay just made;
    // stopPlayback and resumePlayback: required without a relay.
    QCoro::Task<> startRecording(CaptureEngine *engine, QString title,
        std::optional<QString> customName = std::nullopt, MediaRelaySession *relay = nullptr,
        CaptureCallback activateRelay = {}, CaptureCallback stopPlayback = {},
        CaptureCallback resumePlayback = {});
    QCoro::Task<PlaybackCapture> stopRecording(CaptureEngine *engine);
    QCoro::Task<CapturedFrame> screenshot(CaptureEngine *engine, QString title);
    // The current frame as JPEG, or none; never fails.
    QCoro::Task<std::optional<QByteArray>> previewFrame(CaptureEngine *engine);

    // Newest first; an entry of the wrong shape fails the whole read.
    QList<PlaybackCapture> history() const;
    // Reveals the capture in the file manager.
    void open(const PlaybackCapture &capture) const;

    static QString safeCaptureName(
        const QString &title, const QDateTime &localTime, const std::optional<QString> &customName);
    static bool requiresPlaybackCaptureRelay(bool relayActive, const QString &address);

    // Where captures wait before they are saved.
    QString temporaryFolder() const;
    // The folder of saved recordings (video) or screenshots.
    QString saveFolder(bool video) const;

private:
    QCoro::Task<> startEngineRecording(CaptureEngine *engine, QString file,
        CaptureCallback stopPlayback, CaptureCallback resumePlayback);
    QCoro::Task<> startRelayRecording(
        QString file, MediaRelaySession *relay, CaptureCallback activateRelay);
    QCoro::Task<PlaybackCapture> finishRecording(QString file);
    QCoro::Task<> waitUntilStable(QString file);
    QString save(const QString &temporaryFile, const QString &name, bool video) const;
    void addToHistory(const PlaybackCapture &capture);
    QString temporaryFile(const QString &name, const QString &extension) const;

    PreferenceStore *m_preferences;
    CaptureServiceOptions m_options;
    QString m_recordingFile;
    MediaRelaySession *m_relay = nullptr;
};

} // namespace vexa
