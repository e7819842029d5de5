#pragma once

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

namespace vexa {

class HomeScreenState;

// Callback bodies several pages share: play or show the item a page hands
// back (a MediaItem in a QVariant), if the home is still there.
QCoro::Task<> playOf(QPointer<HomeScreenState> home, QVariant item);
QCoro::Task<> detailsOf(QPointer<HomeScreenState> home, QVariant item);

// One of the home's operations handed to a page as a callback input. The
// page gets a JavaScript function (value) => task; the task completes when
// the operation has (the player closed, the dialog answered) and never
// fails: a failure is reported here, as for any detached task. Lives as long
// as the page that holds it; the home deletes it when the page is gone.
class HomeCallback : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<QCoro::Task<>(QVariant argument)>;

    HomeCallback(Action action, QObject *parent);

    Q_INVOKABLE QCoro::QmlTask call(const QVariant &argument = {});

    // The function for a page's input, made in the engine that owns
    // `context`; invalid (no callback) when `context` has no engine.
    QVariant function(QObject *context);

private:
    Action m_action;
};

// What the home makes for one opened page (its callbacks, its lists),
// deleted once the page is gone, however the await ends. A local of the
// coroutine that opens the page.
class PageObjects
{
public:
    PageObjects() = default;
    PageObjects(const PageObjects &) = delete;
    PageObjects &operator=(const PageObjects &) = delete;
    ~PageObjects();

    template <typename T> T *keep(T *object)
    {
        m_objects.append(QPointer<QObject>(object));
        return object;
    }

    // A callback owned here, as a page's function input (see HomeCallback).
    QVariant callback(QObject *home, HomeCallback::Action action);

private:
    QList<QPointer<QObject>> m_objects;
};

} // namespace vexa
