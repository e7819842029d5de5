#include "models/media_content.h"

#include <QTest>

class MediaContentTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void placeholder() { QVERIFY(true); }
};

QTEST_GUILESS_MAIN(MediaContentTest)
#include "media_content_test.moc"
