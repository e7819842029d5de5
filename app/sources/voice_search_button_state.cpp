/*
 * Connects a microphone button to VoiceSearch and keeps the panel state that QML reads. toggle()
 * starts a dictation or asks the current one to finish; run() awaits the text in a detached
 * coroutine, while the progress handler updates the status and the partial text. Each start,
 * cancel and destruction raises m_generation, and code that resumes later compares its own number
 * with it before touching the button. The panel closes on a result or a cancellation, while a
 * failure or an empty text stays visible until the message timer fires.
 */
#include "sources/voice_search_button_state.h"

#include "core/detached_task.h"
#include "platform/host_services.h"
#include "shell/app_language.h"
#include "shell/app_lifecycle.h"
#include "shell/app_services.h"
#include "shell/preview_focus_state.h"
#include "shell/vexa_player_app_state.h"

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

bool turkish()
{
    return AppLanguage::instance()->code() == u"tr"_s;
}

} // namespace

VoiceSearchButtonState::VoiceSearchButtonState(QObject *parent)
    : QObject(parent)
{
    m_messageTimer.setSingleShot(true);
    m_messageTimer.setInterval(std::chrono::seconds(4));
    connect(&m_messageTimer, &QTimer::timeout, this, &VoiceSearchButtonState::hidePanel);
    if (AppLifecycle *lifecycle = AppLifecycle::instance()) {
        // Leaving the foreground drops the dictation without a result; the other lifecycle states
        // leave it running.
        connect(lifecycle, &AppLifecycle::stateChanged, this, [this](AppLifecycle::State state) {
            if (state == AppLifecycle::State::Paused || state == AppLifecycle::State::Hidden
                || state == AppLifecycle::State::Detached)
                cancel();
        });
    }
    // The texts are computed from the language on each read, so a language change has to notify
    // their bindings.
    connect(AppLanguage::instance(), &AppLanguage::changed, this, &VoiceSearchButtonState::changed);
}

// The close is detached because a destructor cannot await it; VoiceSearch holds a reference to
// itself until the close is done.
VoiceSearchButtonState::~VoiceSearchButtonState()
{
    ++m_generation;
    m_messageTimer.stop();
    if (std::shared_ptr<VoiceSearch> search = std::exchange(m_search, nullptr))
        runDetached(search->close());
}

void VoiceSearchButtonState::setApp(VexaPlayerAppState *app)
{
    if (m_app == app)
        return;
    m_app = app;
    Q_EMIT appChanged();
}

void VoiceSearchButtonState::setMessageDuration(std::chrono::milliseconds duration)
{
    m_messageTimer.setInterval(duration);
}

QString VoiceSearchButtonState::textFor(const QString &status, bool tr)
{
    if (status == u"preparing"_s)
        return tr ? u"Mikrofon açılıyor…"_s : u"Opening microphone…"_s;
    if (status == u"listening"_s)
        return tr ? u"Dinleniyor… Bitirmek için mikrofona tekrar dokun."_s
                  : u"Listening… Tap the microphone again to finish."_s;
    if (status == u"finishing"_s)
        return tr ? u"Aranıyor…"_s : u"Searching…"_s;
    if (status == u"permission"_s)
        return tr ? u"Mikrofon izni verilmedi. Klavyeyle arayabilirsin."_s
                  : u"Microphone permission denied. You can use the keyboard."_s;
    if (status == u"language"_s)
        return tr ? u"Cihazının varsayılan konuşma dili sistem tarafından desteklenmiyor."_s
                  : u"The system does not support the device speech language."_s;
    if (status == u"empty"_s)
        return tr ? u"Konuşma algılanamadı. Tekrar deneyebilirsin."_s
                  : u"No speech detected. Try again."_s;
    if (status == u"busy"_s)
        return tr ? u"Mikrofon kullanılıyor. Birazdan tekrar dene."_s
                  : u"Microphone busy. Try again shortly."_s;
    // Codes without a branch of their own end here, among them "timeout", "microphone" and
    // "unavailable".
    return tr ? u"Bu cihazda sistem ses tanıma hizmeti veya erişilebilir mikrofon bulunamadı. "
                u"Klavyeyle arayabilirsin."_s
              : u"System speech recognition or an accessible microphone is unavailable. You "
                u"can use the keyboard."_s;
}

QString VoiceSearchButtonState::statusText() const
{
    return m_status.isEmpty() ? QString() : textFor(m_status, turkish());
}

QString VoiceSearchButtonState::note() const
{
    // The note about online processing is shown only while speech is about to be captured or is
    // being captured.
    if (m_status != u"preparing"_s && m_status != u"listening"_s)
        return QString();
    return turkish() ? u"Cihaz dili kullanılır. Sistem hizmeti internet üzerinden işleyebilir."_s
                     : u"Uses the device speech language. The system service may process speech "
                       u"online."_s;
}

