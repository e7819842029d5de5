/*
 * Hands C++ coroutines to QML pages as plain JavaScript functions and cleans them up with the
 * page. PageObjects creates and tracks a callback, the callback wraps itself in a closure, and
 * calling that closure runs the action with its failures logged instead of passed on.
 */
#include "home/home_callback.h"

#include "home/home_screen_state.h"
#include "models/media_item.h"

#include "core/app_error.h"

#include <QJSEngine>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

QCoro::Task<> settled(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qWarning("home callback failed: %s", error.what());
    } catch (...) {
        qWarning("home callback failed");
    }
}

} // namespace

HomeCallback::HomeCallback(Action action, QObject *parent)
    : QObject(parent)
    , m_action(std::move(action))
{
}

QCoro::QmlTask HomeCallback::call(const QVariant &argument)
{
    // The task goes through settled, so awaiting it from QML completes even when the action's
    // coroutine throws.
    return QCoro::QmlTask(settled(m_action(argument)));
}

QVariant HomeCallback::function(QObject *context)
{
    QJSEngine *engine = qjsEngine(context);
    if (!engine)
        return QVariant();
    // Keeps the JavaScript collector from deleting an object that C++ deletes.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    // The closure binds the callback object, so the page can call the function with just a value.
    QJSValue make = engine->evaluate(
        u"(function (callback) { return function (value) { return callback.call(value) } })"_s);
    return QVariant::fromValue(make.call({ engine->newQObject(this) }));
}

PageObjects::~PageObjects()
{
    // The pointers are null for objects already deleted, for instance along with their parent.
    for (const QPointer<QObject> &object : std::as_const(m_objects)) {
        if (object)
            object->deleteLater();
    }
}

QVariant PageObjects::callback(QObject *home, HomeCallback::Action action)
{
    return keep(new HomeCallback(std::move(action), home))->function(home);
}

QCoro::Task<> playOf(QPointer<HomeScreenState> home, QVariant item)
{
    // Held in the coroutine's frame, so the item lasts until playing ends.
    const MediaItem chosen = item.value<MediaItem>();
    if (home && chosen.isValid())
        co_await home->play(chosen.get());
}

QCoro::Task<> detailsOf(QPointer<HomeScreenState> home, QVariant item)
{
    const MediaItem chosen = item.value<MediaItem>();
    if (home && chosen.isValid())
        co_await home->showDetails(chosen.get());
}

} // namespace vexa
