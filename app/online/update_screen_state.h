#pragma once

#include "online/update_service.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(std::shared_ptr<vexa::UpdateService>)
Q_DECLARE_METATYPE(vexa::UpdateRelease)

namespace vexa {

// The update page: the running version, the signed channel's answer, the
// announced release with its notes, the download with its progress and the
// hand-over to the installer. Every failure ends in the status line and
// leaves the buttons usable; nothing is installed unless the download and
// both checks succeeded.
class UpdateScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A std::shared_ptr<UpdateService> in a QVariant; empty: a service of
    // the program's own configuration.
    Q_PROPERTY(QVariant service READ service WRITE setService NOTIFY changed)
    // An UpdateRelease in a QVariant: the release the start-up check found.
    Q_PROPERTY(QVariant release READ release WRITE setRelease NOTIFY changed)
    Q_PROPERTY(bool prompt READ prompt WRITE setPrompt NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // -1 without a progress, else 0 .. 0.99.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(bool hasRelease READ hasRelease NOTIFY changed)
    Q_PROPERTY(QString releaseTitle READ releaseTitle NOTIFY changed)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
    Q_PROPERTY(bool showPromptText READ showPromptText NOTIFY changed)
    Q_PROPERTY(bool showLater READ showLater NOTIFY changed)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY changed)

public:
    struct Timing
    {
        std::chrono::milliseconds retryDelay{ 800 };
        std::chrono::milliseconds restartDelay{ 400 };
    };

    static QString unsupportedText();

    explicit UpdateScreenState(QObject *parent = nullptr);
    ~UpdateScreenState() override;

    QVariant service() const;
    void setService(const QVariant &service);
    void setService(std::shared_ptr<UpdateService> service);
    QVariant release() const;
    void setRelease(const QVariant &release);
    bool prompt() const { return m_prompt; }
    void setPrompt(bool prompt);
    // Tests shorten the waits and catch the end of the program.
    void setTiming(Timing timing) { m_timing = timing; }
    void setQuit(std::function<void(int)> quit) { m_quit = std::move(quit); }

    QString versionText() const { return m_versionText; }
    QString statusText() const { return m_status; }
    bool busy() const { return m_busy; }
    double progress() const { return m_progress.value_or(-1); }
    QString progressText() const;
    bool hasRelease() const { return m_offer.has_value(); }
    QString releaseTitle() const;
    QString releaseNotes() const;
    QString actionLabel() const;
    bool showPromptText() const { return m_prompt && m_offer && !m_busy; }
    bool showLater() const { return m_prompt && !m_busy; }
    bool canCancel() const { return m_busy && m_cancellation != nullptr; }

    // Runs once, when the page has its inputs.
    Q_INVOKABLE void start();
    Q_INVOKABLE void check();
    // Downloads and installs, or installs the package already downloaded.
    Q_INVOKABLE void act();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();

private:
    using Self = QPointer<UpdateScreenState>;

    static QCoro::Task<> initialize(Self self);
    static QCoro::Task<> runCheck(Self self);
    static QCoro::Task<> downloadAndInstall(Self self);
    static QCoro::Task<> installVerifiedPackage(Self self, VerifiedPackage package);
    void fail(const QString &message);
    void setStatus(const QString &status);
    void setBusy(bool busy);

    std::shared_ptr<UpdateService> m_service;
    std::shared_ptr<UpdateCancellation> m_cancellation;
    std::optional<UpdateRelease> m_given;
    std::optional<UpdateRelease> m_offer;
    std::optional<VerifiedPackage> m_downloaded;
    std::optional<double> m_progress;
    QString m_versionText;
    QString m_status;
    bool m_busy = true;
    bool m_prompt = false;
    bool m_started = false;
    Timing m_timing;
    std::function<void(int)> m_quit;
};

} // namespace vexa
