/*
 * Simulates pictures that ask for redraws at a steady rate and measures how well FramePacer
 * gathers them into shared window frames. Time is just a number in microseconds handed to the
 * pacer, so no timer runs and the results repeat exactly. A request returns the sources to draw
 * now, or nothing when it is held; a held one comes out of due() once the deadline is reached.
 * Sources are plain addresses that tell the pictures apart.
 */
#include "playback/frame_pacer.h"

#include <QTest>

#include <algorithm>
#include <map>

using vexa::FramePacer;

namespace {

struct Picture
{
    qint64 interval = 0; // microseconds
    // Time of the picture's first request; the following ones come one interval apart.
    qint64 phase = 0;
};

struct Outcome
{
    int windowFrames = 0;
    int requests = 0;
    int lateFrames = 0; // drawn after the picture's next request was due
    qint64 longestWait = 0;
};

// Plays the pictures for the span, answering the pacer's deadline as a
// timer would, and checks every request is drawn.
Outcome play(const std::vector<Picture> &pictures, qint64 span)
{
    FramePacer pacer;
    Outcome outcome;
    std::vector<qint64> next;
    for (const Picture &picture : pictures)
        next.push_back(picture.phase);
    // An entry here means the picture has asked and was not drawn since.
    std::map<FramePacer::Source, qint64> asked; // held request -> when
    // The element's address is its identity and is cast back to a Picture when drawn, so the list
    // must not change during the run.
    const auto keyOf = [&pictures](size_t i) { return static_cast<const void *>(&pictures[i]); };
    const auto drawn = [&](const std::vector<FramePacer::Source> &sources, qint64 now) {
        // Nothing to draw means the request is held, and the window draws no frame for it.
        if (sources.empty())
            return;
        // One frame for the whole list, however many sources it holds; this sharing is what the
        // test measures.
        ++outcome.windowFrames;
        for (FramePacer::Source source : sources) {
            const auto found = asked.find(source);
            // Drawn along with the others without an open request, so there is no wait to measure.
            if (found == asked.end())
                continue;
            const qint64 wait = now - found->second;
            outcome.longestWait = std::max(outcome.longestWait, wait);
            const auto *picture = static_cast<const Picture *>(source);
            if (wait >= picture->interval)
                ++outcome.lateFrames;
            asked.erase(found);
        }
    };
    for (;;) {
        // The picture that asks next; when two are due at the same moment, the one listed first
        // goes first.
        const size_t i = size_t(std::min_element(next.begin(), next.end()) - next.begin());
        const std::optional<qint64> deadline = pacer.deadline();
        // A deadline that falls together with a request is answered first. The other way round, a
        // picture held until its own next request would count as late. The loop then asks for the
        // deadline again, as due() may have moved it.
        if (deadline && *deadline <= next[i]) {
            drawn(pacer.due(*deadline), *deadline);
            continue;
        }
        const qint64 now = next[i];
        // Ends at the first request past the span. With one picture at 33,333 µs over ten seconds,
        // requests run from 0 to 9,999,900, which makes 301 and explains the slack in the frame
        // limits.
        if (now > span)
            break;
        if (asked.contains(keyOf(i)))
            ++outcome.lateFrames; // its previous picture was never drawn
        asked[keyOf(i)] = now;
        ++outcome.requests;
        // When the pacer answers at once, the request just noted is drawn with a wait of zero.
        drawn(pacer.request(keyOf(i), now), now);
        next[i] += pictures[i].interval;
    }
    return outcome;
}

constexpr qint64 kSecond = 1'000'000;
// Whole microseconds: 33,333.
constexpr qint64 k30 = kSecond / 30;

} // namespace

class FramePacerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void picturesShareWindowFrames_data()
    {
        QTest::addColumn<std::vector<Picture>>("pictures");
        QTest::addColumn<double>("mostFramesPerSecond");
        QTest::addColumn<qint64>("longestWait");

        // With nobody to share with, holding would only add delay, so no wait at all is allowed.
        QTest::newRow("one picture, drawn at once")
            << std::vector<Picture>{ { k30, 0 } } << 30.5 << qint64(0);
        // Four pictures ask 120 times a second and may cost about 30 frames. The longest wait is
        // 0.6 of the interval, 19,999 rounded down, plus 1: 20,000 µs. All phases lie within that.
        QTest::newRow("four at 30 fps, close phases")
            << std::vector<Picture>{ { k30, 0 }, { k30, 4000 }, { k30, 9000 }, { k30, 15000 } }
            << 31.0 << qint64(k30 * 0.6) + 1;
        // The phases reach 26,000 µs, further than the 20,000 a picture may be held, so one frame
        // per round is not enough and the limit is higher.
        QTest::newRow("four at 30 fps, spread phases")
            << std::vector<Picture>{ { k30, 0 }, { k30, 8000 }, { k30, 17000 }, { k30, 26000 } }
            << 41.0 << qint64(k30 * 0.6) + 1;
        // The wait is bounded by the slower picture, 24,001 µs. That exceeds the faster one's
        // interval of 20,000, which is why late frames are counted separately.
        QTest::newRow("50 and 25 fps")
            << std::vector<Picture>{ { kSecond / 50, 0 }, { kSecond / 25, 7000 } } << 50.5
            << qint64(kSecond / 25 * 0.6) + 1;
        QTest::newRow("30 and 25 fps drift through every phase")
            << std::vector<Picture>{ { k30, 0 }, { kSecond / 25, 3000 } } << 31.0
            << qint64(kSecond / 25 * 0.6) + 1;
    }

    // However the pictures' frames fall, each is drawn before its next one
    // and within its hold, and the window draws fewer frames than asked.
    void picturesShareWindowFrames()
    {
        QFETCH(std::vector<Picture>, pictures);
        QFETCH(double, mostFramesPerSecond);
        QFETCH(qint64, longestWait);

        const Outcome outcome = play(pictures, 10 * kSecond);
        // Covers both kinds of lateness: a picture drawn after its next request was due, and one
        // replaced before it was drawn.
        QCOMPARE(outcome.lateFrames, 0);
        QVERIFY2(
            outcome.longestWait <= longestWait, qPrintable(QString::number(outcome.longestWait)));
        QVERIFY2(outcome.windowFrames <= mostFramesPerSecond * 10,
            qPrintable(QString::number(outcome.windowFrames)));
    }

    // A picture that stops (buffering, closed) leaves the other drawn at
    // once again; one removed never comes back in a frame.
    void aPictureThatStopsNoLongerHoldsTheOther()
    {
        FramePacer pacer;
        int a = 0, b = 0;
        qint64 now = 0;
        // A few rounds with both pictures let the pacer see two that play. The call to due() at
        // the end of each round releases whatever is still held.
        for (int frame = 0; frame < 5; ++frame, now += k30) {
            pacer.request(&a, now);
            pacer.request(&b, now + 5000);
            pacer.due(now + k30);
        }
        QVERIFY(pacer.request(&a, now).empty()); // both play: held
        pacer.due(now + k30);
        // One past the idle time since the last request: the silent picture no longer counts, so
        // the other is not held for it.
        now += FramePacer::kIdle + 1;
        QCOMPARE(pacer.request(&a, now), std::vector<FramePacer::Source>{ &a });

        pacer.request(&b, now + 1000);
        pacer.request(&a, now + k30);
        QVERIFY(pacer.deadline());
        pacer.remove(&b);
        // Late enough for everything held to come out. The removed source must be missing, since
        // its owner may be gone and the pointer with it.
        const std::vector<FramePacer::Source> drawn = pacer.due(now + 2 * k30);
        QVERIFY(std::find(drawn.begin(), drawn.end(), &b) == drawn.end());
    }
};

QTEST_GUILESS_MAIN(FramePacerTest)
#include "frame_pacer_test.moc"