QString VoiceSearchButtonState::label() const
{
    return turkish() ? u"Sesli ara"_s : u"Voice search"_s;
}

QString VoiceSearchButtonState::closeLabel() const
{
    return turkish() ? u"Kapat"_s : u"Close"_s;
}

void VoiceSearchButtonState::toggle()
{
    if (m_listening)
        finishListening();
    else
        start();
}

void VoiceSearchButtonState::start()
{
    // m_listening stays true until run() has closed its dictation, so a second one cannot start
    // from here before that.
    if (m_listening || !m_app)
        return;
    m_messageTimer.stop();
    const int generation = ++m_generation;
    m_search = std::make_shared<VoiceSearch>(m_app->services()->host().voiceCapture(), m_timing);
    m_listening = true;
    m_status = u"preparing"_s;
    m_partialText.clear();
    m_panelShown = true;
    Q_EMIT changed();
    // run() takes the pointer by value, so its dictation stays alive when cancel() empties
    // m_search.
    runDetached(run(m_search, generation));
}

QCoro::Task<> VoiceSearchButtonState::run(std::shared_ptr<VoiceSearch> search, int generation)
{
    // The button can be destroyed while the coroutine is suspended. Each check therefore tests
    // self first and reads m_generation, which goes through this, only when the object still
    // exists.
    QPointer<VoiceSearchButtonState> self(this);
    VoiceSearch::Progress onProgress = progressHandler(generation);
    try {
        const QString text = co_await search->listen(std::move(onProgress));
        if ((self && m_generation == generation)) {
            // An empty final text counts as no speech: the panel stays open with a message and
            // result() is not emitted.
            if (text.trimmed().isEmpty()) {
                showMessage(u"empty"_s);
            } else {
                hidePanel();
                Q_EMIT result(text.trimmed());
            }
        }
    } catch (const VoiceSearchCancelled &) {
        if ((self && m_generation == generation))
            hidePanel();
    } catch (const VoiceSearchFailure &failure) {
        if ((self && m_generation == generation))
            showMessage(failure.code());
    } catch (...) {
        if ((self && m_generation == generation))
            showMessage(u"unavailable"_s);
    }
    co_await search->close();
    // Checked again because the await above may let a cancel and a new start in. If this run holds
    // generation 1 and the button is at 3, clearing m_search here would drop the newer dictation.
    if ((self && m_generation == generation)) {
        m_search.reset();
        m_listening = false;
        Q_EMIT changed();
    }
}

VoiceSearch::Progress VoiceSearchButtonState::progressHandler(int generation)
{
    // The handler is kept by the dictation, which can outlive the button, so it holds a guarded
    // pointer instead of this.
    QPointer<VoiceSearchButtonState> self(this);
    return [self, generation](const QString &text, double kind) {
        if (!self || self->m_generation != generation)
            return;
        if (kind == -1)
            self->m_partialText = text;
        else
            self->m_status = text;
        Q_EMIT self->changed();
    };
}

void VoiceSearchButtonState::finishListening()
{
    if (!m_listening || !m_search)
        return;
    m_search->finish();
    // Set at once for a quick response; listen() reports the same word only when its loop next
    // notices the request.
    m_status = u"finishing"_s;
    Q_EMIT changed();
}

void VoiceSearchButtonState::cancel()
{
    // Raised first, so that the cancelled run() skips its final cleanup; the fields it would have
    // reset are therefore reset here.
    ++m_generation;
    if (std::shared_ptr<VoiceSearch> search = std::exchange(m_search, nullptr))
        runDetached(search->close());
    m_messageTimer.stop();
    m_panelShown = false;
    m_listening = false;
    Q_EMIT changed();
}

void VoiceSearchButtonState::showMessage(const QString &code)
{
    // The panel is already open since start(), so only its content changes, and the timer closes
    // it later.
    m_status = code;
    m_partialText.clear();
    m_messageTimer.start();
    Q_EMIT changed();
}

void VoiceSearchButtonState::hidePanel()
{
    if (!m_panelShown)
        return;
    m_panelShown = false;
    Q_EMIT changed();
}

bool VoiceSearchButtonState::keyPressed(int key, bool autoRepeat)
{
    // A held key is consumed on every repeat but toggles only once; otherwise the repeats would
    // start and finish dictations in turn.
    if (PreviewFocusState::isActivationKey(key)) {
        if (!autoRepeat)
            toggle();
        return true;
    }
    // Escape and Back are taken only during a dictation; at other times they return false and
    // remain available to other handlers.
    if (m_listening && (key == Qt::Key_Escape || key == Qt::Key_Back)) {
        if (!autoRepeat)
            cancel();
        return true;
    }
    return false;
}

bool VoiceSearchButtonState::keyReleased(int key)
{
    // Consumes the release that belongs to a consumed activation press; the action itself already
    // happened on the press.
    return PreviewFocusState::isActivationKey(key);
}

} // namespace vexa
