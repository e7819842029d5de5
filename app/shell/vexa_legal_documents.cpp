/*
 * Loads two JSON sets of legal texts, a base set and a site set, and shows single documents from
 * them in a reader dialog. Lookups ask the site set first and fall back to the base set, whose
 * texts have product names and contacts replaced before display. VexaLegal is the entry point for
 * QML and starts the coroutines that open the dialogs. The reader state takes its strings from the
 * documents once, in its constructor, and afterwards only answers questions about keys and
 * scrolling.
 */
#include "shell/vexa_legal_documents.h"

#include "shell/app_language.h"
#include "shell/navigator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJSEngine>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

// Returns a reference to the one shared path, so setAssetFolder() can assign through it. A change
// affects later load() calls, not documents already loaded.
QString &folderSetting()
{
    static QString folder = u":/qt/qml/Vexa/assets/legal"_s;
    return folder;
}

Json readSet(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(u"Yasal metin bulunamadı."_s);
    Json value = json::parse(file.readAll());
    json::requireObject(value, "legal set");
    return value;
}

// Accepts a null object, so callers can pass a failed lookup straight in. Null, a missing key and
// a value that is not a string all give an empty string.
QString stringMember(const Json *object, const char *key)
{
    if (!object || !object->is_object())
        return QString();
    const auto it = object->find(key);
    if (it == object->end() || !it->is_string())
        return QString();
    return fromStd(it->get<std::string>());
}

} // namespace

LegalContacts LegalContacts::configured()
{
    return LegalContacts{
        .product = u"destek@vazidarodavu.app"_s,
        .formerSupport = u"support@vexaplayer.app"_s,
        .olderContact = u"iletisim@vexaplayer.app"_s,
    };
}

QString VexaLegalDocuments::assetFolder()
{
    return folderSetting();
}

void VexaLegalDocuments::setAssetFolder(const QString &folder)
{
    folderSetting() = folder;
}

VexaLegalDocuments VexaLegalDocuments::load()
{
    // Both files must open: if either is missing, readSet() throws and no half-filled object is
    // returned.
    const QDir folder(assetFolder());
    Json base = readSet(folder.filePath(QString::fromUtf16(kBaseFile)));
    Json site = readSet(folder.filePath(QString::fromUtf16(kSiteFile)));
    return fromJson(std::move(base), std::move(site));
}

VexaLegalDocuments VexaLegalDocuments::fromJson(Json base, Json site, LegalContacts contacts)
{
    VexaLegalDocuments documents;
    documents.m_base = std::move(base);
    documents.m_site = std::move(site);
    documents.m_contacts = std::move(contacts);
    return documents;
}

// Replaces from the longest phrase to the shortest. If a short name went first, the longer phrases
// containing it would no longer match and their own replacements would be skipped.
QString VexaLegalDocuments::displayText(QString text, const LegalContacts &contacts)
{
    text.replace(u"Vexa TV Preview / Google TV"_s,
        u"Google TV / Android TV, Fire TV Stick ve Android projeksiyon"_s);
    // An empty search string matches between all characters, so replacing it would scatter the
    // contact through the text.
    if (!contacts.formerSupport.isEmpty())
        text.replace(contacts.formerSupport, contacts.product);
    if (!contacts.olderContact.isEmpty())
        text.replace(contacts.olderContact, contacts.product);
    text.replace(u"Geliştirici ve veri sorumlusu: Vexa Player. Başvuru:"_s,
        u"Uygulama: VA ZIDA RODAVU. Gizlilik başvuruları:"_s);
    text.replace(u"Vexa Player"_s, u"VA ZIDA RODAVU"_s);
    text.replace(u"Vexa’nın"_s, u"VA ZIDA RODAVU’ın"_s);
    // The trailing space limits the match to the bare name followed by another word; the name
    // before a full stop stays as it is.
    text.replace(u"Vexa "_s, u"VA ZIDA RODAVU "_s);
    return text;
}

QString VexaLegalDocuments::headerField(const char *field) const
{
    // An entry in the site set wins unless it is null. Values that are not strings are written out
    // as JSON, so a number 3 becomes "3".
    const auto it = m_site.find(field);
    if (it != m_site.end() && !it->is_null())
        return it->is_string() ? fromStd(it->get<std::string>()) : fromStd(it->dump());
    return stringMember(&m_base, field);
}

QString VexaLegalDocuments::version() const
{
    return headerField("version");
}

QString VexaLegalDocuments::date() const
{
    return headerField("date");
}

const Json *VexaLegalDocuments::siteDocument(const QString &key) const
{
    // The pointer refers into m_site and is good only while this object lives unchanged. An entry
    // that is not an object, such as a plain string, does not count as a document.
    const auto it = m_site.find(toStd(key));
    return it != m_site.end() && it->is_object() ? &*it : nullptr;
}

const Json *VexaLegalDocuments::baseDocument(const QString &key) const
{
    const auto it = m_base.find(toStd(key));
    return it != m_base.end() && it->is_object() ? &*it : nullptr;
}

bool VexaLegalDocuments::hasDocument(const QString &key) const
{
    return siteDocument(key) || baseDocument(key);
}

