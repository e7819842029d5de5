/*
 * Shows a QML host item in a real window and lets a test drive it with key presses and read back
 * its visible items by object name. A test calls load() first, then type() or answer() to press
 * keys, and waitFor(), all() or newest() to see what the screen shows. Separately, start() runs a
 * coroutine and leaves its result in a slot the test can poll. The fixture installs its own
 * ParentalControls as the shared instance for its lifetime, so two fixtures must not be alive at
 * once.
 */
#pragma once

// A window with the frame's page stack over a protection whose clock the
// test moves, for the parental dialogs, buttons and screens.

#include "parental_fixture.h"
#include "shell/navigator.h"
#include "support/view_harness.h"

#include <QQmlComponent>

#include <memory>
#include <optional>

namespace vexa::test {

// The value of a task started now, once it has ended.
template <typename T> struct Pending
{
    // Shared by the running coroutine and every copy of this struct, so the value still has
    // somewhere to land after a copy is gone.
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    bool done() const { return value->has_value(); }
    // Call it once done() is true; before that the optional is empty and reading it is undefined.
    T get() const { return **value; }
};

// Both parameters are taken by value, so the coroutine frame owns them across the suspension. If
// the task throws, nothing is stored and done() stays false.
template <typename T>
QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into)
{
    into->emplace(co_await std::move(task));
}

template <typename T> Pending<T> start(QCoro::Task<T> task)
{
    Pending<T> pending;
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without its handle.
    keep(std::move(task), pending.value);
    return pending;
}

inline ParentalEntry entry(const QString &id, const QString &category,
    const QString &kind = QStringLiteral("movie"), const QString &series = {},
    const QString &source = QStringLiteral("s1"))
{
    return ParentalEntry(ParentalEntry::Fields{ .id = id,
        .sourceId = source,
        .sourceName = QStringLiteral("Ev listesi ") + source,
        .title = id,
        .category = category,
        .kind = kind,
        .seriesTitle = series });
}

class ParentalViewFixture
{
public:
    ParentalViewFixture() { ParentalControls::setInstance(parental.controls.get()); }

    // The items go first, while the QML engine and the controls they may use still exist; the
    // instance is cleared after them.
    ~ParentalViewFixture()
    {
        delete harness.root;
        harness.root = nullptr;
        ParentalControls::setInstance(nullptr);
    }

    // The page stack with an empty first page, or another QML text.
    bool load(const QByteArray &qml = QByteArrayLiteral(
                  "import QtQuick\nimport Vexa\nNavigatorStack { initialItem: Item { objectName: "
                  "\"first-page\" } }\n"),
        const QVariantMap &properties = {})
    {
        QQmlComponent component(&harness.engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/parental-test/Host.qml")));
        QObject *created = component.createWithInitialProperties(properties);
        harness.root = qobject_cast<QQuickItem *>(created);
        // The cast also gives null when the text creates an object that is no QQuickItem, so that
        // object is deleted here.
        if (!harness.root) {
            qWarning("%s", qPrintable(component.errorString()));
            delete created;
            return false;
        }
        // The destructor deletes the root, so the QML engine must not collect it as well.
        QQmlEngine::setObjectOwnership(harness.root, QQmlEngine::CppOwnership);
        harness.root->setParentItem(harness.window.contentItem());
        harness.root->setSize(harness.window.size());
        harness.window.show();
        harness.window.requestActivate();
        if (!QTest::qWaitForWindowExposed(&harness.window))
            return false;
        harness.root->forceActiveFocus();
        return true;
    }

    void type(const QString &digits)
    {
        // Takes digits 0 to 9: '7' is Key_0 + 7, which is Key_7. Another character would press an
        // unrelated key.
        for (QChar digit : digits)
            harness.press(Qt::Key_0 + (digit.unicode() - u'0'));
    }

    bool waitFor(const QString &key, bool present = true)
    {
        return QTest::qWaitFor([&] { return (harness.find(key) != nullptr) == present; }, 10000);
    }

    // Every visible item with that key, oldest dialog first.
    QList<QQuickItem *> all(const QString &key) const
    {
        QList<QQuickItem *> found;
        collect(harness.window.contentItem(), key, found);
        return found;
    }

    // The text of the newest visible item with that key.
    QString newest(const QString &key) const
    {
        const QList<QQuickItem *> found = all(key);
        // The walk is depth first in child order, so the last match is the one added latest among
        // siblings.
        return found.isEmpty() ? QString() : found.last()->property("text").toString();
    }

    // Waits for the PIN dialog titled so, types the code and confirms.
    bool answer(const QString &title, const QString &code)
    {
        // Waiting for the newest title matters when dialogs stack: the keys go to whatever has the
        // focus, not to a dialog chosen by name.
        if (!QTest::qWaitFor(
                [&] { return newest(QStringLiteral("parental-pin-title")) == title; }, 10000)) {
            QStringList shown;
            for (QQuickItem *item : all(QStringLiteral("parental-pin-title")))
                shown.append(item->property("text").toString());
            qWarning("PIN dialogs shown: %s; message: %s", qPrintable(shown.join(u", ")),
                qPrintable(newest(QStringLiteral("parental-pin-message"))));
            return false;
        }
        type(code);
        harness.press(Qt::Key_Return);
        return true;
    }

    // Declared before the harness, so the controls are destroyed after the window and its engine.
    ParentalHarness parental;
    ViewHarness harness;

private:
    static void collect(QQuickItem *item, const QString &key, QList<QQuickItem *> &found)
    {
        // An item that is not visible hides its whole subtree, so the walk stops here.
        if (!item || !item->isVisible())
            return;
        if (item->objectName() == key)
            found.append(item);
        const auto children = item->childItems();
        for (QQuickItem *child : children)
            collect(child, key, found);
    }
};

} // namespace vexa::test
