#pragma once

// Loads views of the module "Vexa" into a real window for the shell's view
// tests; finds items by interface key across pages and dialogs.

#include "shell/vexa_qml_module.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <memory>

namespace vexa::test {

class ViewHarness
{
public:
    explicit ViewHarness(QSize size = QSize(1280, 720))
    {
        registerVexaQmlModule(&engine);
        window.resize(size);
        window.setColor(Qt::black);
    }

    // As the program's window does: delegates that a view keeps beyond its
    // visible area are then made between frames, not at once.
    void incubateBetweenFrames() { engine.setIncubationController(window.incubationController()); }

    // Where the program stands when its first screen is made: the start-up
    // view is shown with its loading text drawn, and the application's types
    // were resolved when it was compiled. Taken down by the next load().
    void showStartUp()
    {
        startUpTypes = std::make_unique<QQmlComponent>(
            &engine, QUrl(QStringLiteral("qrc:/qt/qml/Vexa/Bootstrap.qml")));
        QQmlComponent loadingView(
            &engine, QUrl(QStringLiteral("qrc:/qt/qml/Vexa/VexaLoading.qml")));
        startUpView.reset(qobject_cast<QQuickItem *>(loadingView.createWithInitialProperties(
            { { QStringLiteral("message"), QStringLiteral("Yükleniyor") } })));
        if (!startUpView)
            return;
        startUpView->setParentItem(window.contentItem());
        startUpView->setSize(window.size());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("window not exposed");
        QTest::qWait(50);
    }

    ~ViewHarness()
    {
        delete root;
        engine.collectGarbage();
    }

    // Builds the view into the window and shows it; nullptr on a QML error.
    QQuickItem *load(const QString &name, const QVariantMap &properties = {})
    {
        QQmlComponent component(
            &engine, QUrl(QStringLiteral("qrc:/qt/qml/Vexa/") + name + QStringLiteral(".qml")));
        QObject *created = component.createWithInitialProperties(properties);
        root = qobject_cast<QQuickItem *>(created);
        if (!root) {
            qWarning("%s", qPrintable(component.errorString()));
            delete created;
            return nullptr;
        }
        QQmlEngine::setObjectOwnership(root, QQmlEngine::CppOwnership);
        root->setParentItem(window.contentItem());
        QQmlProperty(root, QStringLiteral("anchors.fill"))
            .write(QVariant::fromValue(window.contentItem()));
        window.show();
        window.requestActivate();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("window not exposed");
        startUpView.reset();
        root->forceActiveFocus();
        return root;
    }

    // The visible item with that interface key, in pages and dialogs alike.
    QQuickItem *find(const QString &key) const { return findIn(window.contentItem(), key); }

    void press(int key)
    {
        QTest::keyClick(&window, Qt::Key(key));
        QCoreApplication::processEvents();
    }

    // Waits for pending layouts first: a click aimed at where an item is
    // about to move would land on whatever is there now.
    void click(QQuickItem *item)
    {
        QQuickTest::qWaitForPolish(&window);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        QCoreApplication::processEvents();
    }

    QString text(const QString &key) const
    {
        QQuickItem *item = find(key);
        return item ? item->property("text").toString() : QString();
    }

    QQuickItem *focused() const { return window.activeFocusItem(); }

    // Whether the focused item is the one with that key or inside it.
    bool hasFocus(const QString &key) const
    {
        for (QQuickItem *item = focused(); item; item = item->parentItem()) {
            if (item->objectName() == key)
                return true;
        }
        return false;
    }

    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem *root = nullptr;
    std::unique_ptr<QQmlComponent> startUpTypes;
    std::unique_ptr<QQuickItem> startUpView;

private:
    static QQuickItem *findIn(QQuickItem *item, const QString &key)
    {
        if (!item || !item->isVisible())
            return nullptr;
        if (item->objectName() == key)
            return item;
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = findIn(child, key))
                return found;
        }
        return nullptr;
    }
};

} // namespace vexa::test
