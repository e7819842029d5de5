#pragma once

#include "models/media_content.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vexa {

class UserCollections;

// Opens the one season and episode dialog; completes when it has closed,
// at once (showing nothing) when there are no episodes. The callbacks are
// JS functions of an episode item, or null.
QCoro::Task<> showWindowsSeasonDialog(UserCollections *collections, QList<MediaContent> episodes,
    QJSValue detailsHandler, QJSValue playHandler, QString title);

// The dialog as views open it.
class SeasonChoice : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("catalog/user_collections.h")

public:
    explicit SeasonChoice(QObject *parent);
    static SeasonChoice *create(QQmlEngine *, QJSEngine *);

    // episodes: a MediaItemListModel.
    Q_INVOKABLE QCoro::QmlTask show(vexa::UserCollections *collections, QObject *episodes,
        const QJSValue &detailsHandler, const QJSValue &playHandler, const QString &title);
};

} // namespace vexa
