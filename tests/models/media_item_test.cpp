// Items as views see them: values that QML reads, passes on and hands back
// to C++ unchanged.

#include "models/media_item.h"
#include "playlist/m3u_parser.h"
#include "shell/vexa_qml_module.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

using namespace vexa;
using namespace Qt::Literals::StringLiterals;

class MediaItemTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripThroughQml()
    {
        MediaFromUriOptions series;
        // Season and episode are never set as options; the S02E05 in this title is what the
        // expected 2 and 5 go with.
        series.title = u"Kayıp Şehir S02E05"_s;
        series.group = u"Dizi | Macera"_s;
        series.artworkUri = u"http://127.0.0.1/a.jpg"_s;
        MediaItemListModel model;
        // The second item gets a URI and no options, so the true expected for its live flag has to
        // be worked out from the address alone.
        model.setItems({ mediaFromUri(u"http://127.0.0.1/series/x/5.mkv"_s, series),
            mediaFromUri(u"http://127.0.0.1/live/7.ts"_s) });

        QQmlEngine engine;
        registerVexaQmlModule(&engine);
        QQmlComponent component(&engine);
        // Row 5 lies past the end of a two-row model: at() must then hand QML an item whose valid
        // is false, not undefined.
        component.setData(R"(
            import QtQml
            import Vexa
            QtObject {
                required property MediaItemListModel model
                property var first: model.at(0)
                property string shown: first.displayTitle + "|" + first.seasonNumber + "|"
                    + first.episodeNumber + "|" + model.at(1).live + "|" + model.at(5).valid
                    + "|" + model.count
            })",
            QUrl());
        // The QML side holds only a pointer to the model, which is declared before the engine and
        // so outlives both the engine and this object.
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({ { u"model"_s, QVariant::fromValue(&model) } }));
        QVERIFY2(object, qPrintable(component.errorString()));
        const MediaItem first = model.at(0);
        QCOMPARE(
            object->property("shown").toString(), first.displayTitle() + u"|2|5|true|false|2"_s);
        // The var property has carried the item as a QVariant; equality shows that nothing was
        // lost on the way through QML.
        QCOMPARE(object->property("first").value<MediaItem>(), first);
        QCOMPARE(first.get().id(), model.items().at(0).id());
    }
};

QTEST_MAIN(MediaItemTest)
#include "media_item_test.moc"
