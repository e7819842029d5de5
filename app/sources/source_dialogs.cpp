/*
 * Turns each question into a view name and a property map, hands them to ask(), and converts the
 * QVariant that comes back into a typed optional or bool. An invalid QVariant stands for no
 * answer, so each conversion has to map it to none or false. The PIN question takes another path,
 * through the parental prompt function.
 */
#include "sources/source_dialogs.h"

#include "parental/parental_prompts.h"
#include "shell/navigator.h"

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

// Not owned; null selects the navigator's dialogs.
SourceDialogs *g_installed = nullptr;

// Answers nothing when there is no navigator or the dialog cannot be built:
// a question that cannot be asked counts as refused.
QCoro::Task<QVariant> ask(QString name, QVariantMap properties)
{
    Navigator *navigator = Navigator::instance();
    if (!navigator)
        co_return QVariant();
    QVariant dialog = name;
    // Only AppError becomes a refusal; other exceptions travel on to the awaiting flow.
    try {
        co_return co_await navigator->showDialog(std::move(dialog), std::move(properties));
    } catch (const AppError &) {
        co_return QVariant();
    }
}

QVariantMap sourceProperties(const LibrarySource &source)
{
    return {
        { u"sourceName"_s, source.name },
        { u"sourceAddress"_s, source.uri },
        { u"guideAddress"_s, source.epgUri },
        { u"fileSource"_s, source.kind != QString::fromUtf16(kRemoteSourceKind) },
    };
}

} // namespace

SourceDialogs *SourceDialogs::instance()
{
    static NavigatorSourceDialogs navigatorDialogs;
    return g_installed ? g_installed : &navigatorDialogs;
}

void SourceDialogs::setInstance(SourceDialogs *dialogs)
{
    // Null brings the navigator's dialogs back; an installed object must outlive its use here.
    g_installed = dialogs;
}

QCoro::Task<bool> NavigatorSourceDialogs::requestParentalPin()
{
    // Without the qualifier the name would find this member and call itself endlessly.
    co_return co_await vexa::requestParentalPin();
}

QCoro::Task<std::optional<AddSourceRecord>> NavigatorSourceDialogs::addSource()
{
    QVariantMap properties;
    const QVariant answer = co_await ask(u"SourceDialog"_s, std::move(properties));
    // The type is tested first because toMap() would turn a closed dialog into an empty map, which
    // would pass for an answer.
    if (answer.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    co_return AddSourceRecord::fromVariant(answer.toMap());
}

QCoro::Task<std::optional<QString>> NavigatorSourceDialogs::rename(LibrarySource source)
{
    QVariantMap properties = sourceProperties(source);
    const QVariant answer = co_await ask(u"SourceNameDialog"_s, std::move(properties));
    const QString name = answer.toString().trimmed();
    // An invalid answer converts to an empty string, so closing the dialog and typing only spaces
    // both end as none.
    if (name.isEmpty())
        co_return std::nullopt;
    co_return name;
}

QCoro::Task<std::optional<SourceDialogs::Edit>> NavigatorSourceDialogs::edit(LibrarySource source)
{
    QVariantMap properties = sourceProperties(source);
    const QVariant answer = co_await ask(u"SourceEditDialog"_s, std::move(properties));
    if (answer.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    const QVariantMap map = answer.toMap();
    co_return Edit{ map.value(u"name"_s).toString(), map.value(u"address"_s).toString(),
        map.value(u"guideAddress"_s).toString() };
}

QCoro::Task<bool> NavigatorSourceDialogs::confirmRemove(LibrarySource source)
{
    QVariantMap properties = sourceProperties(source);
    const QVariant answer = co_await ask(u"SourceRemoveDialog"_s, std::move(properties));
    co_return answer.toBool();
}

QCoro::Task<std::optional<QString>> NavigatorSourceDialogs::backupPassword(QString title)
{
    QVariantMap properties{ { u"title"_s, title } };
    const QVariant answer = co_await ask(u"BackupPasswordDialog"_s, std::move(properties));
    // The type test keeps an empty typed password apart from a closed dialog.
    if (answer.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return answer.toString();
}

} // namespace vexa
