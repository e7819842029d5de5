/*
 * Checks how AppLanguage picks a language, translates texts and genres, and keeps the user's
 * choice. The choice is either a stored code or, when none is stored, the device locale, which the
 * fixture supplies through a callback. Turkish texts serve as the lookup keys, so Turkish returns
 * its input and the other languages read a row of the translation table. The last test checks the
 * table itself, on which the lookups rest.
 */
#include "platform/preference_store.h"
#include "shell/app_language.h"
#include "shell/translation_table.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

class LanguageTest : public QObject
{
    Q_OBJECT

private:
    // Member order matters: preferences needs dir, and language keeps using preferences, so it is
    // declared later and destroyed earlier. A stored code given to the constructor imitates an
    // earlier run.
    struct Fixture
    {
        QTemporaryDir dir;
        std::unique_ptr<PreferenceStore> preferences;
        AppLanguage language{ nullptr };
        QLocale device{ u"tr_TR"_s };

        explicit Fixture(
            const QString &deviceLocale = u"tr_TR"_s, std::optional<QString> stored = std::nullopt)
            : preferences(std::make_unique<PreferenceStore>(dir.filePath(u"prefs.ini"_s)))
            , device(deviceLocale)
        {
            // Has to be written before initialize(), which reads the stored choice only once.
            if (stored)
                preferences->setString(u"qy.language.v1"_s, *stored);
            // Returns the member afresh on each call, so a test can change the device language by
            // assigning to device. The callback captures this, so the fixture has to stay where it
            // was built.
            language.setDeviceLocale([this] { return device; });
            language.initialize(preferences.get());
        }
    };

private Q_SLOTS:
    // An empty choice means automatic. The region is ignored, so de_AT gives de, and a device
    // language without a translation, such as Italian, gives en.
    void resolveFollowsTheChoiceOrTheDevice_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("expected");
        QTest::newRow("automatic Turkish") << QString() << u"tr_TR"_s << u"tr"_s;
        QTest::newRow("automatic Austrian German") << QString() << u"de_AT"_s << u"de"_s;
        QTest::newRow("automatic Italian") << QString() << u"it_IT"_s << u"en"_s;
        QTest::newRow("automatic Canadian French") << QString() << u"fr_CA"_s << u"fr"_s;
        QTest::newRow("automatic Mexican Spanish") << QString() << u"es_MX"_s << u"es"_s;
        QTest::newRow("fixed Spanish on a Turkish device") << u"es"_s << u"tr_TR"_s << u"es"_s;
        QTest::newRow("fixed Turkish on an Italian device") << u"tr"_s << u"it_IT"_s << u"tr"_s;
        // A stored code that is not supported leads to English and not to the device language:
        // "it" on a German device gives en, not de.
        QTest::newRow("stored unsupported code") << u"it"_s << u"de_DE"_s << u"en"_s;
        QTest::newRow("stored damaged code") << u"x!"_s << u"tr_TR"_s << u"en"_s;
    }

    void resolveFollowsTheChoiceOrTheDevice()
    {
        QFETCH(QString, choice);
        QFETCH(QString, device);
        QFETCH(QString, expected);
        // QString columns cannot hold "no value", so the empty text is turned into nullopt here.
        const std::optional<QString> code
            = choice.isEmpty() ? std::nullopt : std::optional<QString>(choice);
        QCOMPARE(AppLanguage::resolve(code, QLocale(device)), expected);
    }

    void lookUpsInEveryLanguage_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Turkish needs no table, because the keys are the Turkish texts themselves.
        QTest::newRow("tr returns its input") << u"tr_TR"_s << u"Kanallar"_s << u"Kanallar"_s;
        QTest::newRow("tr leaves a key as is") << u"tr_TR"_s << u"Dil"_s << u"Dil"_s;
        QTest::newRow("en via Italian device") << u"it_IT"_s << u"Kanallar"_s << u"Channels"_s;
        QTest::newRow("de with region") << u"de_AT"_s << u"Ana Sayfa"_s << u"Startseite"_s;
        QTest::newRow("fr") << u"fr_FR"_s << u"Otomatik (cihaz dili)"_s
                            << u"Automatique (langue de l’appareil)"_s;
        QTest::newRow("es") << u"es_ES"_s << u"Arayüz ve içerik dili"_s
                            << u"Idioma de la interfaz y del contenido"_s;
        QTest::newRow("en long row")
            << u"en_US"_s
            << u"Listemde canlı kanal yok. Kanal kartına basılı tutarak ekleyebilirsin."_s
            << u"No live channels in My list. Hold a channel card to add it."_s;
        QTest::newRow("de shared pair")
            << u"de_DE"_s << u"Listem’e ekle"_s << u"Zur Liste hinzufügen"_s;
        // The key is spelled with a non-breaking hyphen, while the French text uses a plain one.
        // The next row shows that the plain spelling finds nothing and comes back unchanged.
        QTest::newRow("fr non-breaking hyphen key")
            << u"fr_FR"_s << u"Yalnız Wi‑Fi / Ethernet"_s << u"Wi-Fi / Ethernet uniquement"_s;
        QTest::newRow("plain hyphen is not the key")
            << u"fr_FR"_s << u"Yalnız Wi-Fi / Ethernet"_s << u"Yalnız Wi-Fi / Ethernet"_s;
        QTest::newRow("text without a row") << u"de_DE"_s << u"Oynatma listesi güncelleniyor…"_s
                                            << u"Oynatma listesi güncelleniyor…"_s;
        // Keys are matched with their case: "Kanallar" has a row, "kanallar" does not.
        QTest::newRow("case counts") << u"en_US"_s << u"kanallar"_s << u"kanallar"_s;
    }

    void lookUpsInEveryLanguage()
    {
        QFETCH(QString, device);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Fixture fixture(device);
        QCOMPARE(fixture.language.qyText(text), expected);
    }

    // A genre is first turned into its Turkish name and then translated like any other text: Crime
    // becomes Suç, which becomes Krimi in German. A genre outside the table is returned as it
    // came.
    void genresMapThroughTheirTurkishForm_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tr Crime") << u"tr_TR"_s << u"Crime"_s << u"Suç"_s;
        QTest::newRow("de Crime") << u"de_DE"_s << u"Crime"_s << u"Krimi"_s;
        // Spellings with and without the hyphen are both accepted, and the result follows the
        // target language rather than the input.
        QTest::newRow("en Science-Fiction")
            << u"en_GB"_s << u"Science-Fiction"_s << u"Science Fiction"_s;
        QTest::newRow("de Science Fiction")
            << u"de_DE"_s << u"Science Fiction"_s << u"Science-Fiction"_s;
        QTest::newRow("es Western") << u"es_ES"_s << u"Western"_s << u"Wéstern"_s;
        QTest::newRow("outside the table") << u"fr_FR"_s << u"Biography"_s << u"Biography"_s;
    }

    void genresMapThroughTheirTurkishForm()
    {
        QFETCH(QString, device);
        QFETCH(QString, genre);
        QFETCH(QString, expected);
        Fixture fixture(device);
        QCOMPARE(fixture.language.qyGenre(genre), expected);
    }

    void selectStoresNotifiesAndRefusesUnsupportedCodes()
    {
        Fixture fixture(u"en_US"_s);
        QSignalSpy changed(&fixture.language, &AppLanguage::changed);
        const int revision = fixture.language.revision();

        // An unsupported code is dropped without a signal and without touching the preferences.
        fixture.language.select(u"it"_s);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!fixture.preferences->contains(u"qy.language.v1"_s));

        fixture.language.select(u"de"_s);
        QCOMPARE(changed.count(), 1);
        QVERIFY(fixture.language.revision() > revision);
        QCOMPARE(fixture.language.code(), u"de"_s);
        QCOMPARE(fixture.preferences->string(u"qy.language.v1"_s), u"de"_s);
        QCOMPARE(fixture.language.locale().language(), QLocale::German);

        // Going back to automatic removes the stored entry instead of writing an empty one, so the
        // en_US device decides again.
        fixture.language.select(std::nullopt);
        QCOMPARE(changed.count(), 2);
        QVERIFY(!fixture.preferences->contains(u"qy.language.v1"_s));
        QCOMPARE(fixture.language.code(), u"en"_s);
    }

    void initializeReadsTheStoredChoiceOnce()
    {
        Fixture fixture(u"tr_TR"_s, u"fr"_s);
        QVERIFY(fixture.language.isInitialized());
        QCOMPARE(fixture.language.code(), u"fr"_s);
        QCOMPARE(fixture.language.choice(), u"fr"_s);

        // Changes the store behind the object's back. A second initialize() must neither read it
        // again nor emit a signal.
        fixture.preferences->setString(u"qy.language.v1"_s, u"es"_s);
        QSignalSpy changed(&fixture.language, &AppLanguage::changed);
        fixture.language.initialize(fixture.preferences.get());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(fixture.language.code(), u"fr"_s);
    }

    void deviceLanguageChangesReachOnlyTheAutomaticChoice()
    {
        Fixture fixture(u"tr_TR"_s);
        QSignalSpy changed(&fixture.language, &AppLanguage::changed);
        fixture.device = QLocale(u"de_DE"_s);
        QEvent localeChange(QEvent::LocaleChange);
        // sendEvent() delivers the event before it returns, so the signal count can be checked
        // without waiting.
        QCoreApplication::sendEvent(QCoreApplication::instance(), &localeChange);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(fixture.language.code(), u"de"_s);

        fixture.language.select(u"es"_s);
        // Selecting a language emits the signal as well, so the spy is emptied before the second
        // device change.
        changed.clear();
        fixture.device = QLocale(u"fr_FR"_s);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &localeChange);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(fixture.language.code(), u"es"_s);
    }

    void everyKeyHasFourTranslations()
    {
        const auto &table = translationTable();
        const QStringList &keys = translationKeys();
        QCOMPARE(keys.size(), 149);
        // The table holds one row per distinct key. A key listed twice would make it smaller than
        // the list, so equal sizes rule out duplicates.
        QCOMPARE(table.size(), keys.size());
        for (const QString &key : keys) {
            const TranslationRow &row = table.value(key);
            for (const QString &translation : row) {
                // The key is printed on failure, as the loop would otherwise not tell which row is
                // at fault.
                QVERIFY2(!translation.trimmed().isEmpty(), qPrintable(key));
                QVERIFY2(translation == translation.trimmed(), qPrintable(key));
            }
        }
        // These pairs are separate keys for the same meaning and must not drift apart in
        // translation.
        QCOMPARE(table.value(u"Ana sayfa"_s), table.value(u"Ana Sayfa"_s));
        QCOMPARE(table.value(u"Listem’e ekle"_s), table.value(u"Listeme ekle"_s));
        QCOMPARE(table.value(u"Bu içerik için açıklama bulunamadı."_s),
            table.value(u"Bu içerik için açıklama bilgisi yok."_s));
        // qyGenre() looks up the Turkish name in this table, so a genre without a row would stay
        // untranslated.
        for (const QString &turkish : genreNames())
            QVERIFY2(table.contains(turkish), qPrintable(turkish));
    }
};

QTEST_GUILESS_MAIN(LanguageTest)
#include "language_test.moc"
