/*
 * Turns open and save requests into properties for one dialog page, shows it through the navigator
 * and converts the answer to a local path. Both requests share showFileDialog and differ only in
 * the properties they pass.
 */
#include "platform/file_dialogs.h"

#include "shell/navigator.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

FileDialogs *g_installed = nullptr;

QCoro::Task<std::optional<QString>> showFileDialog(QVariantMap properties)
{
    Navigator *navigator = Navigator::instance();
    // Without a navigator the caller gets the same answer as for a cancelled dialog.
    if (!navigator)
        co_return std::nullopt;
    QVariant page = u"PlatformFileDialog"_s;
    const QVariant chosen = co_await navigator->showDialog(std::move(page), std::move(properties));
    // An answer that holds no URL converts to an empty one and counts as no choice.
    const QUrl url = chosen.toUrl();
    if (url.isEmpty() || !url.isLocalFile())
        co_return std::nullopt;
    co_return url.toLocalFile();
}

} // namespace

FileDialogs *FileDialogs::instance()
{
    static QuickFileDialogs quick;
    // The installed pointer is not owned here, so it must stay valid while in use; setting null
    // brings back the Quick dialogs.
    return g_installed ? g_installed : &quick;
}

void FileDialogs::setInstance(FileDialogs *dialogs)
{
    g_installed = dialogs;
}

QCoro::Task<std::optional<QString>> QuickFileDialogs::openFile(OpenOptions options)
{
    QStringList filters;
    if (!options.extensions.isEmpty()) {
        QStringList patterns;
        for (const QString &extension : std::as_const(options.extensions))
            patterns.append(u"*."_s + extension);
        // The label "Text" with the extensions txt and csv gives "Text (*.txt *.csv)".
        filters.append(options.typeLabel + u" ("_s + patterns.join(u' ') + u')');
    }
    QVariantMap properties{
        { u"saving"_s, false },
        { u"title"_s, options.title },
        { u"nameFilters"_s, filters },
    };
    co_return co_await showFileDialog(std::move(properties));
}

QCoro::Task<std::optional<QString>> QuickFileDialogs::saveFile(QString title, QString proposedName)
{
    QVariantMap properties{
        { u"saving"_s, true },
        { u"title"_s, title },
        { u"proposedName"_s, proposedName },
    };
    co_return co_await showFileDialog(std::move(properties));
}

} // namespace vexa
