/*
 * Drives the Navigator through a real QML stack and checks that pushed pages and dialogs behave
 * like awaited calls, that pages can refuse to leave, and that observers hear when a page is
 * covered or uncovered. Small QML sources serve as the pages, and NavigatorFixture sets up the
 * static navigator before it loads the stack. The last tests check AppLifecycle, first as a
 * mapping of states and then with a real window.
 */
#include "shell/app_lifecycle.h"
#include "shell/navigator.h"
#include "support/async_test.h"
#include "support/view_harness.h"

#include <QGuiApplication>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

namespace {

// The navigator looks at refusesPop before it removes a page. The covered property passes on the
// state of the inner RouteAware, which a test could not reach by its id.
const QByteArray kPage = R"(
import QtQuick
import Vexa
Item {
    property string name
    property bool refusesPop: false
    readonly property bool covered: aware.covered
    RouteAware { id: aware }
}
)";

// Has no RouteAware, so the observer test subscribes its pages by hand and knows which ones are
// listening.
const QByteArray kPlainPage = R"(
import QtQuick
Item {
    property string name
}
)";

// Closes itself after 10 ms. The added mark shows that the result came from closeDialog() and was
// built from the label passed in.
const QByteArray kDialog = R"(
import QtQuick
import QtQuick.Controls
import Vexa
Popup {
    id: dialog
    property string label
    Timer {
        running: true
        interval: 10
        onTriggered: Navigator.closeDialog(dialog, dialog.label + "!")
    }
}
)";

struct NavigatorFixture
{
    Navigator navigator{ nullptr };
    test::ViewHarness harness;
    QQmlComponent page{ &harness.engine };
    QQmlComponent plainPage{ &harness.engine };
    QQmlComponent dialog{ &harness.engine };
    // Holds the tasks of pages whose result no test awaits. As the last member it is destroyed
    // before the components and the navigator.
    std::vector<QCoro::Task<QVariant>> running;

    NavigatorFixture()
    {
        // QML reaches the navigator through this static instance, so it has to be set before the
        // stack is loaded.
        Navigator::setInstance(&navigator);
        // The address only names the component; its source comes from the byte array.
        page.setData(kPage, QUrl(u"qrc:/test/Page.qml"_s));
        plainPage.setData(kPlainPage, QUrl(u"qrc:/test/PlainPage.qml"_s));
        dialog.setData(kDialog, QUrl(u"qrc:/test/Dialog.qml"_s));
        harness.load(u"NavigatorStack"_s);
    }

    // Clears the static pointer while the navigator still exists, so it is not left pointing at a
    // destroyed member.
    ~NavigatorFixture() { Navigator::setInstance(nullptr); }

    // Returns the new page straight after the call, which works because push() makes the page
    // current before it first suspends.
    QQuickItem *push(const QString &name, bool plain = false)
    {
        running.push_back(navigator.push(
            QVariant::fromValue(plain ? &plainPage : &page), { { u"name"_s, name } }));
        return navigator.currentPage();
    }
};

} // namespace

class NavigatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pushedPageHandsItsResultToTheAwaitingCaller()
    {
        NavigatorFixture fixture;
        fixture.push(u"first"_s);
        // Kept here and not in the fixture's list, because this test awaits the result itself.
        auto awaited = fixture.navigator.push(
            QVariant::fromValue(&fixture.page), { { u"name"_s, u"second"_s } });
        QCOMPARE(fixture.navigator.depth(), 2);
        QCOMPARE(fixture.navigator.currentPage()->property("name").toString(), u"second"_s);

        // The page is popped before anyone awaits it, so the task has to keep 42 until it is
        // asked.
        QVERIFY(fixture.navigator.pop(42));
        QCOMPARE(test::await(std::move(awaited)).toInt(), 42);
        QCOMPARE(fixture.navigator.depth(), 1);
        QCOMPARE(fixture.harness.root->property("depth").toInt(), 1);
        // The first page must stay, so a pop at depth 1 reports false.
        QVERIFY(!fixture.navigator.pop(7));
    }

    void pageThatRefusesIsNotPopped()
    {
        NavigatorFixture fixture;
        fixture.push(u"first"_s);
        QQuickItem *guarded = fixture.push(u"guarded"_s);
        guarded->setProperty("refusesPop", true);
        QSignalSpy refused(&fixture.navigator, &Navigator::popRefused);

        // The code call, the back action and the Escape key must all respect the refusal, and each
        // one signals it, which makes three signals.
        QVERIFY(!fixture.navigator.pop(1));
        QVERIFY(!fixture.navigator.back());
        fixture.harness.press(Qt::Key_Escape);
        QCOMPARE(refused.count(), 3);
        QCOMPARE(refused.first().first().value<QQuickItem *>(), guarded);
        QCOMPARE(fixture.navigator.depth(), 2);

        guarded->setProperty("refusesPop", false);
        fixture.harness.press(Qt::Key_Escape);
        QCOMPARE(fixture.navigator.depth(), 1);
    }

    void removeAboveFirstEndsEveryAwaitAndKeepsTheFirstPage()
    {
        NavigatorFixture fixture;
        QQuickItem *first = fixture.push(u"first"_s);
        auto second
            = fixture.navigator.push(QVariant::fromValue(&fixture.page), { { u"name"_s, u"b"_s } });
        auto third
            = fixture.navigator.push(QVariant::fromValue(&fixture.page), { { u"name"_s, u"c"_s } });
        QCOMPARE(fixture.navigator.depth(), 3);

        fixture.navigator.removeAboveFirst();
        // A page that is removed without a result still ends its await, with an invalid QVariant;
        // otherwise the caller would wait forever.
        QVERIFY(!test::await(std::move(second)).isValid());
        QVERIFY(!test::await(std::move(third)).isValid());
        QCOMPARE(fixture.navigator.depth(), 1);
        QCOMPARE(fixture.navigator.currentPage(), first);
        QCOMPARE(fixture.harness.root->property("depth").toInt(), 1);
    }

    // Only the page directly below a change is told. Pushing b covers a and pushing c covers b;
    // popping c uncovers b and popping b uncovers a.
    void observersLearnCoveredAndUncoveredTwoPagesDeep()
    {
        NavigatorFixture fixture;
        RouteObserver *observer = fixture.navigator.mediaRouteObserver();
        QQuickItem *a = fixture.push(u"a"_s, true);
        observer->subscribe(a);
        QSignalSpy covered(observer, &RouteObserver::covered);
        QSignalSpy uncovered(observer, &RouteObserver::uncovered);

        QQuickItem *b = fixture.push(u"b"_s, true);
        observer->subscribe(b);
        fixture.push(u"c"_s, true);
        QCOMPARE(covered.count(), 2);
        QCOMPARE(covered.at(0).first().value<QQuickItem *>(), a);
        QCOMPARE(covered.at(1).first().value<QQuickItem *>(), b);

        fixture.navigator.pop();
        QCOMPARE(uncovered.count(), 1);
        QCOMPARE(uncovered.at(0).first().value<QQuickItem *>(), b);
        fixture.navigator.pop();
        QCOMPARE(uncovered.count(), 2);
        QCOMPARE(uncovered.at(1).first().value<QQuickItem *>(), a);

        fixture.push(u"d"_s, true);
        fixture.push(u"e"_s, true);
        uncovered.clear();
        // Two pages go at once, but a comes back into view once, so it must hear one signal and
        // not one for each removed page.
        fixture.navigator.removeAboveFirst();
        QCOMPARE(uncovered.count(), 1);
        QCOMPARE(uncovered.first().first().value<QQuickItem *>(), a);

        observer->unsubscribe(a);
        covered.clear();
        fixture.push(u"f"_s, true);
        fixture.navigator.pop();
        QCOMPARE(covered.count(), 0);
    }

    void routeAwarePageFollowsBeingCovered()
    {
        NavigatorFixture fixture;
        QQuickItem *first = fixture.push(u"first"_s);
        QTRY_VERIFY(!first->property("covered").toBool());
        QCoreApplication::processEvents();
        QQuickItem *second = fixture.push(u"second"_s);
        QVERIFY(first->property("covered").toBool());
        QCoreApplication::processEvents();
        fixture.push(u"third"_s);
        QVERIFY(second->property("covered").toBool());
        // The top page has gone, so second is free again, while first stays covered because second
        // still lies above it.
        fixture.navigator.pop();
        QVERIFY(!second->property("covered").toBool());
        QVERIFY(first->property("covered").toBool());
        fixture.navigator.pop();
        QVERIFY(!first->property("covered").toBool());
    }

    void dialogIsAwaitedLikeAPage()
    {
        NavigatorFixture fixture;
        fixture.push(u"first"_s);
        // The dialog's timer fires only while events are processed, so the await has to keep the
        // event loop running.
        const QVariant result = test::await(fixture.navigator.showDialog(
            QVariant::fromValue(&fixture.dialog), { { u"label"_s, u"tamam"_s } }));
        QCOMPARE(result.toString(), u"tamam!"_s);
        // A dialog is not counted as a page.
        QCOMPARE(fixture.navigator.depth(), 1);
    }

    // A hidden or minimised window gives Hidden even when the application is active. A suspended
    // application gives Paused even though its window is shown.
    void lifecycleMapsApplicationAndWindowStates_data()
    {
        QTest::addColumn<Qt::ApplicationState>("application");
        QTest::addColumn<QWindow::Visibility>("visibility");
        QTest::addColumn<AppLifecycle::State>("expected");
        QTest::newRow("active, shown")
            << Qt::ApplicationActive << QWindow::Windowed << AppLifecycle::State::Resumed;
        QTest::newRow("active, full screen")
            << Qt::ApplicationActive << QWindow::FullScreen << AppLifecycle::State::Resumed;
        QTest::newRow("inactive, shown")
            << Qt::ApplicationInactive << QWindow::Maximized << AppLifecycle::State::Inactive;
        QTest::newRow("active, minimised")
            << Qt::ApplicationActive << QWindow::Minimized << AppLifecycle::State::Hidden;
        QTest::newRow("inactive, hidden")
            << Qt::ApplicationInactive << QWindow::Hidden << AppLifecycle::State::Hidden;
        QTest::newRow("suspended")
            << Qt::ApplicationSuspended << QWindow::Windowed << AppLifecycle::State::Paused;
    }

    void lifecycleMapsApplicationAndWindowStates()
    {
        QFETCH(Qt::ApplicationState, application);
        QFETCH(QWindow::Visibility, visibility);
        QFETCH(AppLifecycle::State, expected);
        QCOMPARE(AppLifecycle::map(application, visibility), expected);
    }

    void lifecycleFollowsARealWindow()
    {
        AppLifecycle lifecycle(nullptr);
        QSignalSpy changed(&lifecycle, &AppLifecycle::stateChanged);
        // Held by pointer so that the window can be destroyed while the lifecycle object lives on.
        auto window = std::make_unique<QQuickWindow>();
        lifecycle.attach(window.get());
        // The window has not been shown yet, so attaching to it already reports Hidden.
        QCOMPARE(lifecycle.state(), AppLifecycle::State::Hidden);

        window->show();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_COMPARE(lifecycle.state(), AppLifecycle::State::Resumed);

        window->hide();
        QTRY_COMPARE(lifecycle.state(), AppLifecycle::State::Hidden);

        window.reset();
        QTRY_COMPARE(lifecycle.state(), AppLifecycle::State::Detached);
        // Resumed, Hidden and Detached make three changes. The window system may put others
        // between them, such as Inactive, so more are allowed.
        QVERIFY(changed.count() >= 3);
    }
};

// Windows and key presses need a full GUI application.
QTEST_MAIN(NavigatorTest)
#include "navigator_test.moc"
