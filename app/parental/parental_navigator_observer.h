#pragma once

#include "shell/navigator.h"

#include <QList>
#include <QPointer>

class QQuickWindow;

namespace vexa {

// Knows the pages of the root navigator and, on a lock, takes away every
// page above the first and every dialog the navigator opened, without
// transitions. Their awaits complete with no result, so a PIN dialog so
// closed counts as not accepted. A dialog whose `survivesLock` property is
// true (a recovery code still on screen) stays.
class ParentalNavigatorObserver : public NavigatorObserver
{
    Q_OBJECT

public:
    using NavigatorObserver::NavigatorObserver;

    void didPush(QQuickItem *page, QQuickItem *previous) override;
    void didPop(QQuickItem *page, QQuickItem *previous) override;
    void didRemove(QQuickItem *page, QQuickItem *previous) override;

    QList<QQuickItem *> pages() const;
    void removeAboveRoot(Navigator *navigator, QQuickWindow *window);

    // The navigator's dialogs open in that window, newest last.
    static QList<QObject *> openDialogs(QQuickWindow *window);

private:
    QList<QPointer<QQuickItem>> m_pages;
};

} // namespace vexa
