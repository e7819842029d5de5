/*
 * Runs the season dialog as a coroutine that keeps the episode model alive while the dialog is
 * open. SeasonChoice::show takes the list out of the model QML gives it, and
 * showWindowsSeasonDialog puts that list into a model of its own and waits on the navigator.
 */
#include "catalog/season_choice.h"

#include "catalog/user_collections.h"
#include "models/media_item.h"
#include "shell/navigator.h"

using namespace Qt::Literals::StringLiterals;

namespace vexa {

QCoro::Task<> showWindowsSeasonDialog(UserCollections *collections, QList<MediaContent> episodes,
    QJSValue detailsHandler, QJSValue playHandler, QString title)
{
    if (episodes.isEmpty() || !Navigator::instance())
        co_return;
    // The dialog owns its list of episodes.
    auto *model = new MediaItemListModel;
    model->setItems(std::move(episodes));
    // The model has no parent, so both ways out delete it by hand. The guard turns null if it was
    // deleted earlier, and deleting null does nothing.
    QPointer<MediaItemListModel> guard(model);
    QVariantMap properties;
    properties.insert(u"collections"_s, QVariant::fromValue(collections));
    properties.insert(u"episodes"_s, QVariant::fromValue(static_cast<QObject *>(model)));
    properties.insert(u"detailsHandler"_s, QVariant::fromValue(detailsHandler));
    properties.insert(u"playHandler"_s, QVariant::fromValue(playHandler));
    properties.insert(u"title"_s, title);
    const QString dialog = u"WindowsSeasonDialog"_s;
    try {
        co_await Navigator::instance()->showDialog(dialog, properties);
    } catch (...) {
        delete guard.data();
        throw;
    }
    delete guard.data();
}

SeasonChoice::SeasonChoice(QObject *parent)
    : QObject(parent)
{
}

SeasonChoice *SeasonChoice::create(QQmlEngine *, QJSEngine *)
{
    return new SeasonChoice(nullptr);
}

QCoro::QmlTask SeasonChoice::show(UserCollections *collections, QObject *episodes,
    const QJSValue &detailsHandler, const QJSValue &playHandler, const QString &title)
{
    // Null or an object of another type gives an empty list, which opens no dialog.
    auto *model = qobject_cast<MediaItemListModel *>(episodes);
    return QCoro::QmlTask(showWindowsSeasonDialog(collections,
        model ? model->items() : QList<MediaContent>(), detailsHandler, playHandler, title));
}

} // namespace vexa
