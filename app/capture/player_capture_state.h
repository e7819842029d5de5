#pragma once

#include "capture/capture_player.h"
#include "capture/playback_capture_service.h"
#include "playback/playback_links.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vexa {

class PlayerScreenState;
class PreferenceStore;
class VexaPlayerAppState;

// The player screen's recording and screenshots: the name dialog, the
// switch of http(s) playback onto a loopback relay and back, the recording
// clock, the thumbnail of the last capture, the capture list and the short
// notices. One per player screen; it owns the screen's capture service.
// Interface thread only; every step after a wait re-checks that the state
// and its player still exist.
class PlayerCaptureState : public QObject, public PlaybackRecorder
{
    Q_OBJECT
    Q_MOC_INCLUDE("shell/vexa_player_app_state.h")
    QML_ELEMENT
    QML_UNCREATABLE("Made with its player screen")

    Q_PROPERTY(vexa::VexaPlayerAppState *app READ app CONSTANT)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool starting READ starting NOTIFY changed)
    // The record control's "available": the item is open.
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool screenshotEnabled READ screenshotEnabled NOTIFY changed)
    Q_PROPERTY(qint64 elapsedMs READ elapsedMs NOTIFY changed)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY changed)
    Q_PROPERTY(QString recordTooltip READ recordTooltip NOTIFY changed)
    // A data address of the JPEG frame shown for a second after a save;
    // empty when the capture gave no picture.
    Q_PROPERTY(QString thumbnail READ thumbnail NOTIFY thumbnailChanged)
    // The last capture's corner thumbnail shows, standing for a video or a
    // picture.
    Q_PROPERTY(bool thumbnailShown READ thumbnailShown NOTIFY thumbnailChanged)
    Q_PROPERTY(bool thumbnailVideo READ thumbnailVideo NOTIFY thumbnailChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool noticeCanOpen READ noticeCanOpen NOTIFY noticeChanged)
    // The capture list, newest first: {name, subtitle, video}.
    Q_PROPERTY(QVariantList captures READ captures NOTIFY capturesChanged)

public:
    // Shows the name dialog with the pre-filled title; none when dismissed.
    using AskName = std::function<QCoro::Task<std::optional<QString>>(QString title)>;
    using StartRelay = std::function<std::unique_ptr<MediaRelaySession>(QUrl source)>;

    struct Options
    {
        CaptureServiceOptions service;
        // The record dialog through the navigator when empty.
        AskName askName;
        // startMediaRelay when empty.
        StartRelay startRelay;
        // Opens the capture list through the navigator when empty.
        std::function<void()> showSheet;
        std::function<QDateTime()> now;
        std::chrono::milliseconds clockTick{ 1000 };
        std::chrono::milliseconds thumbnailTime{ 1000 };
        std::chrono::milliseconds noticeTime{ 2000 };
    };

    static constexpr int kNameLimit = 64;

    PlayerCaptureState(PreferenceStore *preferences, Options options,
        VexaPlayerAppState *app = nullptr, QObject *parent = nullptr);
    ~PlayerCaptureState() override;

    // The player this flow serves; set once, right after the player screen's
    // state was made with this object as its recorder.
    void attach(std::unique_ptr<CapturePlayer> player);
    // attach() over the player screen's own state.
    void attachPlayerScreen(PlayerScreenState *screen);

    PlaybackCaptureService *service() const { return m_service; }
    VexaPlayerAppState *app() const { return m_app; }

    bool recording() const;
    bool busy() const { return m_busy; }
    bool starting() const { return m_starting; }
    bool available() const;
    bool screenshotEnabled() const { return !m_busy && available(); }
    qint64 elapsedMs() const { return m_elapsed.count(); }
    QString elapsedText() const;
    QString recordTooltip() const;
    QString thumbnail() const { return m_thumbnail; }
    bool thumbnailShown() const { return m_lastCapture.has_value(); }
    bool thumbnailVideo() const { return m_lastCapture && m_lastCapture->video; }
    std::optional<PlaybackCapture> lastCapture() const { return m_lastCapture; }
    QString notice() const { return m_notice; }
    bool noticeCanOpen() const { return m_noticeCapture.has_value(); }
    QVariantList captures() const;

    // The controls' actions.
    Q_INVOKABLE void toggleRecording();
    Q_INVOKABLE void takeScreenshot();
    Q_INVOKABLE void showCaptures();
    // The notice's "Aç" action.
    Q_INVOKABLE void openNotice();
    // The corner thumbnail's action.
    Q_INVOKABLE void openLastCapture();
    // A row of the capture list: reveals the capture, the list stays open.
    Q_INVOKABLE void openCapture(int row);

    QCoro::Task<> startRecordingFlow();
    QCoro::Task<> stopRecordingFlow();
    QCoro::Task<> screenshotFlow();
    // Reads the history for the capture list; false when it cannot be read.
    bool loadCaptures();

    // PlaybackRecorder, for the player's close, exit and parental stop: a
    // capture action still running is waited for first, so a recording is
    // never left running because a screenshot was being taken.
    bool isRecording() const override;
    QCoro::Task<> stopRecording() override;

    // A notice, with "Aç" when a capture is given; replaces the one shown,
    // the player's own notices included.
    void showMessage(const QString &text, std::optional<PlaybackCapture> capture = std::nullopt);

Q_SIGNALS:
    void changed();
    void thumbnailChanged();
    void noticeChanged();
    void capturesChanged();
    // No capture action runs any more.
    void idle();
    // A dialog of the flow (the name dialog, the capture list) closed.
    void dialogClosed();

private:
    QCoro::Task<> prepareRecordingRelay();
    QCoro::Task<> activateRecordingRelay();
    QCoro::Task<> resumeAfterCapture();
    QCoro::Task<> restoreDirectPlayback();
    void startRecordingClock();
    void stopRecordingClock();
    void showThumbnail(const std::optional<QByteArray> &jpeg, const PlaybackCapture &capture);
    void setBusy(bool busy, bool starting);
    void clearNotice();
    CaptureEngine *engine() const;

    PlaybackCaptureService *m_service;
    VexaPlayerAppState *m_app;
    Options m_options;
    std::unique_ptr<CapturePlayer> m_player;
    QPointer<PlayerScreenState> m_screen;
    QTimer m_clock;
    QTimer m_thumbnailTimer;
    QTimer m_noticeTimer;
    std::optional<QDateTime> m_startedAt;
    std::chrono::milliseconds m_elapsed{ 0 };
    QString m_thumbnail;
    std::optional<PlaybackCapture> m_lastCapture;
    QString m_notice;
    std::optional<PlaybackCapture> m_noticeCapture;
    QList<PlaybackCapture> m_captures;
    bool m_busy = false;
    bool m_starting = false;
};

} // namespace vexa
