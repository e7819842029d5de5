/*
 * Turns a constant table into the menu's entries and passes the settings switches on to the user's
 * collections. entries() builds its list anew on each read, so a change of language or text size
 * only has to send entriesChanged. The three switch setters share one path: each wraps its write
 * in a lambda and runs it detached through savePreference(), which turns a failure into a notice.
 */
#include "shell/main_menu_state.h"

#include "catalog/user_collections.h"
#include "core/detached_task.h"
#include "shell/app_language.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

struct MenuEntry
{
    const char16_t *value;
    // Null for the large-text entry, whose wording depends on m_largeText.
    const char16_t *text;
    // Whether entries() passes the text through qyText(); without it the text is shown as written
    // in the table.
    bool translated;
    const char16_t *icon;
};

constexpr MenuEntry kEntries[] = {
    { u"parental", u"Ebeveyn denetimi", false, u"" },
    { u"usage-guide", u"Kullanım kılavuzu", true, u"" },
    { u"support", u"Gönüllü destek", true, u"" },
    { u"legal", u"Destek, kurulum ve yasal bilgiler", false, u"" },
    { u"open-file", u"Cihazdan video aç", false, u"video-file" },
    { u"add-url", u"Bağlantı ekle", true, u"add-link" },
    { u"open-smb", u"Yerel ağdan video aç (SMB3)", false, u"local-network" },
    { u"pair-tv", u"Telefon / PC ile liste ekle", false, u"qr-code" },
    { u"switch-source", u"Oynatma listesi seç", false, u"" },
    { u"sources", u"Listeleri yönet", false, u"" },
    { u"epg", u"TV Rehberi (EPG)", false, u"" },
    { u"my-list", u"Listem", true, u"" },
    { u"home-layout", u"Ana sayfayı düzenle", true, u"" },
    { u"settings", u"Oynatma ve fragman ayarları", true, u"" },
    { u"large-text", nullptr, true, u"" },
    { u"tmdb", u"Film ve dizi bilgileri", true, u"" },
    { u"updates", u"Güncellemeler", true, u"" },
    { u"language", u"Dil", true, u"" },
};

} // namespace

MainMenuState::MainMenuState(QObject *parent)
    : QObject(parent)
{
    if (AppLanguage *language = AppLanguage::instance())
        connect(language, &AppLanguage::changed, this, &MainMenuState::entriesChanged);
}

void MainMenuState::setLargeText(bool largeText)
{
    if (m_largeText == largeText)
        return;
    m_largeText = largeText;
    Q_EMIT entriesChanged();
}

QVariantList MainMenuState::entries() const
{
    QVariantList list;
    for (const MenuEntry &entry : kEntries) {
        // The label names what a press leads to: while large text is on, it offers the normal
        // size.
        QString text = entry.text ? QString::fromUtf16(entry.text)
                                  : (m_largeText ? u"Normal yazı boyutu"_s : u"Büyük yazı"_s);
        if (entry.translated)
            text = qyText(text);
        list.append(QVariantMap{ { u"value"_s, QString::fromUtf16(entry.value) },
            { u"text"_s, text }, { u"icon"_s, QString::fromUtf16(entry.icon) } });
    }
    return list;
}

void MainMenuState::setCollections(UserCollections *collections)
{
    if (m_collections == collections)
        return;
    m_collections = collections;
    Q_EMIT collectionsChanged();
}

// The action is taken by value, so the callable and what it captures stay in the coroutine's frame
// until the save has ended.
QCoro::Task<> MainMenuState::savePreference(std::function<QCoro::Task<>()> action)
{
    QPointer<MainMenuState> self(this);
    try {
        // Called inside the try, because an action can also throw before it has returned a task.
        QCoro::Task<> saving = action();
        co_await std::move(saving);
    } catch (...) {
        // The menu may be gone when the save fails; then the failure is dropped.
        if (self)
            Q_EMIT self->notice(u"Tercih kaydedilemedi."_s);
    }
}

void MainMenuState::setAutoNext(bool value)
{
    // Without collections the switch does nothing and sends no notice.
    QPointer<UserCollections> lists = m_collections;
    if (!lists)
        return;
    runDetached(savePreference([lists, value]() -> QCoro::Task<> {
        // The collections can be deleted between the press and the call. This lambda is no
        // coroutine itself, so the exception leaves action() directly and ends as the usual
        // notice.
        if (!lists)
            throw std::runtime_error("gone");
        return lists->setAutoNext(value);
    }));
}

void MainMenuState::setAutoPreview(bool value)
{
    QPointer<UserCollections> lists = m_collections;
    if (!lists)
        return;
    runDetached(savePreference([lists, value]() -> QCoro::Task<> {
        if (!lists)
            throw std::runtime_error("gone");
        // Both trailer switches share one call; the preference that is not being changed is passed
        // as absent.
        return lists->setPreviewPreferences(value, std::nullopt);
    }));
}

void MainMenuState::setPreviewWifiOnly(bool value)
{
    QPointer<UserCollections> lists = m_collections;
    if (!lists)
        return;
    runDetached(savePreference([lists, value]() -> QCoro::Task<> {
        if (!lists)
            throw std::runtime_error("gone");
        // The mirror of setAutoPreview(): here the first preference is the absent one.
        return lists->setPreviewPreferences(std::nullopt, value);
    }));
}

} // namespace vexa
