/*
 * Turns SAPI recognition into a stream of UTF-8 hypotheses and final phrases. Prepare enters COM
 * and builds recogniser, context and grammar; StartListening then attaches the recording device
 * and switches dictation on. The caller alternates WaitForEvents with NextEvent, which takes one
 * event at a time from the context's queue. StopListening releases the recognition objects, so an
 * engine serves one session. Small owning types free COM references, strings and event parameters
 * on every exit path, including the exceptions that Check throws.
 */
#include "sapi_dictation.h"

// The speech GUIDs are defined here, once; the C++ runtime's helper header is
// not used (its category helper loses the token it looks up).
#include <initguid.h>

#include <windows.h>

#include <sapi.h>

#include <cwchar>
#include <utility>

namespace vexa::host {

namespace {

constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005);

// A failed speech or COM call: a refused microphone is "permission", anything
// else "language".
[[noreturn]] void ThrowFailure(HRESULT result)
{
    throw DictationFailure(result == kAccessDenied ? "permission" : "language");
}

// Only failure codes throw. Success codes other than S_OK, such as S_FALSE from entering COM a
// second time on a thread, pass.
void Check(HRESULT result)
{
    if (FAILED(result))
        ThrowFailure(result);
}

// Owns one reference to a COM object.
template <typename T> class ComRef
{
public:
    ComRef() = default;
    ~ComRef() { reset(); }
    ComRef(const ComRef &) = delete;
    ComRef &operator=(const ComRef &) = delete;
    // The reference moves without AddRef or Release; the source is left null, so its destructor
    // does nothing.
    ComRef(ComRef &&other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    ComRef &operator=(ComRef &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }

    T *get() const { return m_object; }
    T *operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // For out-parameters: the old reference is released first, because the called function
    // overwrites the pointer without looking at it.
    T **put()
    {
        reset();
        return &m_object;
    }
    void **putVoid() { return reinterpret_cast<void **>(put()); }
    void reset()
    {
        // The member is cleared before Release runs, so a nested reset finds null and cannot
        // release the same reference twice.
        if (m_object)
            std::exchange(m_object, nullptr)->Release();
    }

private:
    T *m_object = nullptr;
};

// Frees a string that a speech call allocated.
class CoString
{
public:
    ~CoString() { ::CoTaskMemFree(m_text); }
    // Nothing is freed here, so one CoString takes the result of one call. If that call allocates
    // nothing the pointer stays null, which CoTaskMemFree accepts.
    wchar_t **put() { return &m_text; }
    const wchar_t *get() const { return m_text; }

private:
    wchar_t *m_text = nullptr;
};

// The default token of a speech category, such as the default recogniser or
// recording device.
ComRef<ISpObjectToken> DefaultTokenOf(const wchar_t *categoryPath)
{
    ComRef<ISpObjectTokenCategory> category;
    Check(::CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_INPROC_SERVER,
        IID_ISpObjectTokenCategory, category.putVoid()));
    // FALSE means the category is opened, not created; a missing one fails here and ends as a
    // DictationFailure.
    Check(category->SetId(categoryPath, FALSE));
    CoString tokenId;
    Check(category->GetDefaultTokenId(tokenId.put()));
    ComRef<ISpObjectToken> token;
    Check(::CoCreateInstance(
        CLSID_SpObjectToken, nullptr, CLSCTX_INPROC_SERVER, IID_ISpObjectToken, token.putVoid()));
    Check(token->SetId(nullptr, tokenId.get(), FALSE));
    return token;
}

// Whether a recogniser understands the user's interface language: its
// "Language" attribute lists hexadecimal language identifiers, and one of
// them must share the primary language.
bool SpeaksUserLanguage(ISpObjectToken *recogniser)
{
    ComRef<ISpDataKey> attributes;
    // A recogniser without readable attributes counts as not speaking the language, which Prepare
    // reports as "language".
    if (FAILED(recogniser->OpenKey(L"Attributes", attributes.put())))
        return false;
    CoString languages;
    if (FAILED(attributes->GetStringValue(L"Language", languages.put())) || !languages.get())
        return false;
    const unsigned userPrimary = PRIMARYLANGID(::GetUserDefaultUILanguage());
    const wchar_t *cursor = languages.get();
    while (*cursor) {
        wchar_t *end = nullptr;
        const unsigned long language = std::wcstoul(cursor, &end, 16);
        // The low ten bits of a language identifier are the primary language. For "409;9" the
        // first value is 0x409, and 0x409 & 0x3FF is 9, so any English interface language matches.
        // Zero means that no number was read.
        if (language != 0 && (language & 0x3FF) == userPrimary)
            return true;
        // Parsing resumes where the number ended, and the step past one more character skips the
        // separator. It also guarantees progress: on text that is not a number wcstoul leaves end
        // at cursor, and without the step the loop would never finish.
        cursor = end;
        if (*cursor)
            ++cursor;
    }
    return false;
}

// Releases whatever an event's parameter holds, as the event's type says.
class EventParameterRelease
{
public:
    explicit EventParameterRelease(SPEVENT &event)
        : m_event(event)
    {
    }
    ~EventParameterRelease()
    {
        if (!m_event.lParam)
            return;
        // Objects and tokens are COM references and need Release; pointers and strings are task
        // memory. Other parameter types own nothing.
        switch (m_event.elParamType) {
        case SPET_LPARAM_IS_OBJECT:
        case SPET_LPARAM_IS_TOKEN:
            reinterpret_cast<IUnknown *>(m_event.lParam)->Release();
            break;
        case SPET_LPARAM_IS_POINTER:
        case SPET_LPARAM_IS_STRING:
            ::CoTaskMemFree(reinterpret_cast<void *>(m_event.lParam));
            break;
        default:
            break;
        }
        m_event.lParam = 0;
    }
    EventParameterRelease(const EventParameterRelease &) = delete;
    EventParameterRelease &operator=(const EventParameterRelease &) = delete;

private:
    SPEVENT &m_event;
};

// UTF-16 to UTF-8 with U+FFFD for what cannot be converted.
std::string ToUtf8Replacing(const wchar_t *text)
{
    const int length = static_cast<int>(std::wcslen(text));
    // The first call only measures. As the length is passed explicitly, the size excludes a
    // terminator: "ğ" gives 2. Empty text gives 0 and returns early.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

class SapiDictationEngine final : public DictationEngine
{
public:
    ~SapiDictationEngine() override
    {
        // The references are dropped by hand because members are destroyed only after this body,
        // which would be after CoUninitialize. The engine must be destroyed on the thread that ran
        // Prepare, since entering and leaving COM are counted per thread.
        m_audioToken.reset();
        m_grammar.reset();
        m_context.reset();
        m_recogniserToken.reset();
        m_recogniser.reset();
        if (m_comEntered)
            ::CoUninitialize();
    }

    void Prepare() override
    {
        Check(::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        // Set only once entry has succeeded, so a refused CoInitializeEx is not balanced by a
        // CoUninitialize. If a later step throws, the destructor still leaves COM.
        m_comEntered = true;
        Check(::CoCreateInstance(CLSID_SpInprocRecognizer, nullptr, CLSCTX_INPROC_SERVER,
            IID_ISpRecognizer, m_recogniser.putVoid()));
        m_recogniserToken
            = DefaultTokenOf(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Recognizers");
        // Checked before the recogniser is configured, so an unsuitable language fails without
        // loading a dictation grammar.
        if (!SpeaksUserLanguage(m_recogniserToken.get()))
            throw DictationFailure("language");
        Check(m_recogniser->SetRecognizer(m_recogniserToken.get()));
        Check(m_recogniser->CreateRecoContext(m_context.put()));
        // Creates the event handle that WaitForEvents waits on, so it has to precede any wait.
        Check(m_context->SetNotifyWin32Event());
        const ULONGLONG interest = SPFEI(SPEI_RECOGNITION) | SPFEI(SPEI_HYPOTHESIS);
        // The first mask chooses what signals the handle, the second what is queued. With both
        // equal, whatever is queued also wakes the wait.
        Check(m_context->SetInterest(interest, interest));
        Check(m_context->CreateGrammar(1, m_grammar.put()));
        Check(m_grammar->LoadDictation(nullptr, SPLO_STATIC));
    }

    void StartListening() override
    {
        // The recording device is looked up and attached here, not in Prepare, so an access
        // refusal at this step surfaces as "permission" from StartListening.
        m_audioToken
            = DefaultTokenOf(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\AudioInput");
        Check(m_recogniser->SetInput(m_audioToken.get(), TRUE));
        Check(m_grammar->SetDictationState(SPRS_ACTIVE));
    }

    // Returns on a signal or when the limit runs out, without saying which; the caller finds out
    // by calling NextEvent. The handle belongs to the context and is not closed here.
    void WaitForEvents(std::chrono::milliseconds limit) override
    {
        ::WaitForSingleObject(m_context->GetNotifyEventHandle(), static_cast<DWORD>(limit.count()));
    }

    // False means that no event was fetched, and leaves the argument untouched. True with an empty
    // optional means an event was consumed but carried no usable text, so a caller draining the
    // queue goes on until false.
    bool NextEvent(std::optional<DictationEvent> &event) override
    {
        SPEVENT raw{};
        ULONG fetched = 0;
        if (m_context->GetEvents(1, &raw, &fetched) != S_OK || fetched == 0)
            return false;
        // Declared straight after the fetch so that each return below frees the parameter. The
        // result queried later holds its own reference and is released before this one.
        EventParameterRelease release(raw);
        event.reset();
        const bool recognition = raw.eEventId == SPEI_RECOGNITION;
        if (!recognition && raw.eEventId != SPEI_HYPOTHESIS)
            return true;
        if (raw.elParamType != SPET_LPARAM_IS_OBJECT || !raw.lParam)
            return true;
        ComRef<ISpRecoResult> result;
        if (FAILED(reinterpret_cast<IUnknown *>(raw.lParam)
                       ->QueryInterface(IID_ISpRecoResult, result.putVoid())))
            return true;
        CoString text;
        if (FAILED(result->GetText(SP_GETWHOLEPHRASE, SP_GETWHOLEPHRASE, TRUE, text.put(), nullptr))
            || !text.get())
            return true;
        event = DictationEvent{ recognition ? DictationEvent::Kind::Recognition
                                            : DictationEvent::Kind::Hypothesis,
            ToUtf8Replacing(text.get()) };
        return true;
    }

    void StopListening() override
    {
        // Audio not yet processed is dropped, not recognised late.
        m_recogniser->SetRecoState(SPRST_INACTIVE_WITH_PURGE);
        // Results are ignored so that stopping does not throw. The grammar and context go before
        // the recogniser they came from; afterwards listening cannot restart on this engine. The
        // tokens and the COM apartment stay until the destructor.
        m_grammar->SetDictationState(SPRS_INACTIVE);
        m_grammar.reset();
        m_context.reset();
        m_recogniser.reset();
    }

private:
    bool m_comEntered = false;
    ComRef<ISpRecognizer> m_recogniser;
    ComRef<ISpObjectToken> m_recogniserToken;
    ComRef<ISpRecoContext> m_context;
    ComRef<ISpRecoGrammar> m_grammar;
    ComRef<ISpObjectToken> m_audioToken;
};

} // namespace

std::unique_ptr<DictationEngine> MakeSapiDictationEngine()
{
    return std::make_unique<SapiDictationEngine>();
}

} // namespace vexa::host
