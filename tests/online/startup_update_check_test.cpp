/*
 * Runs StartupUpdateCheck against a scripted check and a scripted offer, and compares both its
 * outcome and the order in which things happened. The two coroutines append to one Log through a
 * pointer, so the Log must outlive them, a late one included. Each data row goes through one run,
 * a wait for stragglers and a second run on the same object, which must not check again.
 */
#include "online/startup_update_check.h"

#include "support/async_test.h"

#include <QCoroTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::StartupUpdateCheck;
using vexa::StartupUpdateOutcome;
using vexa::UpdateRelease;
using vexa::test::await;

namespace {

struct Log
{
    int checks = 0;
    QStringList events;
};

// The call is counted before the delay, so even a check that fails or comes too late is counted. A
// failure is thrown before "answered" is logged, which is why the unreachable row expects no
// events.
QCoro::Task<std::optional<UpdateRelease>> answerAfter(
    std::chrono::milliseconds delay, std::optional<UpdateRelease> release, bool fail, Log *log)
{
    ++log->checks;
    co_await QCoro::sleepFor(delay);
    if (fail)
        throw vexa::UpdateFailure(u"Güncelleme sunucusuna ulaşılamadı."_s);
    log->events.append(u"answered"_s);
    co_return release;
}

// A failing screen leaves "offered" without "closed", so the log tells an opening that broke off
// from one that ran to its end.
QCoro::Task<> showScreen(UpdateRelease release, bool fail, Log *log)
{
    log->events.append(u"offered "_s + release.version);
    co_await QCoro::sleepFor(50ms);
    if (fail)
        throw std::runtime_error("the screen could not open");
    log->events.append(u"closed"_s);
}

UpdateRelease newer()
{
    UpdateRelease release;
    release.version = u"2.0.0"_s;
    return release;
}

} // namespace

class StartupUpdateCheckTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outcomes_data()
    {
        QTest::addColumn<bool>("offers");
        QTest::addColumn<bool>("checkFails");
        QTest::addColumn<bool>("late");
        QTest::addColumn<bool>("offerFails");
        QTest::addColumn<StartupUpdateOutcome>("outcome");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("current") << false << false << false << false
                                 << StartupUpdateOutcome::Current << QStringList{ u"answered"_s };
        QTest::newRow("offered after the screen closed")
            << true << false << false << false << StartupUpdateOutcome::Offered
            << QStringList{ u"answered"_s, u"offered 2.0.0"_s, u"closed"_s };
        QTest::newRow("unreachable")
            << true << true << false << false << StartupUpdateOutcome::Unavailable << QStringList{};
        // The answer is still logged, since the check runs on after the limit, but no "offered"
        // may follow it.
        QTest::newRow("late answer is dropped")
            << true << false << true << false << StartupUpdateOutcome::Unavailable
            << QStringList{ u"answered"_s };
        QTest::newRow("screen failed")
            << true << false << false << true << StartupUpdateOutcome::Unavailable
            << QStringList{ u"answered"_s, u"offered 2.0.0"_s };
    }
    void outcomes()
    {
        QFETCH(bool, offers);
        QFETCH(bool, checkFails);
        QFETCH(bool, late);
        QFETCH(bool, offerFails);
        QFETCH(StartupUpdateOutcome, outcome);
        QFETCH(QStringList, events);
        Log log;
        // The limit lies between the two delays used below: an answer after 10 ms is in time, one
        // after 600 ms is not.
        StartupUpdateCheck startup(250ms);
        const std::optional<UpdateRelease> release
            = offers ? std::optional<UpdateRelease>(newer()) : std::nullopt;
        // A plain lambda that passes its captures on as arguments; the coroutine keeps its own
        // copies and uses nothing of the lambda but the address of the log.
        auto check = [&log, release, checkFails, late] {
            return answerAfter(late ? 600ms : 10ms, release, checkFails, &log);
        };
        auto offer = [&log, offerFails](UpdateRelease offered) {
            return showScreen(std::move(offered), offerFails, &log);
        };
        QCOMPARE(await(startup.run(check, offer)), outcome);
        // In the late row the run gives up at about 250 ms, and waiting until about 950 ms covers
        // the answer due at 600 ms.
        QTest::qWait(700); // a late answer arrives and changes nothing
        QCOMPARE(log.events, events);

        // This holds after the failed and late rows too: an unsuccessful first run is not retried.
        QCOMPARE(await(startup.run(check, offer)), StartupUpdateOutcome::AlreadyChecked);
        QCOMPARE(log.checks, 1);
    }
};

QTEST_GUILESS_MAIN(StartupUpdateCheckTest)
#include "startup_update_check_test.moc"
