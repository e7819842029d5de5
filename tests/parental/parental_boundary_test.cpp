/*
 * Checks that a boundary around a page stack keeps the pages away while the parental record cannot
 * be read, and locks and clears them when the app is left. BoundaryFixture loads a BoundarySlot
 * with a NavigatorStack inside and ties an AppLifecycle to the window; tests then change the
 * window, emit stateChanged themselves or call lock(). Results are read from the lock revision,
 * the boundary's covered() and the Navigator's depth. A test that needs protection stores a record
 * before start() and authenticates or pushes pages only afterwards.
 */
#include "parental/parental_boundary_state.h"
#include "parental/parental_leave_guard.h"
#include "parental/parental_navigator_observer.h"
#include "parental/parental_prompts.h"
#include "parental_view_fixture.h"
#include "shell/app_lifecycle.h"

using namespace Qt::StringLiterals;
using namespace vexa;
using namespace vexa::test;

namespace {

using State = AppLifecycle::State;

const QByteArray kFrame = QByteArrayLiteral(R"(import QtQuick
import Vexa
BoundarySlot {
    NavigatorStack {
        anchors.fill: parent
        focus: true
        initialItem: Item { objectName: "first-page" }
    }
}
)");

// The boundary over a page stack, with the lifecycle following the window.
class BoundaryFixture : public ParentalViewFixture
{
public:
    // Installs the member as the process-wide lifecycle before a test loads any QML.
    BoundaryFixture()
        : lifecycle(nullptr)
    {
        AppLifecycle::setInstance(&lifecycle);
    }

    // Runs before the members are destroyed, so the instance pointer is cleared while lifecycle
    // still exists. The base class part goes after lifecycle.
    ~BoundaryFixture() { AppLifecycle::setInstance(nullptr); }

    bool start()
    {
        if (!load(kFrame))
            return false;
        lifecycle.attach(&harness.window);
        // findChild() gives null when the view has no boundary state; start() then fails at once
        // instead of waiting for the first page.
        boundary = harness.root->findChild<ParentalBoundaryState *>();
        return boundary && QTest::qWaitFor([this] { return harness.find(u"first-page"_s); });
    }

    // Two pages pushed above the first one.
    bool pushPages()
    {
        for (const QString &name : { u"second-page"_s, u"third-page"_s }) {
            // Parented to the root item, so the component stays alive as long as the view that
            // shows its page.
            auto *component = new QQmlComponent(&harness.engine, harness.root);
            component->setData("import QtQuick\nItem { objectName: \"" + name.toUtf8() + "\" }",
                QUrl(u"qrc:/parental-test/Page.qml"_s));
            // The pending result is kept, not awaited, because the page is meant to stay open. A
            // lock that clears the stack has to complete it later.
            pages.append(
                vexa::test::start(Navigator::instance()->push(QVariant::fromValue(component))));
        }
        return QTest::qWaitFor([this] { return harness.find(u"third-page"_s); })
            && Navigator::instance()->depth() == 3;
    }

    // True once exactly one lock was added, the cover is lifted again and only the first page
    // remains. With locksBefore at 2 the revision must be 3; if a second lock has already made it
    // 4, the wait runs out and gives false.
    bool lockedAndCleared(int locksBefore)
    {
        ParentalControls *controls = parental.controls.get();
        return QTest::qWaitFor([&] {
            return controls->lockRevision() == locksBefore + 1 && !boundary->covered()
                && Navigator::instance()->depth() == 1;
        });
    }

    AppLifecycle lifecycle;
    ParentalBoundaryState *boundary = nullptr;
    QList<Pending<QVariant>> pages;
};

} // namespace

class ParentalBoundaryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unreadableRecordKeepsEverythingAwayUntilRetried()
    {
        BoundaryFixture fixture;
        // A marker without a record: a record existed and was lost.
        fixture.parental.preferences->setBoolean(recordKey(), true);
        // Uses load() and not start(), because start() waits for the first page, which must not
        // appear here.
        QVERIFY(fixture.load(kFrame));
        QVERIFY(fixture.waitFor(u"parental-boundary-retry"_s));
        QVERIFY(!fixture.harness.find(u"first-page"_s));
        QVERIFY(!fixture.harness.find(u"parental-controls-button"_s));
        QCOMPARE(fixture.harness.text(u"parental-boundary-message"_s),
            u"Ebeveyn koruması güvenli olarak okunamadı. Kilitler açılmadı."_s);

        fixture.parental.store(fixtureRecord());
        // Storing a record does not lift the notice by itself: the retry button is still there
        // with the focus, and the Return press is what brings the page back.
        QVERIFY(fixture.harness.hasFocus(u"parental-boundary-retry"_s));
        fixture.harness.press(Qt::Key_Return);
        QVERIFY(fixture.waitFor(u"first-page"_s));
        QVERIFY(!fixture.harness.find(u"parental-boundary-retry"_s));
        QVERIFY(fixture.harness.find(u"parental-controls-button"_s));
    }

    void leavingLocksAndClearsThePages_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("hidden") << 0;
        QTest::newRow("minimised") << 1;
        QTest::newRow("focus to another program") << 2;
    }

    void leavingLocksAndClearsThePages()
    {
        // Rows 0 and 1 change the real window and rely on the attached lifecycle to notice; row 2
        // emits the state directly.
        QFETCH(int, how);
        BoundaryFixture fixture;
        fixture.parental.store(fixtureRecord());
        QVERIFY(fixture.start());
        QVERIFY(fixture.parental.authenticate());
        QVERIFY(fixture.pushPages());
        // Read after authenticating and pushing, so that only the leaving below counts towards the
        // one expected lock.
        const int locks = fixture.parental.controls->lockRevision();
        bool coveredOnLock = false;
        QObject::connect(fixture.parental.controls.get(), &ParentalControls::lockRevisionChanged,
            fixture.boundary, [&] { coveredOnLock = fixture.boundary->covered(); });
        // Both handlers write the same flag and the last one to run decides. Covering records
        // whether all three pages were still on the stack. Uncovering writes nothing, so lifting
        // the cover afterwards cannot change the result.
        QObject::connect(
            fixture.boundary, &ParentalBoundaryState::coveredChanged, fixture.boundary, [&] {
                if (fixture.boundary->covered())
                    coveredOnLock = Navigator::instance()->depth() == 3;
            });

        if (how == 0)
            fixture.harness.window.hide();
        else if (how == 1)
            fixture.harness.window.showMinimized();
        else
            Q_EMIT fixture.lifecycle.stateChanged(State::Inactive);

        QVERIFY(fixture.lockedAndCleared(locks));
        QVERIFY(coveredOnLock); // covered before the pages went away
        QVERIFY(!fixture.parental.controls->isAdministrator());
        for (const Pending<QVariant> &page : std::as_const(fixture.pages)) {
            // Clearing the stack must also end every push, with an invalid value since no page
            // returned a result.
            QVERIFY(page.done());
            QVERIFY(!page.get().isValid());
        }
    }

    void ownHandOversDoNotLock()
    {
        BoundaryFixture fixture;
        fixture.parental.store(fixtureRecord());
        QVERIFY(fixture.start());
        QVERIFY(fixture.parental.authenticate());
        QVERIFY(fixture.pushPages());
        ParentalControls *controls = fixture.parental.controls.get();
        const int locks = controls->lockRevision();

        {
            // A native file picker of our own takes the focus.
            ParentalLeaveGuard picker;
            Q_EMIT fixture.lifecycle.stateChanged(State::Inactive);
            QCOMPARE(controls->lockRevision(), locks);
        }
        // Still away after the picker closed: the same loss of focus.
        Q_EMIT fixture.lifecycle.stateChanged(State::Inactive);
        // Coming back ends this absence, so the next Inactive counts as a new loss of focus with
        // its own guard.
        Q_EMIT fixture.lifecycle.stateChanged(State::Resumed);
        {
            // A link handed to the browser: the focus leaves just after.
            ParentalLeaveGuard handOver;
        }
        // The guard is already destroyed here; the grace period that follows it is what holds the
        // lock back.
        Q_EMIT fixture.lifecycle.stateChanged(State::Inactive);
        QCOMPARE(controls->lockRevision(), locks);
        QCOMPARE(Navigator::instance()->depth(), 3);
        Q_EMIT fixture.lifecycle.stateChanged(State::Resumed);

        // Long after the hand-over, leaving locks again.
        ParentalLeaveGuard::setGraceMs(0);
        Q_EMIT fixture.lifecycle.stateChanged(State::Inactive);
        // The grace setting is static and would carry over into later tests, so the default
        // returns right after the signal.
        ParentalLeaveGuard::setGraceMs(ParentalLeaveGuard::kDefaultGraceMs);
        QVERIFY(fixture.lockedAndCleared(locks));

        // Minimising locks even during a hand-over.
        QVERIFY(fixture.parental.authenticate());
        ParentalLeaveGuard picker;
        Q_EMIT fixture.lifecycle.stateChanged(State::Hidden);
        // The Inactive without grace gave the first lock, and Hidden adds another although a guard
        // is alive. Starting from 1, the revision goes to 2 and then 3.
        QCOMPARE(controls->lockRevision(), locks + 2);
    }

    void disabledProtectionNeverLocks()
    {
        BoundaryFixture fixture;
        QVERIFY(fixture.start());
        QVERIFY(fixture.harness.find(u"parental-controls-button"_s));
        const int locks = fixture.parental.controls->lockRevision();
        // No record was stored, so protection is off and neither losing the focus nor being hidden
        // may move the revision.
        Q_EMIT fixture.lifecycle.stateChanged(State::Inactive);
        Q_EMIT fixture.lifecycle.stateChanged(State::Hidden);
        QCOMPARE(fixture.parental.controls->lockRevision(), locks);
        QVERIFY(!fixture.boundary->shieldFilled());
        QCOMPARE(fixture.boundary->shieldLabel(), u"Ebeveyn denetimi"_s);
    }

    void lockClosesDialogsButNotTheRecoveryCode()
    {
        BoundaryFixture fixture;
        fixture.parental.store(fixtureRecord());
        QVERIFY(fixture.start());
        // Started without waiting, because the request ends only when its dialog does. The
        // recovery code dialog is then opened while the prompt is still up.
        Pending<bool> asked = vexa::test::start(requestParentalPin());
        QVERIFY(fixture.waitFor(u"parental-pin-dots"_s));
        Pending<QVariant> code = vexa::test::start(Navigator::instance()->showDialog(
            QVariant(u"ParentalRecoveryCodeDialog"_s), { { u"code"_s, kRecoveryCode } }));
        QVERIFY(fixture.waitFor(u"parental-recovery-code"_s));

        fixture.parental.controls->lock();
        QTRY_VERIFY(asked.done());
        // A prompt closed by the lock reports false, the same as not having given the PIN.
        QVERIFY(!asked.get());
        QVERIFY(!fixture.harness.find(u"parental-pin-dots"_s));
        QTRY_VERIFY(!fixture.boundary->covered());
        QVERIFY(fixture.harness.find(u"parental-recovery-code"_s));
        QVERIFY(!code.done());
        // The code dialog must still take keys after the lock has closed the prompt opened before
        // it; Return is what ends it.
        fixture.harness.press(Qt::Key_Return);
        QTRY_VERIFY(code.done());
    }

    void childViewChangesTheShieldsLabel()
    {
        BoundaryFixture fixture;
        fixture.parental.store(fixtureRecord());
        QVERIFY(fixture.start());
        QVERIFY(fixture.boundary->shieldFilled());
        QVERIFY(fixture.parental.authenticate());
        // Waits for the change to finish, since the label is compared straight after without
        // polling.
        await(fixture.parental.controls->setChildMode(true));
        QCOMPARE(fixture.boundary->shieldLabel(), u"Çocuk görünümü · Ebeveyn denetimi"_s);
    }
};

QTEST_MAIN(ParentalBoundaryTest)
#include "parental_boundary_test.moc"
