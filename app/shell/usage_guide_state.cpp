/*
 * Drives a five-step tour whose buttons only change flags and a message in the state object, and
 * opens that tour as a dialog. Moves between steps go through go(), which resets part of the state
 * and signals the view, while button presses arrive in press() and longPress(). The getters work
 * out their result from the step and the flags at each call, so the one signal changed() is enough
 * to refresh the view. openUsageGuide() creates the state, waits for the dialog and then disposes
 * of it.
 */
#include "shell/usage_guide_state.h"

#include "platform/preference_store.h"
#include "shell/app_language.h"
#include "shell/navigator.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

// The action string is what press() compares against, so a new button needs a branch there as
// well.
QVariantMap example(const QString &action, const QString &label, const QString &glyph)
{
    return { { u"action"_s, action }, { u"label"_s, label }, { u"glyph"_s, glyph } };
}

} // namespace

UsageGuideState::UsageGuideState(QObject *parent)
    : QObject(parent)
{
    // A language switch alters no member here, but the getters that use qyText may now give other
    // text, so bindings have to read them again.
    connect(AppLanguage::instance(), &AppLanguage::changed, this, &UsageGuideState::changed);
}

QString UsageGuideState::title() const
{
    static const char16_t *const titles[kSteps] = {
        u"Oynatma listesi ekle",
        u"Arama ve kategoriler",
        u"Listem’e ekle",
        u"Oynatıcı kontrolleri",
        u"Kaldığın yerden devam et",
    };
    // go() keeps m_step between 0 and kSteps - 1, so the index stays inside the array. Raising
    // kSteps without adding a title would leave a null pointer at the end.
    return qyText(QString::fromUtf16(titles[m_step]));
}

QString UsageGuideState::instruction() const
{
    switch (m_step) {
    case 0:
        return u"Kendi oynatma listeni bağlantı, dosya veya QR kodla ekle. Örnekleri liste "
               u"eklemeden de deneyebilirsin."_s;
    case 1:
        return u"Arama ile kanal, film, dizi veya bölüm bul. Kategoriler bölümünde sıralamayı ve "
               u"görünürlüğü düzenle."_s;
    case 2:
        return u"Bir kartta farenin sol düğmesini basılı tut."_s
            + u" Yıldız yanınca kart Listem’e eklenir. Çıkarmak için tekrar basılı tut."_s;
    case 3:
        return u"Canlı yayın önizlemesinde oynatmayı yönet. Açık oynatıcıda kamera ekran "
               u"görüntüsü alır. Kırmızı kayıt düğmesine tekrar basınca video kaydı biter."_s;
    default:
        return u"Bir film veya bölümü yarıda bıraktığında Ana Sayfa’daki İzlemeye devam et "
               u"sırasından ya da içerikteki devam et seçeneğinden aynı noktaya dön."_s;
    }
}

QString UsageGuideState::counter() const
{
    // Steps count from zero inside and from one on screen: m_step 0 gives "1 / 5".
    return QString::number(m_step + 1) + u" / "_s + QString::number(kSteps);
}

QString UsageGuideState::heading() const
{
    return qyText(u"Kullanım kılavuzu"_s);
}

QString UsageGuideState::backLabel() const
{
    return qyText(u"Geri"_s);
}

QString UsageGuideState::skipLabel() const
{
    return u"Atla"_s;
}

QString UsageGuideState::primaryLabel() const
{
    return m_step == kSteps - 1 ? u"Bitir"_s : u"İleri"_s;
}

QString UsageGuideState::exampleHeading() const
{
    return u"Etkileşimli örnek"_s;
}

QVariantList UsageGuideState::examples() const
{
    switch (m_step) {
    case 0:
        return { example(u"link"_s, qyText(u"Bağlantı ekle"_s), u"↗"_s),
            example(u"file"_s, qyText(u"Dosya aç"_s), u"▤"_s),
            example(u"qr"_s, qyText(u"QR ile ekle"_s), u"▦"_s) };
    case 1:
        return { example(u"search"_s, u"Arama"_s, u"⌕"_s),
            example(u"categories"_s, qyText(u"Kategoriler"_s), u"☰"_s) };
    // The two toggles name what the next press does, not the present state: while m_muted is true
    // the label is "Sesi aç".
    case 3:
        return { example(u"fullscreen"_s, qyText(u"Tam ekran"_s), u"⤢"_s),
            example(u"multi"_s, qyText(u"Çoklu Canlı"_s), u"⊞"_s),
            example(u"mute"_s, qyText(m_muted ? u"Sesi aç"_s : u"Sesi kapat"_s),
                m_muted ? u"♪"_s : u"♫"_s),
            example(u"play"_s, qyText(m_playing ? u"Durdur"_s : u"Başlat"_s),
                m_playing ? u"■"_s : u"▶"_s) };
    default:
        return {};
    }
}

