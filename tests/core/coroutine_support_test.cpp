#include "core/app_error.h"
#include "core/off_thread.h"
#include "core/one_shot.h"
#include "support/async_test.h"

#include <QCoroTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::OneShot;
using vexa::test::await;

namespace {

QString text(int length)
{
    return QString(length, u'ş');
}

std::vector<int> numbers(int count)
{
    return std::vector<int>(size_t(count), 7);
}

QCoro::Task<> pause()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1ms);
    co_await timer;
}

// GCC 12 and lambdas over a coroutine's parameters: each lambda is made or
// run after the caller's arguments are gone, so a lambda that reached the
// caller's objects instead of the frame's copies would read freed memory,
// which the sanitizer build turns into a failure.
QCoro::Task<qsizetype> captureByCopyAfterSuspension(QString title, std::vector<int> values)
{
    co_await pause();
    const auto measure = [title, values] { return title.size() + qsizetype(values.size()); };
    co_return measure();
}

QCoro::Task<qsizetype> captureByMoveBeforeSuspension(QString title, std::vector<int> values)
{
    auto measure = [title = std::move(title), values = std::move(values)] {
        return title.size() + qsizetype(values.size());
    };
    co_await pause();
    co_return measure();
}

QCoro::Task<qsizetype> captureByReferenceAcrossSuspension(QString title, std::vector<int> values)
{
    const auto measure = [&title, &values] { return title.size() + qsizetype(values.size()); };
    co_await pause();
    title.append(u'x');
    values.push_back(1);
    co_return measure();
}

QCoro::Task<qsizetype> captureIntoWorkOffThread(QString title, std::vector<int> values)
{
    // Built as its own statement: a lambda temporary inside the co_await
    // expression itself is what GCC 12 destroys twice.
    QCoro::Task<qsizetype> measuring = vexa::runOffThread(
        [title, values = std::move(values)] { return title.size() + qsizetype(values.size()); });
    co_return co_await std::move(measuring);
}

QCoro::Task<QString> waitFor(
    OneShot<QString> shot, std::shared_ptr<QStringList> order, QString name)
{
    const QString value = co_await shot;
    order->append(name);
    co_return value;
}

} // namespace

class CoroutineSupportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lambdasOverCoroutineParametersSeeTheFrameCopies()
    {
        // Arguments are temporaries of the statement that starts the task,
        // so they are gone before the task resumes.
        QCoro::Task<qsizetype> byCopy = captureByCopyAfterSuspension(text(300), numbers(1000));
        QCOMPARE(await(std::move(byCopy)), qsizetype(1300));
        QCoro::Task<qsizetype> byMove = captureByMoveBeforeSuspension(text(300), numbers(1000));
        QCOMPARE(await(std::move(byMove)), qsizetype(1300));
        QCoro::Task<qsizetype> byReference
            = captureByReferenceAcrossSuspension(text(300), numbers(1000));
        QCOMPARE(await(std::move(byReference)), qsizetype(1302));
        QCoro::Task<qsizetype> offThread = captureIntoWorkOffThread(text(300), numbers(1000));
        QCOMPARE(await(std::move(offThread)), qsizetype(1300));
    }

    void oneShotResumesEveryWaiterOnce()
    {
        const OneShot<QString> shot;
        auto order = std::make_shared<QStringList>();
        QCoro::Task<QString> first = waitFor(shot, order, u"a"_s);
        QCoro::Task<QString> second = waitFor(shot, order, u"b"_s);
        QVERIFY(order->isEmpty());
        shot.settle(u"değer"_s);
        shot.settle(u"ikinci"_s); // ignored
        QCOMPARE(*order, (QStringList{ u"a"_s, u"b"_s }));
        QCOMPARE(await(std::move(first)), u"değer"_s);
        QCOMPARE(await(std::move(second)), u"değer"_s);
        // A late waiter does not suspend.
        QCOMPARE(await(waitFor(shot, order, u"c"_s)), u"değer"_s);
    }

    void offThreadWorkRunsElsewhereAndCarriesItsException()
    {
        QThread *const interfaceThread = QThread::currentThread();
        QCOMPARE(await(vexa::runOffThread(
                     [interfaceThread] { return QThread::currentThread() != interfaceThread; })),
            true);
        try {
            await(vexa::runOffThread([]() -> int { throw vexa::AppError(u"İş yapılamadı."_s); }));
            QFAIL("the work's exception was lost");
        } catch (const vexa::AppError &error) {
            QCOMPARE(error.message(), u"İş yapılamadı."_s);
        }
        await(vexa::runOffThread([] {}));
    }
};

QTEST_GUILESS_MAIN(CoroutineSupportTest)
#include "coroutine_support_test.moc"
