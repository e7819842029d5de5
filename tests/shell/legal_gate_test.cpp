/*
 * Checks the consent step from its texts to its end: how the base and site sets merge, which
 * stored record counts as acceptance, how the gate loads, accepts and reports failures, and how
 * refusing closes the program. GateFixture joins temporary texts, a preference file and a stepping
 * clock to one gate, and counts its callbacks. Focus and scroll rules are checked as plain
 * functions of their arguments, so no window is needed. Only the refusal test starts a whole
 * BootstrapState.
 */
#include "legal_fixtures.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "shell/bootstrap_state.h"
#include "shell/preview_legal_gate_state.h"
#include "shell/vexa_player_app_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

namespace {

// The order of the members matters. The assets come first so that the folder is set before the
// gate exists, and the gate comes last because it points at the preferences and is therefore
// destroyed before them. Its callbacks capture this, so a fixture has to stay where it was built.
struct GateFixture
{
    test::LegalAssets assets;
    QTemporaryDir dir;
    PreferenceStore preferences{ dir.filePath(u"prefs.ini"_s) };
    int accepted = 0;
    int exits = 0;
    // Fixed in UTC with 123 milliseconds, so the stored stamp can be compared as exact text:
    // 2026-01-31T18:04:05.123Z.
    qint64 now = QDateTime(QDate(2026, 1, 31), QTime(18, 4, 5, 123), Qt::UTC).toMSecsSinceEpoch();
    PreviewLegalGateState gate{ PreviewLegalGateState::Dependencies{
        .preferences = &preferences,
        .exit = [this] { ++exits; },
        .onAccepted = [this] { ++accepted; },
        .clock =
            [this] {
                // The time is taken before the step, so the first reading gives 18:04:05.123 and
                // the second 18:04:06.123. A stamp made from a later reading would thus show in
                // the stored record.
                const auto time = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
                now += 1000;
                return time;
            },
    } };

    // Reads the store rather than the gate, so a test sees what was really saved. It is empty
    // until something is stored under the key.
    std::optional<QString> record() const
    {
        return preferences.string(QString::fromUtf16(PreviewLegalGateState::kAcceptanceKey));
    }
};

} // namespace

class LegalGateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Acceptance needs an object whose version equals the current one and whose two members are
    // both strings. Every row is judged against version 2026.2.
    void storedRecordCountsOnlyWhenItMatches_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("equal version")
            << uR"({"version":"2026.2","acceptedAt":"2026-01-31T18:04:05.123Z"})"_s << true;
        // The record has to be parsed: comparing it as text would reject this row.
        QTest::newRow("members in another order")
            << uR"({"acceptedAt":"2026-01-31T18:04:05.123Z","version":"2026.2"})"_s << true;
        QTest::newRow("changed version")
            << uR"({"version":"2026.1","acceptedAt":"2026-01-31T18:04:05.123Z"})"_s << false;
        QTest::newRow("numeric acceptedAt")
            << uR"({"version":"2026.2","acceptedAt":1769882645})"_s << false;
        // The number prints like the current version but is not a string, so it must not match.
        QTest::newRow("numeric version") << uR"({"version":2026.2,"acceptedAt":"x"})"_s << false;
        QTest::newRow("no acceptedAt") << uR"({"version":"2026.2"})"_s << false;
        QTest::newRow("malformed text") << u"{\"version\":\"2026.2\","_s << false;
        QTest::newRow("array") << uR"(["2026.2","2026-01-31T18:04:05.123Z"])"_s << false;
        QTest::newRow("empty text") << QString() << false;
    }

    void storedRecordCountsOnlyWhenItMatches()
    {
        QFETCH(QString, record);
        QFETCH(bool, accepted);
        QCOMPARE(PreviewLegalGateState::isAcceptance(record, u"2026.2"_s), accepted);
        // No record at all is a different case from the empty text in the table, and it must be
        // refused too.
        QVERIFY(!PreviewLegalGateState::isAcceptance(std::nullopt, u"2026.2"_s));
    }

    // The sets merge document by document: a document in the site set replaces the one in the
    // base, and the others stay. Only texts from the base are rewritten for display; a site text
    // is shown as it was written.
    void siteSetWinsAndBaseTextsGetTheDisplayReplacements()
    {
        Json base = Json::object();
        base["version"] = "1";
        base["date"] = "d1";
        // Holds each phrase that gets rewritten. The name with its Turkish suffix needs a rule of
        // its own, because swapping the name alone would leave ’nın where the expected text has
        // ’ın.
        base["terms"] = { { "title", "Şartlar" },
            { "text",
                "Geliştirici ve veri sorumlusu: Vexa Player. Başvuru: old@example.org. "
                "Vexa’nın Vexa uygulaması, Vexa TV Preview / Google TV." } };
        base["privacy"]
            = { { "title", "Gizlilik" }, { "text", "Vexa Player" }, { "url", "https://x" } };
        Json site = Json::object();
        site["version"] = "2";
        // A null date counts as absent, so the base's d1 is used although the version comes from
        // the site.
        site["date"] = nullptr;
        site["privacy"] = { { "title", "Site gizlilik" }, { "text", "Vexa Player aynen" },
            { "url", "https://example.org/gizlilik" } };
        site["support"] = { { "title", "Destek" }, { "text", "Yardım" } };
        // The first contact replaces the second where a base text holds it. The third occurs in
        // none of these texts.
        const auto documents = VexaLegalDocuments::fromJson(base, site,
            LegalContacts{ u"yeni@example.org"_s, u"old@example.org"_s, u"older@example.org"_s });

        QCOMPARE(documents.version(), u"2"_s);
        QCOMPARE(documents.date(), u"d1"_s);
        QCOMPARE(documents.text(u"terms"_s),
            u"Uygulama: VA ZIDA RODAVU. Gizlilik başvuruları: yeni@example.org. VA ZIDA RODAVU’ın "
            u"VA ZIDA RODAVU uygulaması, Google TV / Android TV, Fire TV Stick ve Android "
            u"projeksiyon."_s);
        QCOMPARE(documents.title(u"privacy"_s), u"Site gizlilik"_s);
        QCOMPARE(documents.text(u"privacy"_s), u"Vexa Player aynen"_s);
        QCOMPARE(documents.url(u"privacy"_s), u"https://example.org/gizlilik"_s);
        QCOMPARE(documents.url(u"terms"_s), std::nullopt);
        QVERIFY(documents.hasDocument(u"support"_s));
        QVERIFY(!documents.hasDocument(u"install"_s));

        // Without an address of its own a document shows date and version below its title; with
        // one it shows the address.
        VexaLegalReaderState onlyOnSite(documents, u"support"_s);
        QCOMPARE(onlyOnSite.subtitle(), u"d1 • 2"_s);
        VexaLegalReaderState withAddress(documents, u"privacy"_s);
        QCOMPARE(withAddress.subtitle(), u"https://example.org/gizlilik"_s);
        // A key found in neither set still gives the reader something to show.
        VexaLegalReaderState missing(documents, u"install"_s);
        QVERIFY(!missing.text().isEmpty());
    }

    // Uses no LegalAssets, as that would put the fixture's texts in place of the shipped ones.
    void shippedDocumentsOfferEveryKey()
    {
        const VexaLegalDocuments documents = VexaLegalDocuments::load();
        QVERIFY(!documents.version().isEmpty());
        QVERIFY(!documents.date().isEmpty());
        for (const auto &key :
            { u"terms"_s, u"privacy"_s, u"copyright"_s, u"support"_s, u"install"_s }) {
            QVERIFY2(!documents.title(key).isEmpty(), qPrintable(key));
            // The shipped files may hold the old name, but none of it may be left after the
            // display replacements.
            QVERIFY2(!documents.text(key).contains(u"Vexa"_s), qPrintable(key));
        }
    }

    void acceptingStoresOneRecordAfterTheBoxIsTicked()
    {
        GateFixture fixture;
        fixture.gate.load();
        QVERIFY(fixture.gate.loaded());
        QVERIFY(!fixture.gate.accepted());
        QCOMPARE(fixture.gate.versionLine(), u"Metin sürümü: 2026.2 • 2 Şubat 2026"_s);

        // Without the tick, accept() must neither store a record nor open the gate.
        fixture.gate.accept();
        QVERIFY(!fixture.record());
        QVERIFY(!fixture.gate.accepted());

        fixture.gate.toggleAgreed();
        QVERIFY(fixture.gate.acceptEnabled());
        fixture.gate.accept();
        // The repeated call must do nothing: onAccepted has run once, and the stamp is still the
        // clock's first reading. The checks follow directly, without an event loop, so accept()
        // has to finish before it returns.
        fixture.gate.accept();
        QVERIFY(fixture.gate.accepted());
        QCOMPARE(fixture.accepted, 1);
        QCOMPARE(
            fixture.record(), uR"({"version":"2026.2","acceptedAt":"2026-01-31T18:04:05.123Z"})"_s);
    }

    void acceptanceOnRecordSkipsTheQuestionUntilTheSiteVersionChanges()
    {
        GateFixture fixture;
        fixture.preferences.setString(QString::fromUtf16(PreviewLegalGateState::kAcceptanceKey),
            uR"({"version":"2026.2","acceptedAt":"2026-01-31T18:04:05.123Z"})"_s);
        // A matching record makes load() itself accept and call onAccepted, without a tick.
        fixture.gate.load();
        QVERIFY(fixture.gate.accepted());
        QCOMPARE(fixture.accepted, 1);

        // The base keeps 2026.2, which equals the stored version, while the site moves to 2026.3.
        // The question can come back only if the gate compares the record with the site's version.
        const Json base
            = json::parse(R"({"version":"2026.2","date":"d","terms":{"title":"t","text":"x"}})");
        fixture.assets.write(base, json::parse(R"({"version":"2026.3","date":"d"})"));
        // A second gate on the same preferences stands for the next start of the program. It gets
        // no callbacks, so load() has to work without them.
        PreviewLegalGateState nextStart(
            PreviewLegalGateState::Dependencies{ .preferences = &fixture.preferences });
        nextStart.load();
        QVERIFY(nextStart.loaded());
        QVERIFY(!nextStart.accepted());
    }

    void aFailingWriteShowsItsMessageAndAllowsAnotherTry()
    {
        test::LegalAssets assets;
        QTemporaryDir dir;
        QFile blocker(dir.filePath(u"blocked"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        PreferenceStore unwritable(dir.filePath(u"blocked/prefs.ini"_s));
        PreviewLegalGateState gate(
            PreviewLegalGateState::Dependencies{ .preferences = &unwritable });
        gate.load();
        // The tick is needed to get as far as the write; without it accept() stores nothing and
        // the failure would not be reached.
        gate.toggleAgreed();
        gate.accept();
        QVERIFY(!gate.accepted());
        // The saving state has to end and the button has to get its usual label back, or the
        // viewer could not try again.
        QVERIFY(!gate.saving());
        QCOMPARE(gate.error(), QString::fromUtf16(PreviewLegalGateState::kSaveFailed));
        QCOMPARE(gate.acceptLabel(), u"Kabul et ve devam et"_s);
    }

    void missingDocumentsShowTheLoadFailureUntilARetryFindsThem()
    {
        GateFixture fixture;
        // The base file stays in place, which shows that one missing set is enough to fail the
        // load.
        fixture.assets.remove(QString::fromUtf16(VexaLegalDocuments::kSiteFile));
        fixture.gate.load();
        QVERIFY(!fixture.gate.loaded());
        QCOMPARE(fixture.gate.error(), QString::fromUtf16(PreviewLegalGateState::kLoadFailed));

        // Valid JSON, but an array and not an object, so the load has to fail just as it does for
        // a missing file.
        fixture.assets.writeRaw(QString::fromUtf16(VexaLegalDocuments::kSiteFile), "[1,2]");
        fixture.gate.load();
        QVERIFY(!fixture.gate.loaded());

        fixture.assets.writeRaw(
            QString::fromUtf16(VexaLegalDocuments::kSiteFile), R"({"version":"9","date":"d"})");
        // The same gate loads for the third time, so a failure must not stick: the message from
        // the earlier tries is cleared.
        fixture.gate.load();
        QVERIFY(fixture.gate.loaded());
        QVERIFY(fixture.gate.error().isEmpty());
    }

    void arrowKeysMoveFocusByTheTable_data()
    {
        QTest::addColumn<int>("focused");
        QTest::addColumn<int>("down");
        QTest::addColumn<int>("up");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::newRow("terms") << 0 << 3 << 0 << 0 << 1;
        QTest::newRow("privacy") << 1 << 3 << 1 << 0 << 2;
        QTest::newRow("copyright") << 2 << 3 << 2 << 1 << 2;
        QTest::newRow("check box") << 3 << 4 << 0 << 3 << 3;
        QTest::newRow("accept") << 4 << 4 << 3 << 4 << 5;
        QTest::newRow("refuse") << 5 << 5 << 3 << 4 << 5;
    }

    void arrowKeysMoveFocusByTheTable()
    {
        QFETCH(int, focused);
        QFETCH(int, down);
        QFETCH(int, up);
        QFETCH(int, left);
        QFETCH(int, right);
        QCOMPARE(PreviewLegalGateState::nextFocus(focused, Qt::Key_Down), down);
        QCOMPARE(PreviewLegalGateState::nextFocus(focused, Qt::Key_Up), up);
        QCOMPARE(PreviewLegalGateState::nextFocus(focused, Qt::Key_Left), left);
        QCOMPARE(PreviewLegalGateState::nextFocus(focused, Qt::Key_Right), right);
        // The value -1 means no move, both for a key that is no arrow and when nothing has focus.
        // It differs from staying put, which returns the current index.
        QCOMPARE(PreviewLegalGateState::nextFocus(focused, Qt::Key_Return), -1);
        QCOMPARE(PreviewLegalGateState::nextFocus(-1, Qt::Key_Down), -1);
    }

    // One key press moves the text by 160, held between 0 and maxY. Down from 400 would reach 560
    // and stops at 500; Up from 100 would reach -60 and stops at 0. Down at the very end goes to
    // the close button instead.
    void readerKeysScrollAndReachTheCloseButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<qreal>("y");
        QTest::addColumn<qreal>("maxY");
        QTest::addColumn<VexaLegalReaderState::ReadingAction>("action");
        QTest::addColumn<qreal>("target");
        using A = VexaLegalReaderState::ReadingAction;
        QTest::newRow("down scrolls") << int(Qt::Key_Down) << 0.0 << 500.0 << A::Scroll << 160.0;
        QTest::newRow("down clamps") << int(Qt::Key_Down) << 400.0 << 500.0 << A::Scroll << 500.0;
        QTest::newRow("down at the end")
            << int(Qt::Key_Down) << 500.0 << 500.0 << A::FocusClose << 500.0;
        QTest::newRow("up clamps") << int(Qt::Key_Up) << 100.0 << 500.0 << A::Scroll << 0.0;
        QTest::newRow("up at the start stays")
            << int(Qt::Key_Up) << 0.0 << 500.0 << A::Scroll << 0.0;
        // A negative maxY means that the text has no height yet, so the key is swallowed and
        // neither scrolls nor moves focus.
        QTest::newRow("not laid out") << int(Qt::Key_Down) << 0.0 << -1.0 << A::Consume << 0.0;
        QTest::newRow("right") << int(Qt::Key_Right) << 0.0 << 500.0 << A::FocusClose << 160.0;
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0.0 << 500.0 << A::Ignore << 160.0;
    }

    void readerKeysScrollAndReachTheCloseButton()
    {
        QFETCH(int, key);
        QFETCH(qreal, y);
        QFETCH(qreal, maxY);
        QFETCH(VexaLegalReaderState::ReadingAction, action);
        QFETCH(qreal, target);
        const auto documents = VexaLegalDocuments::fromJson(Json::object(), Json::object());
        VexaLegalReaderState reader(documents, u"terms"_s);
        QCOMPARE(reader.readingAction(key, y, maxY), action);
        // A target has meaning only for Scroll, so the value in the other rows is not compared.
        if (action == VexaLegalReaderState::ReadingAction::Scroll)
            QCOMPARE(reader.scrollTarget(key, y, maxY), target);
    }

    void refusingEndsTheProgramAfterTheWorkerIsJoined()
    {
        test::LegalAssets assets;
        QTemporaryDir dir;
        PreferenceStore preferences(dir.filePath(u"prefs.ini"_s));
        MemorySecureStore secureStore;
        bool closedFirst = false;
        int closeRequests = 0;
        // The close callback needs the object that is being built with it, so it goes through a
        // pointer that is set right after construction and before start().
        BootstrapState *bootstrapPointer = nullptr;
        BootstrapState bootstrap(BootstrapState::Dependencies{
            .secureStore = &secureStore,
            .preferences = &preferences,
            .databaseOptions = { .folder = dir.filePath(u"data"_s) },
            .requestClose =
                [&] {
                    ++closeRequests;
                    // Read at the moment of the request, because a check after the wait could not
                    // tell which of the two came first.
                    closedFirst = bootstrapPointer->database()->isClosed();
                },
        });
        bootstrapPointer = &bootstrap;
        bootstrap.start();
        QTRY_COMPARE_WITH_TIMEOUT(bootstrap.phase(), BootstrapState::Phase::Ready, 20000);
        PreviewLegalGateState *gate = bootstrap.app()->legalGate();
        gate->load();
        QVERIFY(!gate->accepted());

        gate->exit();
        // A second refusal while the first is still closing must not ask for another close.
        gate->exit();
        QTRY_COMPARE_WITH_TIMEOUT(closeRequests, 1, 20000);
        QVERIFY(closedFirst);
        // The wait above ends at the first request, so this pause gives a wrong second one time to
        // arrive before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(closeRequests, 1);
    }
};

// A core application is enough here, since these tests open no window.
QTEST_GUILESS_MAIN(LegalGateTest)
#include "legal_gate_test.moc"