QVariantList UsageGuideState::actions() const
{
    if (m_step != 3)
        return {};
    return { example(u"screenshot"_s, qyText(u"Ekran görüntüsü al"_s), u"◉"_s),
        example(u"record"_s, qyText(m_recording ? u"Kaydı durdur"_s : u"Video kaydet"_s),
            m_recording ? u"■"_s : u"●"_s) };
}

QString UsageGuideState::cardLabel() const
{
    return m_saved ? u"Listem’de"_s : u"Örnek film"_s;
}

QString UsageGuideState::resumePath() const
{
    return u"Ana Sayfa  ›  İzlemeye devam et"_s;
}

QString UsageGuideState::resumeCaption() const
{
    return m_resumed ? u"Örnek bölüm 18:24’ten devam ediyor"_s : u"Örnek bölüm · 18:24’te kaldın"_s;
}

void UsageGuideState::go(int step)
{
    // Steps out of range are dropped without a signal and leave the state as it was.
    if (step < 0 || step >= kSteps)
        return;
    m_step = step;
    m_message.clear();
    // Recording and playback end with the step, while m_saved, m_muted and m_resumed are kept, so
    // a saved card is still saved after moving on and back.
    m_recording = false;
    m_playing = false;
    // Sent before stepEntered(), so bindings already show the new step when the view reacts to the
    // move.
    Q_EMIT changed();
    Q_EMIT stepEntered();
}

void UsageGuideState::back()
{
    if (canGoBack())
        go(m_step - 1);
}

void UsageGuideState::primary()
{
    // The last step must end here, because go() would ignore the step after it and the button
    // would do nothing.
    if (m_step == kSteps - 1)
        Q_EMIT finished();
    else
        go(m_step + 1);
}

void UsageGuideState::skip()
{
    Q_EMIT finished();
}

void UsageGuideState::tell(const QString &text)
{
    m_message = text;
    Q_EMIT changed();
}

// Branches that set a message signal through tell(); mute, play and resume signal directly and
// leave the earlier message standing. An unknown action changes nothing and emits nothing.
void UsageGuideState::press(const QString &action)
{
    if (action == u"link")
        tell(u"Oynatma listesi adresini gir."_s);
    else if (action == u"file")
        tell(u"Cihazından bir oynatma listesi dosyası seç."_s);
    else if (action == u"qr")
        tell(u"QR kodu telefonunun kamerasıyla okut."_s);
    else if (action == u"search")
        tell(u"İçeriğin adını yazarak ara."_s);
    else if (action == u"categories")
        tell(u"Kategorileri sırala veya gizle."_s);
    else if (action == u"card")
        tell(u"Kartın üzerine basılı tut."_s);
    else if (action == u"fullscreen")
        tell(u"Yayını tam ekranda açar."_s);
    else if (action == u"multi")
        tell(u"Birden fazla canlı yayını birlikte açar."_s);
    else if (action == u"screenshot")
        tell(u"Örnek ekran görüntüsü alındı."_s);
    else if (action == u"mute") {
        m_muted = !m_muted;
        Q_EMIT changed();
    } else if (action == u"play") {
        m_playing = !m_playing;
        Q_EMIT changed();
    } else if (action == u"record") {
        // Flipped before tell(), which picks its text from the new value and emits changed() for
        // both.
        m_recording = !m_recording;
        tell(m_recording ? u"Örnek kayıt başladı."_s : u"Örnek kayıt durdu."_s);
    } else if (action == u"resume") {
        m_resumed = true;
        Q_EMIT changed();
    }
}

void UsageGuideState::longPress(const QString &action)
{
    if (action != u"card")
        return;
    m_saved = !m_saved;
    Q_EMIT changed();
}

bool usageGuideWasSeen(PreferenceStore *preferences)
{
    // A null store and a flag that was not stored both count as not seen.
    return preferences
        && preferences->boolean(QString::fromUtf16(UsageGuideState::kSeenKey)).value_or(false);
}

QCoro::Task<> openUsageGuide(PreferenceStore *preferences)
{
    auto *state = new UsageGuideState();
    // The state has no parent, and it could be destroyed while the coroutine is suspended. The
    // guard then turns null, so deleteLater() is not called on a dead object.
    QPointer<UsageGuideState> guard(state);
    QVariantMap properties;
    properties.insert(u"guide"_s, QVariant::fromValue(state));
    QVariant result;
    try {
        result = co_await Navigator::instance()->showDialog(u"UsageGuide"_s, std::move(properties));
    } catch (...) {
        if (guard)
            guard->deleteLater();
        throw;
    }
    if (guard)
        guard->deleteLater();
    // Closing with a false or empty result leaves the flag unset, so usageGuideWasSeen() keeps its
    // former answer.
    if (result.toBool() && preferences)
        preferences->setBoolean(QString::fromUtf16(UsageGuideState::kSeenKey), true);
}

} // namespace vexa
