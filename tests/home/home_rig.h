#pragma once

// The real home inside a real navigator stack, over a real library, with
// scripted engines for every playing surface, scripted file dialogs and a
// loopback host for pairing: for tests that open the home's pages and
// dialogs as a viewer does.

#include "home/home_screen_state.h"
#include "multiview/multiview_fixtures.h"
#include "online/free_metadata_service.h"
#include "playback/player_session.h"
#include "shell/navigator.h"
#include "sources/home_smb_actions.h"
#include "support/app_fixture.h"
#include "support/http_test_server.h"
#include "support/scripted_source_dialogs.h"
#include "support/view_harness.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlContext>
#include <QSignalSpy>

namespace vexa::test {

using namespace Qt::StringLiterals;

// Loaded build machines render slowly under the sanitizers.
inline constexpr int kSlowMs = 60000;

// The view file's root (a page, or the Popup of a dialog) that made item.
inline QObject *viewOf(QQuickItem *item)
{
    QQmlContext *context = item ? qmlContext(item) : nullptr;
    return context ? context->contextObject() : nullptr;
}

inline bool callable(const QVariant &value)
{
    return value.value<QJSValue>().isCallable();
}

// The home inside a navigator stack, with scripted engines for every
// playing surface and a loopback host for pairing.
class HomeRig
{
public:
    explicit HomeRig(QSize size = QSize(1280, 1000), AppFixture::Options options = {})
        : fixture(std::move(options))
        , harness(size)
    {
        HomeScreenState::setStartupUpdateCheckDefault(false);
        // Metadata look-ups started by focus go to a closed loopback port.
        FreeMetadataOptions lookups = defaultFreeMetadataOptions();
        lookups.wikidataApi = QUrl(QStringLiteral("http://127.0.0.1:9/w/api.php"));
        lookups.tvmaze.apiBase = QUrl(QStringLiteral("http://127.0.0.1:9/"));
        HomeScreenState::setDefaultMetadataOptions(lookups);
        setDefaultSurfaceEngineFactory(engines.factory());
        PlayerSession::setTestHooks({ .engine = [] { return new ScriptedEngine(); },
            .clock = nullptr,
            .diagnose = {},
            .window = &window });
        FileDialogs::setInstance(&files);
        Navigator::setInstance(&navigator);
    }

    ~HomeRig()
    {
        navigator.removeAboveFirst();
        settle();
        releaseView(harness);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Navigator::setInstance(nullptr);
        FileDialogs::setInstance(nullptr);
        PlayerSession::setTestHooks({});
        setDefaultSurfaceEngineFactory({});
    }

    void store(const QList<MediaContent> &items, const LibrarySource &source)
    {
        await(fixture.library->importItems(items, source));
    }

    bool start()
    {
        QQmlComponent component(&harness.engine);
        component.setData("import QtQuick\nimport Vexa\nNavigatorStack {\n    id: stack\n"
                          "    required property VexaPlayerAppState app\n"
                          "    initialItem: HomeScreen { app: stack.app }\n}\n",
            QUrl(u"qrc:/home-routes-test.qml"_s));
        harness.root = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            { { u"app"_s, QVariant::fromValue(fixture.app.get()) } }));
        if (!harness.root) {
            qWarning("%s", qPrintable(component.errorString()));
            return false;
        }
        QQmlEngine::setObjectOwnership(harness.root, QQmlEngine::CppOwnership);
        harness.root->setParentItem(harness.window.contentItem());
        harness.root->setSize(harness.window.size());
        harness.window.show();
        if (!QTest::qWaitForWindowExposed(&harness.window))
            return false;
        home = harness.root->findChild<HomeScreenState *>();
        if (!home)
            return false;
        // Pairing never leaves the machine: its service answers from here.
        TvPairingOptions pairing = defaultTvPairingOptions();
        pairing.serviceBase = server.url(u"/api"_s);
        // Long limits: a request cut short by closing the dialog must not
        // time out later in another test's row.
        pairing.openLimit = std::chrono::hours(1);
        pairing.headLimit = std::chrono::hours(1);
        home->smbActions()->setPairingOptions(pairing);
        return QTest::qWaitFor([this] { return !home->initialLoading(); }, kSlowMs);
    }

    QQuickItem *find(const QString &key) const { return harness.find(key); }

    // The visible item with that key inside the one with key `within`.
    QQuickItem *findIn(const QString &within, const QString &key) const
    {
        QQuickItem *outer = find(within);
        return outer ? findBelow(outer, key) : nullptr;
    }

    // Waits for a page or a dialog's item with that key.
    QQuickItem *waitFor(const QString &key)
    {
        if (!QTest::qWaitFor([&] { return find(key) != nullptr; }, kSlowMs))
            return nullptr;
        return find(key);
    }

    void chooseInMenu(const QString &value)
    {
        // Entries rebuilt while the menu was closed are laid out only in the
        // first frame after it opens; a click before that lands elsewhere.
        QSignalSpy drawn(&harness.window, &QQuickWindow::frameSwapped);
        harness.click(find(u"library-menu"_s));
        QQuickItem *entry = waitFor(u"menu-"_s + value);
        QVERIFY2(entry, qPrintable(value));
        QVERIFY(!drawn.isEmpty() || drawn.wait(kSlowMs));
        harness.click(entry);
    }

    // Whether a dialog (a popup in the window's overlay) is open. A tooltip
    // is not one: a focused button shows its own once the machine gets to it.
    bool dialogOpen() const
    {
        const auto layers = harness.window.contentItem()->childItems();
        for (QQuickItem *layer : layers) {
            if (layer == harness.root)
                continue;
            const auto popups = layer->childItems();
            for (QQuickItem *popup : popups) {
                const bool toolTip = popup->parent() && popup->parent()->inherits("QQuickToolTip");
                if (popup->isVisible() && !toolTip)
                    return true;
            }
        }
        return false;
    }

    // Back to the home alone: pages removed, dialogs closed.
    void closeAll(const QString &key)
    {
        navigator.removeAboveFirst();
        for (int i = 0; i < 5 && dialogOpen(); ++i) {
            // The usage guide leaves only through its own buttons.
            if (QQuickItem *skip = find(u"usage-guide-skip"_s))
                harness.click(skip);
            else
                harness.press(Qt::Key_Escape);
            QTest::qWait(50);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!find(key) && !dialogOpen(), kSlowMs);
        settle();
    }

    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(
                QTest::Click, &harness.window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCoreApplication::processEvents();
    }

    AppFixture fixture;
    Navigator navigator{ nullptr };
    ViewHarness harness{ QSize(1280, 800) };
    EngineMaker engines;
    FakeWindow window;
    ScriptedFileDialogs files;
    HttpTestServer server;
    HomeScreenState *home = nullptr;

private:
    static QQuickItem *findBelow(QQuickItem *item, const QString &key)
    {
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            if (!child->isVisible())
                continue;
            if (child->objectName() == key)
                return child;
            if (QQuickItem *found = findBelow(child, key))
                return found;
        }
        return nullptr;
    }
};

} // namespace vexa::test
