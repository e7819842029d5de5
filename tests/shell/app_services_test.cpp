// The services of a run over a real library: one shared parental instance,
// and a host channel that may be missing without breaking a screen.

#include "parental/parental_controls.h"
#include "platform/host_services.h"
#include "support/app_fixture.h"

#include <QTest>

using namespace vexa;

class AppServicesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sharedServicesWithoutHost()
    {
        {
            test::AppFixture fixture;
            QCOMPARE(fixture.app->services(), fixture.services.get());
            QCOMPARE(ParentalControls::instance(), fixture.services->parental());
            // No host program: full screen is refused rather than hanging.
            QVERIFY(!test::await(fixture.services->host().window().setFullscreen(true)));
            test::await(fixture.services->parental()->initialize());
            QVERIFY(fixture.services->parental()->loaded());
        }
        QCOMPARE(ParentalControls::instance(), nullptr);
    }
};

QTEST_MAIN(AppServicesTest)
#include "app_services_test.moc"
