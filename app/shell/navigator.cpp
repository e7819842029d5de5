/*
 * Keeps a C++ record of the pages on a QML stack view and lets callers await the result of a page
 * or dialog. pushRoute() and pop() call the view's functions by name, keep m_routes in step and
 * tell the observers; a pop then finishes the route's RouteResult, which resumes the awaiting
 * coroutine. Dialogs stay outside that record, and their result travels as a property until the
 * closed signal. RouteObserver turns pushes and pops into covered and uncovered signals, which
 * RouteAware reduces to one flag for its page. A stack view must be attached before anything can
 * be opened.
 */
#include "shell/navigator.h"

#include "core/app_error.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

// Becomes null by itself when the installed navigator is deleted; instance() then falls back to
// one of its own.
QPointer<Navigator> s_installed;

// A page that sets this property to true is not popped and gets popRefused instead.
const char kRefusesPop[] = "refusesPop";
// Carries a dialog's result from closeDialog() to dialogClosed().
const char kDialogResult[] = "navigatorResult";

// A script object arrives as a QJSValue; awaiting callers read plain maps
// and lists.
QVariant plain(const QVariant &result)
{
    if (result.metaType() == QMetaType::fromType<QJSValue>())
        return result.value<QJSValue>().toVariant();
    return result;
}

} // namespace

void NavigatorObserver::didPush(QQuickItem *, QQuickItem *)
{
}
void NavigatorObserver::didPop(QQuickItem *, QQuickItem *)
{
}
void NavigatorObserver::didRemove(QQuickItem *, QQuickItem *)
{
}

// One page may be listed several times, once for each subscriber. unsubscribe() takes out a single
// entry, so with two subscribers the page still counts as subscribed after the first has left.
void RouteObserver::subscribe(QQuickItem *page)
{
    if (page)
        m_subscribers.append(page);
}

void RouteObserver::unsubscribe(QQuickItem *page)
{
    const qsizetype at = m_subscribers.indexOf(page);
    if (at >= 0)
        m_subscribers.removeAt(at);
}

bool RouteObserver::isSubscribed(QQuickItem *page) const
{
    return page && m_subscribers.contains(page);
}

void RouteObserver::didPush(QQuickItem *page, QQuickItem *previous)
{
    m_pages.append(page);
    if (isSubscribed(previous))
        Q_EMIT covered(previous);
}

void RouteObserver::didPop(QQuickItem *page, QQuickItem *previous)
{
    m_pages.removeAll(page);
    if (isSubscribed(previous))
        Q_EMIT uncovered(previous);
}

void RouteObserver::didRemove(QQuickItem *page, QQuickItem *)
{
    const bool wasTop = !m_pages.isEmpty() && m_pages.last() == page;
    m_pages.removeAll(page);
    if (wasTop && !m_pages.isEmpty() && isSubscribed(m_pages.last()))
        Q_EMIT uncovered(m_pages.last());
}

// Deleting a result counts as finishing it without a value, so an awaiting coroutine is resumed
// instead of staying suspended for good.
RouteResult::~RouteResult()
{
    finish(QVariant());
}

