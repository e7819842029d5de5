#pragma once

#include "sources/voice_search.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vexa {

class VexaPlayerAppState;

// The microphone button beside a search field: starts and finishes a
// dictation, shows its status and partial text, and hands the recognised
// text on through result(). A newer start, a cancel and the end of the
// button drop whatever an older dictation still reports.
class VoiceSearchButtonState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("shell/vexa_player_app_state.h")
    Q_PROPERTY(vexa::VexaPlayerAppState *app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(bool listening READ listening NOTIFY changed)
    Q_PROPERTY(bool panelShown READ panelShown NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString partialText READ partialText NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString closeLabel READ closeLabel NOTIFY changed)

public:
    explicit VoiceSearchButtonState(QObject *parent = nullptr);
    ~VoiceSearchButtonState() override;

    VexaPlayerAppState *app() const { return m_app; }
    void setApp(VexaPlayerAppState *app);
    // Test seams.
    void setTiming(VoiceSearch::Timing timing) { m_timing = std::move(timing); }
    void setMessageDuration(std::chrono::milliseconds duration);

    bool listening() const { return m_listening; }
    bool panelShown() const { return m_panelShown; }
    QString status() const { return m_status; }
    QString statusText() const;
    QString partialText() const { return m_partialText; }
    QString note() const;
    QString label() const;
    QString closeLabel() const;

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void cancel();
    // A key on the focused button; true when it is consumed.
    Q_INVOKABLE bool keyPressed(int key, bool autoRepeat);
    Q_INVOKABLE bool keyReleased(int key);

    static QString textFor(const QString &status, bool turkish);

Q_SIGNALS:
    void appChanged();
    void changed();
    void result(const QString &text);

private:
    void start();
    void finishListening();
    QCoro::Task<> run(std::shared_ptr<VoiceSearch> search, int generation);
    VoiceSearch::Progress progressHandler(int generation);
    void showMessage(const QString &code);
    void hidePanel();

    QPointer<VexaPlayerAppState> m_app;
    VoiceSearch::Timing m_timing;
    std::shared_ptr<VoiceSearch> m_search;
    QTimer m_messageTimer;
    QString m_status;
    QString m_partialText;
    bool m_listening = false;
    bool m_panelShown = false;
    int m_generation = 0;
};

} // namespace vexa
