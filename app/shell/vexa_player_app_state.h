#pragma once

#include <QCoroQmlTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vexa {

class AppServices;
class DatabasePlaybackProgressStore;
class MediaLibrary;
class PreferenceStore;
class PreviewLegalGateState;
class Theme;

// The application frame's state for the whole run: the services the
// bootstrap hands down, the large-text setting and the legal gate in front
// of the home screen.
class VexaPlayerAppState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("shell/preview_legal_gate_state.h")
    Q_MOC_INCLUDE("shell/app_services.h")
    QML_ELEMENT
    QML_UNCREATABLE("Made by the bootstrap")
    Q_PROPERTY(vexa::PreviewLegalGateState *legalGate READ legalGate CONSTANT)
    Q_PROPERTY(vexa::AppServices *services READ services CONSTANT)
    Q_PROPERTY(bool largeText READ largeText NOTIFY largeTextChanged)
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    static constexpr char16_t kLargeTextKey[] = u"vexa.large_text.v1";

    struct Dependencies
    {
        MediaLibrary *library = nullptr;
        DatabasePlaybackProgressStore *progressStore = nullptr;
        AppServices *services = nullptr;
        PreferenceStore *preferences = nullptr;
        Theme *theme = nullptr;
        // Ends the program (refusal at the legal gate).
        std::function<void()> exit;
        // Runs each time the legal gate finds acceptance on record.
        std::function<void()> onAccepted;
    };

    explicit VexaPlayerAppState(Dependencies dependencies, QObject *parent = nullptr);

    MediaLibrary *library() const { return m_dependencies.library; }
    DatabasePlaybackProgressStore *progressStore() const { return m_dependencies.progressStore; }
    AppServices *services() const { return m_dependencies.services; }
    PreviewLegalGateState *legalGate() const { return m_legalGate; }
    bool largeText() const { return m_largeText; }
    QString title() const;

    // Switches the text size at once, then stores it; a failed write is
    // ignored.
    Q_INVOKABLE void toggleLargeText();
    // The usage guide and its seen flag.
    Q_INVOKABLE QCoro::QmlTask openUsageGuide();
    Q_INVOKABLE bool usageGuideWasSeen() const;

Q_SIGNALS:
    void largeTextChanged();

private:
    void setLargeText(bool largeText);

    Dependencies m_dependencies;
    PreviewLegalGateState *m_legalGate;
    bool m_largeText = false;
};

} // namespace vexa
