#include "parental/parental_navigator_observer.h"

#include <QQuickWindow>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

void collectDialogs(QQuickItem *item, QList<QObject *> &dialogs)
{
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        // A popup shows through an item of its own whose QObject parent is
        // the popup; the navigator marks its dialogs with their result.
        QObject *owner = child->parent();
        if (owner && owner != item && owner->inherits("QQuickPopup")
            && owner->findChild<RouteResult *>(QString(), Qt::FindDirectChildrenOnly)
            && owner->property("opened").toBool() && !dialogs.contains(owner)) {
            dialogs.append(owner);
        }
        collectDialogs(child, dialogs);
    }
}

} // namespace

void ParentalNavigatorObserver::didPush(QQuickItem *page, QQuickItem *)
{
    m_pages.append(page);
}

void ParentalNavigatorObserver::didPop(QQuickItem *page, QQuickItem *)
{
    m_pages.removeAll(page);
}

void ParentalNavigatorObserver::didRemove(QQuickItem *page, QQuickItem *)
{
    m_pages.removeAll(page);
}

QList<QQuickItem *> ParentalNavigatorObserver::pages() const
{
    QList<QQuickItem *> pages;
    for (const auto &page : m_pages) {
        if (page)
            pages.append(page);
    }
    return pages;
}

QList<QObject *> ParentalNavigatorObserver::openDialogs(QQuickWindow *window)
{
    QList<QObject *> dialogs;
    if (window)
        collectDialogs(window->contentItem(), dialogs);
    return dialogs;
}

void ParentalNavigatorObserver::removeAboveRoot(Navigator *navigator, QQuickWindow *window)
{
    // Newest first, as a stack unwinds; each close completes its await.
    const QList<QObject *> dialogs = openDialogs(window);
    for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it) {
        if (!(*it)->property("survivesLock").toBool())
            navigator->closeDialog(*it, QVariant());
    }
    if (navigator && navigator->depth() > 1)
        navigator->removeAboveFirst();
}

} // namespace vexa
