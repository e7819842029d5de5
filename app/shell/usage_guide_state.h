#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vexa {

class PreferenceStore;

// The five-step usage guide. The examples only change the guide's own
// state; nothing here touches the library or the player. Closing through
// "Atla" or "Bitir" emits finished().
class UsageGuideState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(bool saved READ saved NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(bool resumed READ resumed NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString instruction READ instruction NOTIFY changed)
    Q_PROPERTY(QString counter READ counter NOTIFY changed)
    Q_PROPERTY(qreal progress READ progress NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString backLabel READ backLabel NOTIFY changed)
    Q_PROPERTY(QString skipLabel READ skipLabel CONSTANT)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(QString exampleHeading READ exampleHeading CONSTANT)
    Q_PROPERTY(QVariantList examples READ examples NOTIFY changed)
    Q_PROPERTY(QVariantList actions READ actions NOTIFY changed)
    Q_PROPERTY(QString cardLabel READ cardLabel NOTIFY changed)
    Q_PROPERTY(QString resumePath READ resumePath CONSTANT)
    Q_PROPERTY(QString resumeCaption READ resumeCaption NOTIFY changed)
    Q_PROPERTY(qreal resumeProgress READ resumeProgress NOTIFY changed)

public:
    static constexpr int kSteps = 5;
    static constexpr char16_t kSeenKey[] = u"vexa.usage_guide_seen.v1";

    explicit UsageGuideState(QObject *parent = nullptr);

    int step() const { return m_step; }
    bool saved() const { return m_saved; }
    bool playing() const { return m_playing; }
    bool muted() const { return m_muted; }
    bool recording() const { return m_recording; }
    bool resumed() const { return m_resumed; }
    QString message() const { return m_message; }
    QString title() const;
    QString instruction() const;
    QString counter() const;
    qreal progress() const { return qreal(m_step + 1) / kSteps; }
    QString heading() const;
    QString backLabel() const;
    QString skipLabel() const;
    QString primaryLabel() const;
    bool canGoBack() const { return m_step > 0; }
    QString exampleHeading() const;
    // The outlined example buttons of the step: action, label, glyph.
    QVariantList examples() const;
    // The filled buttons of the player example.
    QVariantList actions() const;
    QString cardLabel() const;
    QString resumePath() const;
    QString resumeCaption() const;
    qreal resumeProgress() const { return m_resumed ? 0.43 : 0.36; }

    Q_INVOKABLE void go(int step);
    Q_INVOKABLE void back();
    // "İleri" on steps 0 to 3, "Bitir" on the last.
    Q_INVOKABLE void primary();
    Q_INVOKABLE void skip();
    Q_INVOKABLE void press(const QString &action);
    Q_INVOKABLE void longPress(const QString &action);

Q_SIGNALS:
    void changed();
    // The step changed: the view scrolls to the top and focuses the primary
    // button.
    void stepEntered();
    void finished();

private:
    void tell(const QString &text);

    int m_step = 0;
    bool m_saved = false;
    bool m_playing = false;
    bool m_muted = false;
    bool m_recording = false;
    bool m_resumed = false;
    QString m_message;
};

// Whether the guide was left through "Atla" or "Bitir" before.
bool usageGuideWasSeen(PreferenceStore *preferences);
// Shows the guide as a dialog; a close with the result true stores the seen
// flag. The store must outlive the call.
QCoro::Task<> openUsageGuide(PreferenceStore *preferences);

} // namespace vexa
