/*
 * Each test object comes from a maker function and is deleted before the next is made; the
 * failures of all runs add up to an exit code of 0 or 1.
 */
#include <QCoreApplication>
#include <QTest>

#include <memory>

QObject *makeCatalogMetadataTest();
QObject *makeMediaContentTest();
QObject *makeRecordsTest();
QObject *makeCatalogDecodingTest();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    for (auto make : { makeCatalogMetadataTest, makeMediaContentTest, makeRecordsTest,
             makeCatalogDecodingTest }) {
        std::unique_ptr<QObject> test(make());
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
