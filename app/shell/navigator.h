#pragma once

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <coroutine>

class QJSEngine;
class QQmlComponent;
class QQmlEngine;

namespace vexa {

// Told of every change of the navigator's pages. `previous` is the page
// below the one that changed (nullptr for the first page). When the pages
// above the first are removed at once, didRemove comes for each of them from
// the oldest to the newest.
class NavigatorObserver : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void didPush(QQuickItem *page, QQuickItem *previous);
    virtual void didPop(QQuickItem *page, QQuickItem *previous);
    virtual void didRemove(QQuickItem *page, QQuickItem *previous);
};

// Tells subscribed pages when another page covers them and when they are
// shown again. Dialogs cover nothing.
class RouteObserver : public NavigatorObserver
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The navigator owns the route observer")

public:
    using NavigatorObserver::NavigatorObserver;

    Q_INVOKABLE void subscribe(QQuickItem *page);
    Q_INVOKABLE void unsubscribe(QQuickItem *page);

    void didPush(QQuickItem *page, QQuickItem *previous) override;
    void didPop(QQuickItem *page, QQuickItem *previous) override;
    void didRemove(QQuickItem *page, QQuickItem *previous) override;

Q_SIGNALS:
    void covered(QQuickItem *page);
    void uncovered(QQuickItem *page);

private:
    bool isSubscribed(QQuickItem *page) const;

    QList<QPointer<QQuickItem>> m_subscribers;
    QList<QPointer<QQuickItem>> m_pages;
};

// Completes the await of one page or dialog. The awaiting coroutine resumes
// at once when the result is finished, and with no result when this object
// goes first, so no await is ever left hanging.
class RouteResult final : public QObject
{
    Q_OBJECT

public:
    struct Awaiter
    {
        QPointer<RouteResult> result;
        QVariant value;

        bool await_ready();
        void await_suspend(std::coroutine_handle<> waiter);
        QVariant await_resume() { return std::move(value); }
    };

    using QObject::QObject;
    ~RouteResult() override;

    void finish(const QVariant &result);
    bool isFinished() const { return m_finished; }
    static Awaiter wait(RouteResult *result) { return Awaiter{ result, {} }; }

public Q_SLOTS:
    void dialogClosed();

private:
    bool m_finished = false;
    QVariant m_value;
    std::coroutine_handle<> m_waiter;
    QVariant *m_slot = nullptr;
};

// The one navigator over the frame's page stack (NavigatorStack.qml). Pages
// are pushed and their result awaited; the top page is popped with a result;
// a page whose `refusesPop` property is true refuses to be popped and
// popRefused() is emitted instead. Dialogs are shown and awaited the same
// way. Interface thread only.
//
// A page or dialog is named by a component, a URL or the name of a view of
// the module "Vexa". A QML caller awaits with `Navigator.open(...).then(...)`.
class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY pagesChanged)
    Q_PROPERTY(QQuickItem *currentPage READ currentPage NOTIFY pagesChanged)
    Q_PROPERTY(vexa::RouteObserver *mediaRouteObserver READ mediaRouteObserver CONSTANT)

public:
    explicit Navigator(QObject *parent);
    ~Navigator() override;

    static Navigator *instance();
    static void setInstance(Navigator *navigator);
    static Navigator *create(QQmlEngine *, QJSEngine *);

    // The frame's stack view; its current item becomes the first page.
    Q_INVOKABLE void attach(QQuickItem *stackView);
    QQuickItem *stackView() const { return m_stack; }

    QCoro::Task<QVariant> push(QVariant page, QVariantMap properties = {});
    Q_INVOKABLE QCoro::QmlTask open(const QVariant &page, const QVariantMap &properties = {});
    // Closes the top page with a result; false on the first page or when the
    // page refuses.
    Q_INVOKABLE bool pop(const QVariant &result = {});
    // The viewer's back action: the same as pop() without a result.
    Q_INVOKABLE bool back();
    // Removes every page above the first without a transition; their awaits
    // complete with no result.
    Q_INVOKABLE void removeAboveFirst();

    QCoro::Task<QVariant> showDialog(QVariant dialog, QVariantMap properties = {});
    Q_INVOKABLE QCoro::QmlTask dialog(const QVariant &dialog, const QVariantMap &properties = {});
    // Closes a dialog that showDialog opened; its await completes with result.
    Q_INVOKABLE void closeDialog(QObject *dialog, const QVariant &result = {});

    void addObserver(NavigatorObserver *observer);
    RouteObserver *mediaRouteObserver() const { return m_mediaRouteObserver; }

    int depth() const { return int(m_routes.size()); }
    QQuickItem *currentPage() const;
    QList<QQuickItem *> pages() const;
    bool isPage(QQuickItem *item) const;

Q_SIGNALS:
    void pagesChanged();
    void popRefused(QQuickItem *page);

private:
    struct Route
    {
        QPointer<QQuickItem> page;
        QPointer<RouteResult> result;
    };

    QPointer<RouteResult> pushRoute(const QVariant &page, const QVariantMap &properties);
    QPointer<RouteResult> openDialog(const QVariant &dialog, const QVariantMap &properties);
    QVariant pageArgument(const QVariant &page) const;
    QQmlComponent *componentFor(const QVariant &page);
    void syncFirstPage();
    bool refuses(QQuickItem *page);

    QPointer<QQuickItem> m_stack;
    QList<Route> m_routes;
    QList<QPointer<NavigatorObserver>> m_observers;
    RouteObserver *m_mediaRouteObserver;
};

// Tells a page that it was covered by another page and shown again. Put one
// inside a page; without `page`, the nearest enclosing navigator page is
// meant.
class RouteAware : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(bool covered READ isCovered NOTIFY coveredChanged)

public:
    explicit RouteAware(QObject *parent = nullptr);
    ~RouteAware() override;

    QQuickItem *page() const { return m_page; }
    void setPage(QQuickItem *page);
    bool isCovered() const { return m_covered; }

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void pageChanged();
    void coveredChanged();

private:
    void subscribe();
    void unsubscribe();
    void setCovered(bool covered);

    QPointer<QQuickItem> m_page;
    QPointer<QQuickItem> m_subscribed;
    QPointer<RouteObserver> m_observer;
    bool m_complete = false;
    bool m_covered = false;
};

} // namespace vexa
