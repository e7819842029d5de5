/*
 * Holds the frame-wide state behind the home screen: the legal gate, which gets its callbacks
 * here, and the large-text flag. That flag is read from the preference store at construction, and
 * every change goes through setLargeText, which updates the theme before the member and its
 * signal. The store and the theme may be null.
 */
#include "shell/vexa_player_app_state.h"

#include "platform/preference_store.h"
#include "shell/preview_legal_gate_state.h"
#include "shell/theme.h"
#include "shell/usage_guide_state.h"

using namespace Qt::Literals::StringLiterals;

namespace vexa {

VexaPlayerAppState::VexaPlayerAppState(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
{
    m_legalGate = new PreviewLegalGateState(
        PreviewLegalGateState::Dependencies{
            .preferences = m_dependencies.preferences,
            .exit = m_dependencies.exit,
            .onAccepted = m_dependencies.onAccepted,
        },
        this);
    if (m_dependencies.preferences) {
        setLargeText(
            m_dependencies.preferences->boolean(QString::fromUtf16(kLargeTextKey)).value_or(false));
    }
}

QString VexaPlayerAppState::title() const
{
    return u"VA ZIDA RODAVU"_s;
}

void VexaPlayerAppState::toggleLargeText()
{
    const bool next = !m_largeText;
    setLargeText(next);
    if (m_dependencies.preferences)
        m_dependencies.preferences->setBoolean(QString::fromUtf16(kLargeTextKey), next);
}

QCoro::QmlTask VexaPlayerAppState::openUsageGuide()
{
    return QCoro::QmlTask(vexa::openUsageGuide(m_dependencies.preferences));
}

bool VexaPlayerAppState::usageGuideWasSeen() const
{
    return vexa::usageGuideWasSeen(m_dependencies.preferences);
}

void VexaPlayerAppState::setLargeText(bool largeText)
{
    // The theme is told before the equality check: at startup a stored false equals the initial
    // m_largeText, so no signal is emitted, yet the theme still receives false.
    if (m_dependencies.theme)
        m_dependencies.theme->setLargeText(largeText);
    if (m_largeText == largeText)
        return;
    m_largeText = largeText;
    Q_EMIT largeTextChanged();
}

} // namespace vexa