// Takes effect once: the first value stays, and later calls, the destructor's among them, do
// nothing.
void RouteResult::finish(const QVariant &result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_value = result;
    // The awaiter gets its own copy, because this object may already be on its way out when the
    // coroutine reads the value.
    if (m_slot)
        *m_slot = result;
    // The handle is cleared before the call and no member is touched after it, since the resumed
    // code may do anything with this object.
    if (auto waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}

// A missing result ends the wait at once with the value untouched; a finished one hands its value
// over without suspending.
bool RouteResult::Awaiter::await_ready()
{
    if (!result)
        return true;
    if (!result->m_finished)
        return false;
    value = result->m_value;
    return true;
}

// There is room for one waiter, so a result must not be awaited twice at the same time. The slot
// points into the awaiter, which lives in the suspended coroutine's frame.
void RouteResult::Awaiter::await_suspend(std::coroutine_handle<> waiter)
{
    result->m_waiter = waiter;
    result->m_slot = &value;
}

void RouteResult::dialogClosed()
{
    QObject *dialog = parent();
    // The dialog goes before anything its awaiting caller releases.
    if (dialog)
        dialog->deleteLater();
    // A dialog closed without closeDialog() normally lacks the property, and its caller gets an
    // invalid value.
    finish(dialog ? dialog->property(kDialogResult) : QVariant());
}

Navigator::Navigator(QObject *parent)
    : QObject(parent)
    , m_mediaRouteObserver(new RouteObserver(this))
{
    addObserver(m_mediaRouteObserver);
}

Navigator::~Navigator()
{
    // Left to ~QObject, the child results would resume their callers only after the navigator's
    // members are gone.
    for (const Route &route : std::as_const(m_routes)) {
        if (route.result)
            route.result->finish(QVariant());
    }
}

Navigator *Navigator::instance()
{
    if (s_installed)
        return s_installed;
    static Navigator *made = new Navigator(QCoreApplication::instance());
    return made;
}

void Navigator::setInstance(Navigator *navigator)
{
    s_installed = navigator;
}

Navigator *Navigator::create(QQmlEngine *, QJSEngine *)
{
    Navigator *navigator = instance();
    // The engine would otherwise own the singleton it gets here and delete an object that C++ code
    // shares.
    QJSEngine::setObjectOwnership(navigator, QJSEngine::CppOwnership);
    return navigator;
}

void Navigator::attach(QQuickItem *stackView)
{
    // Callers still waiting for pages of the former view get an invalid value before the record
    // starts anew.
    for (const Route &route : std::as_const(m_routes)) {
        if (route.result)
            route.result->finish(QVariant());
    }
    m_routes.clear();
    m_stack = stackView;
    syncFirstPage();
    Q_EMIT pagesChanged();
}

// Adopts the page that the view made itself; it never came through pushRoute() and has no result
// to finish. Called again before each change of the stack, because the view may have had no
// current item when it was attached.
void Navigator::syncFirstPage()
{
    if (!m_stack || !m_routes.isEmpty())
        return;
    auto *first = qvariant_cast<QQuickItem *>(m_stack->property("currentItem"));
    if (first)
        m_routes.append(Route{ first, nullptr });
}

QQuickItem *Navigator::currentPage() const
{
    return m_routes.isEmpty() ? nullptr : m_routes.last().page.data();
}

QList<QQuickItem *> Navigator::pages() const
{
    QList<QQuickItem *> result;
    for (const Route &route : m_routes)
        result.append(route.page);
    return result;
}

bool Navigator::isPage(QQuickItem *item) const
{
    for (const Route &route : m_routes) {
        if (route.page == item)
            return true;
    }
    return false;
}

void Navigator::addObserver(NavigatorObserver *observer)
{
    if (observer && !m_observers.contains(observer))
        m_observers.append(observer);
}

QQmlComponent *Navigator::componentFor(const QVariant &page)
{
    if (auto *component = qvariant_cast<QQmlComponent *>(page))
        return component;
    QQmlEngine *engine = m_stack ? qmlEngine(m_stack) : nullptr;
    if (!engine)
        return nullptr;
    auto *component = new QQmlComponent(engine, pageArgument(page).toUrl(), this);
    return component;
}

// "Settings" becomes qrc:/qt/qml/Vexa/Settings.qml, while a text with a colon is taken as a
// complete URL.
QVariant Navigator::pageArgument(const QVariant &page) const
{
    if (qvariant_cast<QQmlComponent *>(page))
        return page;
    if (page.metaType() == QMetaType::fromType<QUrl>())
        return page;
    const QString text = page.toString();
    if (text.contains(u':'))
        return QUrl(text);
    // A bare name is a view of the module; views sit at its root.
    return QUrl(u"qrc:/qt/qml/Vexa/"_s + text + u".qml"_s);
}

QPointer<RouteResult> Navigator::pushRoute(const QVariant &page, const QVariantMap &properties)
{
    syncFirstPage();
    if (!m_stack)
        throw AppError(u"Ekran açılamadı."_s);
    QVariant created;
    QMetaObject::invokeMethod(m_stack, "pushPage", Q_RETURN_ARG(QVariant, created),
        Q_ARG(QVariant, pageArgument(page)), Q_ARG(QVariant, QVariant(properties)));
    auto *item = qobject_cast<QQuickItem *>(created.value<QObject *>());
    // The record has not been touched yet, so a page that could not be made leaves it as it was.
    if (!item)
        throw AppError(u"Ekran açılamadı."_s);
    // Read before the append, so this is still the page that the new one covers.
    QQuickItem *previous = currentPage();
    auto *result = new RouteResult(this);
    m_routes.append(Route{ item, result });
    Q_EMIT pagesChanged();
    // Observers are told after the record is complete, so currentPage() already gives them the new
    // page.
    for (const auto &observer : std::as_const(m_observers)) {
        if (observer)
            observer->didPush(item, previous);
    }
    return result;
}

QCoro::Task<QVariant> Navigator::push(QVariant page, QVariantMap properties)
{
    QPointer<RouteResult> result = pushRoute(page, properties);
    QVariant value = co_await RouteResult::wait(result);
    // Results are children of the navigator and would pile up until its end. Deletion has to wait
    // for the event loop, because finish() of this very object may still be running below the
    // resumed coroutine.
    if (result)
        result->deleteLater();
    co_return value;
}

QCoro::QmlTask Navigator::open(const QVariant &page, const QVariantMap &properties)
{
    return QCoro::QmlTask(push(page, properties));
}

bool Navigator::refuses(QQuickItem *page)
{
    if (!page || !page->property(kRefusesPop).toBool())
        return false;
    Q_EMIT popRefused(page);
    return true;
}

bool Navigator::pop(const QVariant &result)
{
    syncFirstPage();
    if (m_routes.isEmpty())
        return false;
    QQuickItem *top = currentPage();
    // The refusal is asked first, so even the first page, which cannot be popped, hears of the
    // attempt through popRefused.
    if (refuses(top) || m_routes.size() < 2 || !m_stack)
        return false;
    // Taken off before the view acts, so anything that runs during popPage already sees the page
    // as gone.
    const Route route = m_routes.takeLast();
    QMetaObject::invokeMethod(m_stack, "popPage");
    Q_EMIT pagesChanged();
    QQuickItem *previous = currentPage();
    for (const auto &observer : std::as_const(m_observers)) {
        if (observer)
            observer->didPop(route.page, previous);
    }
    // Comes last, because the resumed caller may push or pop at once and must find the record and
    // the observers up to date.
    if (route.result)
        route.result->finish(plain(result));
    return true;
}

bool Navigator::back()
{
    return pop(QVariant());
}

// Does not ask the pages whether they refuse, unlike pop().
void Navigator::removeAboveFirst()
{
    syncFirstPage();
    if (m_routes.size() < 2 || !m_stack)
        return;
    const QList<Route> removed = m_routes.mid(1);
    m_routes.resize(1);
    QMetaObject::invokeMethod(m_stack, "popToFirst");
    Q_EMIT pagesChanged();
    QQuickItem *previous = m_routes.first().page;
    // With pages A, B and C, the observers hear of B with A below it, then of C with B below it.
    for (const Route &route : removed) {
        for (const auto &observer : std::as_const(m_observers)) {
            if (observer)
                observer->didRemove(route.page, previous);
        }
        previous = route.page;
    }
    // A loop of its own, so no caller resumes before every removal has been reported.
    for (const Route &route : removed) {
        if (route.result)
            route.result->finish(QVariant());
    }
}

QPointer<RouteResult> Navigator::openDialog(const QVariant &dialog, const QVariantMap &properties)
{
    QQmlComponent *component = componentFor(dialog);
    QQuickWindow *window = m_stack ? m_stack->window() : nullptr;
    if (!component || !window || component->isError()) {
        if (component && component->isError())
            qWarning("%s", qPrintable(component->errorString()));
        throw AppError(u"Pencere açılamadı."_s);
    }
    QVariantMap initial = properties;
    // A popup created from C++ has no visual parent by itself and needs one inside the window to
    // be shown.
    initial.insert(u"parent"_s, QVariant::fromValue(window->contentItem()));
    QObject *popup = component->createWithInitialProperties(initial, qmlContext(m_stack));
    // Only a component that componentFor() made has the navigator as its parent; one handed in by
    // the caller is not deleted here.
    if (component->parent() == this)
        component->deleteLater();
    if (!popup)
        throw AppError(u"Pencere açılamadı."_s);
    // As a child of the popup, the result also ends the wait when the popup is destroyed without
    // ever sending closed().
    auto *result = new RouteResult(popup);
    // The popup is known here only as a QObject, so its signal is looked up by name at run time.
    connect(popup, SIGNAL(closed()), result, SLOT(dialogClosed()));
    QMetaObject::invokeMethod(popup, "open");
    return result;
}

// Unlike push(), this leaves the result object alone, since it is deleted together with its popup.
QCoro::Task<QVariant> Navigator::showDialog(QVariant dialog, QVariantMap properties)
{
    QPointer<RouteResult> result = openDialog(dialog, properties);
    QVariant value = co_await RouteResult::wait(result);
    co_return value;
}

QCoro::QmlTask Navigator::dialog(const QVariant &dialog, const QVariantMap &properties)
{
    return QCoro::QmlTask(showDialog(dialog, properties));
}

void Navigator::closeDialog(QObject *dialog, const QVariant &result)
{
    if (!dialog)
        return;
    // Must be stored before the close, because dialogClosed() reads it when closed() arrives.
    dialog->setProperty(kDialogResult, plain(result));
    QMetaObject::invokeMethod(dialog, "close");
}

RouteAware::RouteAware(QObject *parent)
    : QObject(parent)
{
}

RouteAware::~RouteAware()
{
    unsubscribe();
}

void RouteAware::setPage(QQuickItem *page)
{
    if (m_page == page)
        return;
    m_page = page;
    Q_EMIT pageChanged();
    // Before completion the page is only stored; the call queued by componentComplete() picks it
    // up.
    if (m_complete)
        subscribe();
}

void RouteAware::componentComplete()
{
    m_complete = true;
    // A page is known to the navigator only once its push has returned.
    QMetaObject::invokeMethod(this, &RouteAware::subscribe, Qt::QueuedConnection);
}

void RouteAware::subscribe()
{
    // Makes the call repeatable: a changed page replaces the former subscription and its
    // connections.
    unsubscribe();
    Navigator *navigator = Navigator::instance();
    QQuickItem *page = m_page;
    if (!page) {
        // Without a page set, the nearest visual ancestor that the navigator knows as a page is
        // used.
        for (auto *item = qobject_cast<QQuickItem *>(parent()); item; item = item->parentItem()) {
            if (navigator->isPage(item)) {
                page = item;
                break;
            }
        }
    }
    if (!page)
        return;
    m_observer = navigator->mediaRouteObserver();
    m_subscribed = page;
    m_observer->subscribe(page);
    // Pushes made before this point have sent their signals already, so the starting state is read
    // from the navigator.
    setCovered(navigator->currentPage() != page);
    // The observer signals for all subscribed pages, so each handler has to pick out its own.
    connect(m_observer, &RouteObserver::covered, this, [this](QQuickItem *covered) {
        if (covered == m_subscribed)
            setCovered(true);
    });
    connect(m_observer, &RouteObserver::uncovered, this, [this](QQuickItem *uncovered) {
        if (uncovered == m_subscribed)
            setCovered(false);
    });
}

void RouteAware::unsubscribe()
{
    if (m_observer) {
        disconnect(m_observer, nullptr, this, nullptr);
        m_observer->unsubscribe(m_subscribed);
    }
    m_observer = nullptr;
    m_subscribed = nullptr;
}

void RouteAware::setCovered(bool covered)
{
    if (m_covered == covered)
        return;
    m_covered = covered;
    Q_EMIT coveredChanged();
}

} // namespace vexa
