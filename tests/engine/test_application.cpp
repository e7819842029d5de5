/*
 * Both entries run the same start(), which builds one rectangle from inline QML and puts it into
 * the host's window. Success stores the item and the host in globals, where the accessors find
 * them. A refused start leaves both as they were, so the accessors go on answering from an earlier
 * one.
 */
#include "test_application.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {

const vexa::ApplicationHost *g_host = nullptr;
QPointer<QQuickItem> g_item;
bool g_refuses = false;

bool start(const vexa::ApplicationHost *host)
{
    if (g_refuses || !host || !host->qmlEngine || !host->window)
        return false;
    QQmlComponent component(host->qmlEngine);
    component.setData(
        "import QtQuick\nRectangle { color: \"navy\"; width: 64; height: 64 }\n"_ba, QUrl());
    auto *item = qobject_cast<QQuickItem *>(component.create());
    if (!item)
        return false;
    // setParent makes the content item delete the rectangle with itself, which also clears g_item;
    // setParentItem is what puts it into the scene.
    item->setParent(host->window->contentItem());
    item->setParentItem(host->window->contentItem());
    g_item = item;
    g_host = host;
    return true;
}

} // namespace

extern "C" {

bool vexaApplicationMain(const vexa::ApplicationHost *host)
{
    return start(host);
}

// A second entry under another name, for projects that name their entry.
bool testApplicationOtherEntry(const vexa::ApplicationHost *host)
{
    return start(host);
}

const vexa::ApplicationHost *testApplicationHost()
{
    return g_host;
}

QQuickItem *testApplicationItem()
{
    return g_item.data();
}

void testApplicationSetRefuses(bool refuses)
{
    g_refuses = refuses;
}
}