QString VexaLegalDocuments::title(const QString &key) const
{
    // The choice is made per document, not per field: a site document without a title gives an
    // empty title, even if the base set has one.
    if (const Json *site = siteDocument(key))
        return stringMember(site, "title");
    return stringMember(baseDocument(key), "title");
}

QString VexaLegalDocuments::text(const QString &key) const
{
    // Site texts are returned as stored; only base texts pass through displayText().
    if (const Json *site = siteDocument(key))
        return stringMember(site, "text");
    return displayText(stringMember(baseDocument(key), "text"), m_contacts);
}

std::optional<QString> VexaLegalDocuments::url(const QString &key) const
{
    const Json *site = siteDocument(key);
    const QString address = stringMember(site, "url");
    if (address.isEmpty())
        return std::nullopt;
    return address;
}

QCoro::Task<> showVexaLegalDocument(QString documentKey)
{
    const VexaLegalDocuments documents = VexaLegalDocuments::load();
    // Created after load(), so a failed load leaves no state object behind to delete.
    auto *state = new VexaLegalReaderState(documents, documentKey);
    QPointer<VexaLegalReaderState> guard(state);
    QVariantMap properties;
    properties.insert(u"reader"_s, QVariant::fromValue(state));
    try {
        co_await Navigator::instance()->showDialog(u"VexaLegalReader"_s, std::move(properties));
    } catch (...) {
        if (guard)
            guard->deleteLater();
        throw;
    }
    if (guard)
        guard->deleteLater();
}

QCoro::Task<> showVexaLegalMenu()
{
    co_await Navigator::instance()->showDialog(u"VexaLegalMenu"_s, QVariantMap());
}

VexaLegal::VexaLegal(QObject *parent)
    : QObject(parent)
{
}

VexaLegal *VexaLegal::create(QQmlEngine *, QJSEngine *)
{
    static VexaLegal *made = new VexaLegal(QCoreApplication::instance());
    // Keeps the QML engine from deleting the object, which would leave the static pointer dangling
    // for the next call.
    QJSEngine::setObjectOwnership(made, QJSEngine::CppOwnership);
    return made;
}

QVariantList VexaLegal::menuEntries() const
{
    // The array order is the menu order, and each key is a document key for showDocument().
    const std::pair<const char16_t *, const char16_t *> entries[] = {
        { u"support", u"Destek" },
        { u"install", u"Kurulum" },
        { u"privacy", u"Gizlilik" },
        { u"terms", u"Kullanım Şartları" },
        { u"copyright", u"Telif Hakkı" },
    };
    QVariantList list;
    for (const auto &[key, label] : entries) {
        list.append(QVariantMap{
            { u"key"_s, QString::fromUtf16(key) }, { u"label"_s, QString::fromUtf16(label) } });
    }
    return list;
}

QString VexaLegal::menuTitle() const
{
    return u"Destek, kurulum ve yasal bilgiler"_s;
}

QCoro::QmlTask VexaLegal::showDocument(const QString &documentKey)
{
    return QCoro::QmlTask(showVexaLegalDocument(documentKey));
}

QCoro::QmlTask VexaLegal::showMenu()
{
    return QCoro::QmlTask(showVexaLegalMenu());
}

VexaLegalReaderState::VexaLegalReaderState(
    const VexaLegalDocuments &documents, const QString &documentKey, QObject *parent)
    : QObject(parent)
{
    // An unknown key still gives a readable page with a notice, so the dialog needs no separate
    // error path.
    if (!documents.hasDocument(documentKey)) {
        m_title = u"Belge bulunamadı"_s;
        m_subtitle = documents.date() + u" • "_s + documents.version();
        m_text = u"Bu belge bu sürümde bulunmuyor."_s;
        return;
    }
    m_title = documents.title(documentKey);
    const std::optional<QString> url = documents.url(documentKey);
    // An address takes the place of the date and version line.
    m_subtitle = url ? *url : documents.date() + u" • "_s + documents.version();
    m_text = documents.text(documentKey);
}

QString VexaLegalReaderState::hint() const
{
    return u"Yukarı/Aşağı: oku • Sağ: Kapat • Geri: önceki ekran"_s;
}

VexaLegalReaderState::ReadingAction VexaLegalReaderState::readingAction(
    int key, qreal y, qreal maxY) const
{
    switch (key) {
    case Qt::Key_Right:
        return ReadingAction::FocusClose;
    case Qt::Key_Down:
        // A negative maxY swallows the key without scrolling or moving the focus.
        if (maxY < 0)
            return ReadingAction::Consume;
        // At the end of the text, Down moves on to the close button: with maxY 300, y 299 still
        // scrolls and y 300 changes focus.
        return y >= maxY ? ReadingAction::FocusClose : ReadingAction::Scroll;
    case Qt::Key_Up:
        return maxY < 0 ? ReadingAction::Consume : ReadingAction::Scroll;
    default:
        return ReadingAction::Ignore;
    }
}

qreal VexaLegalReaderState::scrollTarget(int key, qreal y, qreal maxY) const
{
    const qreal target = key == Qt::Key_Up ? y - kStep : y + kStep;
    // std::clamp needs an upper bound not below the lower one, so a negative maxY is raised to 0
    // first. With y 290 and maxY 300, a downward step longer than 10 stops at 300.
    return std::clamp(target, qreal(0), std::max(maxY, qreal(0)));
}

} // namespace vexa
