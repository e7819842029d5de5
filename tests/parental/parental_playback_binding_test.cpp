/*
 * Checks when a playback binding asks its surface to stop as the parental rules change. Each test
 * starts from controls that init() prepares: item f1 is denied but granted for now, and f2 is
 * simply allowed. A test then locks, grants or edits the rules and counts the stop requests. The
 * binding asks once when its item becomes refused, stays quiet while it remains refused and is
 * ready again after the item has been allowed.
 */
#include "parental/parental_playback_binding.h"
#include "parental_fixture.h"

#include "models/media_content.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace vexa;
using namespace vexa::test;

namespace {

// All films share source s1 and the category "Aile" and differ by id. Denying an item key
// therefore hits one film, while denying the source key hits them all.
MediaContent film(const QString &id)
{
    MediaContentFields fields;
    fields.id = id;
    fields.title = u"Film "_s + id;
    fields.subtitle = u"Aile"_s;
    fields.uri = u"http://127.0.0.1/film/"_s + id + u".mp4"_s;
    fields.sourceId = u"s1"_s;
    return MediaContent(fields);
}

// A playing surface as the binding sees it: it answers whether its item is
// allowed and counts the stops it was asked for.
struct FakeSurface
{
    // The item is copied into the first callback, but the controls are held by reference and must
    // outlive the surface. The second callback captures this, so a surface has to stay where it
    // was built.
    FakeSurface(ParentalControls &controls, const MediaContent &item)
        : binding([&controls, item] { return ParentalPlaybackBinding::allowed(&controls, item); },
            [this] { return stop(); }, nullptr, &controls)
    {
    }

    QCoro::Task<> stop()
    {
        // The count rises before the coroutine could ever wait, so a test can compare it straight
        // after the change.
        ++stops;
        co_return;
    }

    // Declared before the binding, so the counter is ready before the binding exists and is
    // destroyed after it.
    int stops = 0;
    ParentalPlaybackBinding binding;
};

} // namespace

class ParentalPlaybackBindingTest : public QObject
{
    Q_OBJECT

private:
    ParentalHarness harness;
    MediaContent item = film(u"f1"_s);
    MediaContent other = film(u"f2"_s);

    ParentalEntry entryOf(const MediaContent &content) const
    {
        return harness.controls->resolve(content);
    }

    void unlock() { QVERIFY(harness.authenticate()); }

private Q_SLOTS:
    void init()
    {
        // Every test gets new controls and a freshly stored record, because the harness itself is
        // shared by all tests in the class.
        harness.controls = harness.create();
        harness.loadFixture();
        harness.controls->registerEntries({ ParentalEntry::media(item, u"Ev listesi"_s),
            ParentalEntry::media(other, u"Ev listesi"_s) });
        // The order matters: the denial is an administrator's edit and needs the PIN first. The
        // grant comes last and lets f1 play in spite of its denial, until a lock takes the grant
        // away.
        unlock();
        await(harness.controls->setDenied(entryOf(item).itemKey(), true));
        harness.controls->grant(entryOf(item).itemKey());
    }

    void lockStopsTheSurfaceBeforeTheLoopTurns()
    {
        FakeSurface surface(*harness.controls, item);
        QCOMPARE(surface.stops, 0);
        harness.controls->lock();
        // No event processed since the lock.
        QCOMPARE(surface.stops, 1);
        QVERIFY(surface.binding.stopped());
        // Later notifications while still refused stop nothing more.
        harness.controls->lock();
        QCOMPARE(surface.stops, 1);
    }

    void allowedItemsAreNeverStopped()
    {
        // f2 is not denied, so none of the following changes refuses it, and the surface must not
        // be disturbed by another item's grant.
        FakeSurface surface(*harness.controls, other);
        harness.controls->lock();
        unlock();
        harness.controls->grant(entryOf(item).itemKey());
        await(harness.controls->setChildMode(false));
        QCOMPARE(surface.stops, 0);
    }

    void recordEditAndChildViewStop_data()
    {
        QTest::addColumn<bool>("childView");
        QTest::newRow("record edit") << false;
        QTest::newRow("child view") << true;
    }

    void recordEditAndChildViewStop()
    {
        QFETCH(bool, childView);
        // f2 starts out allowed. Child mode refuses it because nothing has been put on the allowed
        // list, and the other row denies its whole source. Both must lead to exactly one stop.
        FakeSurface surface(*harness.controls, other);
        if (childView)
            await(harness.controls->setChildMode(true));
        else
            await(harness.controls->setDenied(entryOf(other).sourceKey(), true));
        QCOMPARE(surface.stops, 1);
    }

    void grantReArmsTheBinding()
    {
        FakeSurface surface(*harness.controls, item);
        harness.controls->lock();
        QCOMPARE(surface.stops, 1);
        unlock();
        // Once the item is allowed again the stopped state is cleared, so the next lock counts as
        // a new refusal and the total goes from 1 to 2.
        harness.controls->grant(entryOf(item).itemKey());
        QVERIFY(!surface.binding.stopped());
        harness.controls->lock();
        QCOMPARE(surface.stops, 2);
    }

    void refusedAtCreationWaitsForAChange()
    {
        // The grant is gone before the surface exists, so its item is refused from the start.
        // Creation alone asks for no stop; the next notification does, even though the answer has
        // not changed.
        harness.controls->lock();
        FakeSurface surface(*harness.controls, item);
        QTest::qWait(20);
        QCOMPARE(surface.stops, 0);
        harness.controls->lock();
        QCOMPARE(surface.stops, 1);
    }

    void disposedBindingStopsNothing()
    {
        FakeSurface surface(*harness.controls, item);
        surface.binding.dispose();
        harness.controls->lock();
        QCOMPARE(surface.stops, 0);
    }

    void viewFormJudgesItsItem()
    {
        ParentalPlaybackBinding binding(nullptr);
        QSignalSpy stops(&binding, &ParentalPlaybackBinding::stopRequested);
        // Built before the controls of this test were installed: no controls.
        ParentalControls::setInstance(harness.controls.get());
        // This one is built after setInstance, so it follows the installed controls. The earlier
        // one must stay silent through the same lock.
        ParentalPlaybackBinding bound(nullptr);
        QSignalSpy boundStops(&bound, &ParentalPlaybackBinding::stopRequested);
        bound.setItem(MediaItem(item));
        harness.controls->lock();
        QCOMPARE(boundStops.size(), 1);
        QCOMPARE(stops.size(), 0);
        // The instance is only a pointer to controls owned by this test's harness, so it is
        // withdrawn before they can be replaced.
        ParentalControls::setInstance(nullptr);

        // Protection off lets everything play.
        QVERIFY(ParentalPlaybackBinding::allowed(nullptr, MediaItem(item)));
    }
};

QTEST_GUILESS_MAIN(ParentalPlaybackBindingTest)
#include "parental_playback_binding_test.moc"
