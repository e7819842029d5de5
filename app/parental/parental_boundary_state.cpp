/*
 * Turns lifecycle changes into locks, and answers each lock by covering the window while pages are
 * removed. lifecycleChanged only calls lock(); the controls then emit revisionChanged, and
 * protectionChanged does the covering once the lock revision has moved, so a lock from elsewhere
 * takes the same path. The shared controls are fetched once, in the constructor, and must be
 * installed before it runs; the navigator is looked up later, in componentComplete.
 */
#include "parental/parental_boundary_state.h"

#include "core/detached_task.h"
#include "parental/parental_controls.h"
#include "parental/parental_leave_guard.h"
#include "parental/parental_navigator_observer.h"
#include "parental/parental_prompts.h"
#include "shell/navigator.h"
#include "shell/vexa_player_app_state.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

// A frame that never comes (a window not exposed) must not keep the
// window covered.
constexpr int kFrameFallbackMs = 250;

} // namespace

ParentalBoundaryState::ParentalBoundaryState(QObject *parent)
    : QObject(parent)
    , m_controls(ParentalControls::instance())
    , m_observer(new ParentalNavigatorObserver(this))
{
    // Starting from the current revision keeps an earlier lock from covering the new window.
    if (m_controls) {
        m_lockRevision = m_controls->lockRevision();
        connect(m_controls, &ParentalControls::revisionChanged, this,
            &ParentalBoundaryState::protectionChanged);
    }
    connect(AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
        &ParentalBoundaryState::lifecycleChanged);
}

ParentalBoundaryState::~ParentalBoundaryState() = default;

void ParentalBoundaryState::componentComplete()
{
    m_navigator = Navigator::instance();
    m_navigator->addObserver(m_observer);
    if (m_controls)
        runDetached(m_controls->initialize());
}

void ParentalBoundaryState::setApp(VexaPlayerAppState *app)
{
    if (m_app == app)
        return;
    m_app = app;
    Q_EMIT appChanged();
}

void ParentalBoundaryState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

QQuickWindow *ParentalBoundaryState::window() const
{
    return m_view ? m_view->window() : nullptr;
}

ParentalBoundaryState::Phase ParentalBoundaryState::phase() const
{
    // Without a controls object the phase stays Waiting, as it does before the first read.
    if (!m_controls || !m_controls->loaded())
        return Phase::Waiting;
    return m_controls->unavailable() ? Phase::Unavailable : Phase::Ready;
}

bool ParentalBoundaryState::shieldFilled() const
{
    return m_controls && m_controls->enabled();
}

QString ParentalBoundaryState::shieldLabel() const
{
    return m_controls && m_controls->childMode() ? u"Çocuk görünümü · Ebeveyn denetimi"_s
                                                 : u"Ebeveyn denetimi"_s;
}

void ParentalBoundaryState::retry()
{
    if (m_controls)
        runDetached(m_controls->initialize(true));
}

void ParentalBoundaryState::openControls()
{
    if (!m_navigator || !m_navigator->stackView())
        return;
    runDetached(openParentalControls(this, m_app));
}

void ParentalBoundaryState::lifecycleChanged(AppLifecycle::State state)
{
    using State = AppLifecycle::State;
    if (state == State::Resumed) {
        m_leaveExcused = false;
        return;
    }
    // The excuse outlives the guard: after one excused Inactive, further ones are excused too
    // until Resumed clears the flag. Any other state goes on to lock(), even after an excused
    // Inactive.
    if (state == State::Inactive && (m_leaveExcused || ParentalLeaveGuard::excuses())) {
        m_leaveExcused = true;
        return;
    }
    if (m_controls && m_controls->enabled())
        m_controls->lock();
}

void ParentalBoundaryState::protectionChanged()
{
    // revisionChanged also follows a grant, which leaves the lock revision alone and so must not
    // cover the window.
    if (m_controls && m_controls->lockRevision() != m_lockRevision) {
        m_lockRevision = m_controls->lockRevision();
        setCovered(true);
        QPointer<ParentalBoundaryState> self = this;
        // Two waits in a row: the first lets the cover reach the screen before pages are removed,
        // the second lets the result be drawn before the cover goes. With a single wait the
        // removal could be seen.
        afterNextFrame([self] {
            if (!self)
                return;
            self->m_observer->removeAboveRoot(self->m_navigator, self->window());
            self->afterNextFrame([self] {
                if (self)
                    self->setCovered(false);
            });
        });
    }
    Q_EMIT changed();
}

void ParentalBoundaryState::setCovered(bool covered)
{
    if (m_covered == covered)
        return;
    m_covered = covered;
    Q_EMIT coveredChanged();
}

void ParentalBoundaryState::afterNextFrame(std::function<void()> action)
{
    // The frame signal and the fallback timer share one action; the exchange empties it on the
    // first run, so the later one finds nothing to do.
    auto once = std::make_shared<std::function<void()>>(std::move(action));
    auto run = [once] {
        if (auto action = std::exchange(*once, {}))
            action();
    };
    QQuickWindow *shown = window();
    if (shown && shown->isExposed()) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(shown, &QQuickWindow::frameSwapped, this, [connection, run] {
            QObject::disconnect(*connection);
            run();
        });
        // An idle window may draw no frame by itself, so one is requested.
        shown->update();
        QTimer::singleShot(kFrameFallbackMs, this, run);
    } else {
        // With no exposed window there is no frame to wait for; the action still runs from the
        // event loop, not inside this call.
        QTimer::singleShot(0, this, run);
    }
}

} // namespace vexa
