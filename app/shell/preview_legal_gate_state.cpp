/*
 * Decides whether the viewer has accepted the current legal documents and records it when they do.
 * load() reads the documents and compares their version with the stored record; a match goes
 * straight to acceptanceFound(). Otherwise toggleAgreed() and accept() lead there once the record
 * is written. State changes are announced by the single signal changed(), so the labels and flags
 * are read again together.
 */
#include "shell/preview_legal_gate_state.h"

#include "core/detached_task.h"
#include "platform/preference_store.h"

using namespace Qt::Literals::StringLiterals;

namespace vexa {

PreviewLegalGateState::PreviewLegalGateState(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
{
    // accept() calls the clock without checking it, so an empty one is replaced here.
    if (!m_dependencies.clock)
        m_dependencies.clock = [] { return QDateTime::currentDateTimeUtc(); };
}

// A missing record, malformed JSON, a wrong type or another version all mean not accepted, so the
// viewer is asked again. A record with version "3" satisfies "3" but not "4"; acceptedAt must be a
// string, but its content is not parsed.
bool PreviewLegalGateState::isAcceptance(
    const std::optional<QString> &record, const QString &version)
{
    if (!record)
        return false;
    try {
        const Json value = json::parse(record->toUtf8());
        if (!value.is_object())
            return false;
        const auto stored = value.find("version");
        const auto acceptedAt = value.find("acceptedAt");
        return stored != value.end() && stored->is_string()
            && fromStd(stored->get<std::string>()) == version && acceptedAt != value.end()
            && acceptedAt->is_string();
    } catch (const std::exception &) {
        return false;
    }
}

int PreviewLegalGateState::nextFocus(int focused, int key)
{
    // Rows: focused control; columns: Down, Up, Left, Right.
    static constexpr int table[6][4] = {
        { CheckBox, Terms, Terms, Privacy },
        { CheckBox, Privacy, Terms, Copyright },
        { CheckBox, Copyright, Privacy, Copyright },
        { Accept, Terms, CheckBox, CheckBox },
        { Accept, CheckBox, Accept, Refuse },
        { Refuse, CheckBox, Accept, Refuse },
    };
    // Control values index the table, so its rows must keep the enum's order and this bound must
    // follow its last value. Down from CheckBox reads table[3][0], which is Accept; Down from
    // Refuse stays on Refuse.
    if (focused < 0 || focused > 5)
        return -1;
    switch (key) {
    case Qt::Key_Down:
        return table[focused][0];
    case Qt::Key_Up:
        return table[focused][1];
    case Qt::Key_Left:
        return table[focused][2];
    case Qt::Key_Right:
        return table[focused][3];
    default:
        return -1;
    }
}

void PreviewLegalGateState::load()
{
    try {
        VexaLegalDocuments documents = VexaLegalDocuments::load();
        const std::optional<QString> record = m_dependencies.preferences
            ? m_dependencies.preferences->string(QString::fromUtf16(kAcceptanceKey))
            : std::nullopt;
        // The version must be read before the next line moves the documents away.
        m_accepted = isAcceptance(record, documents.version());
        m_documents = std::move(documents);
        m_error.clear();
    } catch (const std::exception &) {
        // After a failure m_documents and m_accepted keep their earlier values; on a first load
        // that leaves accept() without documents and therefore without effect.
        m_error = QString::fromUtf16(kLoadFailed);
        Q_EMIT changed();
        return;
    }
    Q_EMIT changed();
    if (m_accepted)
        acceptanceFound();
}

void PreviewLegalGateState::accept()
{
    // Repeated calls during or after a save do nothing, and m_documents must hold a value because
    // its version goes into the record.
    if (!m_agreed || m_saving || !m_documents || m_accepted)
        return;
    m_saving = true;
    m_error.clear();
    // Announced before the write, so acceptEnabled is already false and a slot that calls accept()
    // again stops at the guard above.
    Q_EMIT changed();
    // The Z in the format is literal text, so the time must be in UTC first: 12:30 at UTC+3 is
    // stored as 09:30.
    const QString acceptedAt
        = m_dependencies.clock().toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzzZ"_s);
    Json record = Json::object();
    record["version"] = toStd(m_documents->version());
    record["acceptedAt"] = toStd(acceptedAt);
    // Having no preference store counts as a failed write; m_accepted stays false and the viewer
    // can try again.
    const bool written = m_dependencies.preferences
        && m_dependencies.preferences->setString(
            QString::fromUtf16(kAcceptanceKey), QString::fromUtf8(json::dump(record)));
    m_saving = false;
    if (!written) {
        m_error = QString::fromUtf16(kSaveFailed);
        Q_EMIT changed();
        return;
    }
    m_accepted = true;
    Q_EMIT changed();
    acceptanceFound();
}

void PreviewLegalGateState::acceptanceFound()
{
    // The callback runs before the signal, whether acceptance was found by load() or just saved by
    // accept().
    if (m_dependencies.onAccepted)
        m_dependencies.onAccepted();
    Q_EMIT acceptedOnRecord();
}

void PreviewLegalGateState::toggleAgreed()
{
    m_agreed = !m_agreed;
    Q_EMIT changed();
}

void PreviewLegalGateState::exit()
{
    if (m_dependencies.exit)
        m_dependencies.exit();
}

int PreviewLegalGateState::navigate(int focused, int key)
{
    const int next = nextFocus(focused, key);
    // A key that leaves focus in place counts too: Up from Terms returns Terms and still sets the
    // flag. Nothing in this class clears it.
    if (next >= 0 && !m_keyboardNavigation) {
        m_keyboardNavigation = true;
        Q_EMIT changed();
    }
    return next;
}

void PreviewLegalGateState::openDocument(const QString &documentKey)
{
    runDetached(showVexaLegalDocument(documentKey));
}

QString PreviewLegalGateState::versionLine() const
{
    // Empty until a load() has succeeded.
    if (!m_documents)
        return QString();
    return u"Metin sürümü: "_s + m_documents->version() + u" • "_s + m_documents->date();
}

QString PreviewLegalGateState::acceptLabel() const
{
    return m_saving ? u"Kaydediliyor…"_s : u"Kabul et ve devam et"_s;
}

QString PreviewLegalGateState::checkLabel() const
{
    return (m_agreed ? u"☑"_s : u"☐"_s)
        + u" Lisans ve Kullanım Şartlarını okudum, kabul ediyorum."_s;
}

QString PreviewLegalGateState::heading() const
{
    return u"VA ZIDA RODAVU • LİSANS SÖZLEŞMESİ"_s;
}

QString PreviewLegalGateState::introduction() const
{
    return u"VA ZIDA RODAVU ücretsiz bir medya oynatıcıdır. Kanal, film, dizi, hazır liste veya "
           u"içerik aboneliği sağlamaz. Kendi kaynaklarınızı ekleyin ve yalnız erişim hakkınız "
           u"bulunan içerikleri kullanın. İzleme izni kayıt, indirme veya yeniden dağıtım izni "
           u"değildir.\n\nDevam etmeden önce kullanım şartlarını okuyun. Gizlilik bilgilendirmesi "
           u"ayrı sunulur; aşağıdaki sözleşme kabulü toplu kişisel veri açık rızası değildir. "
           u"Kabul etmiyorsanız uygulamadan çıkabilirsiniz."_s;
}

QString PreviewLegalGateState::agreeNote() const
{
    return u"Önce kabul kutusunu işaretleyin."_s;
}

QString PreviewLegalGateState::refuseLabel() const
{
    return u"Kabul etmiyorum • Çık"_s;
}

// The entries follow the first three Control values, so an entry's index is also its focus index.
QVariantList PreviewLegalGateState::documentButtons() const
{
    return {
        QVariantMap{ { u"key"_s, u"terms"_s }, { u"label"_s, u"Kullanım Şartları"_s } },
        QVariantMap{ { u"key"_s, u"privacy"_s }, { u"label"_s, u"Gizlilik"_s } },
        QVariantMap{ { u"key"_s, u"copyright"_s }, { u"label"_s, u"Telif Hakkı"_s } },
    };
}

} // namespace vexa
