#pragma once

// Pages of the title details in a real window over a navigator, with the
// services of one run, and a recorder for the callbacks views are given.

#include "models/media_item.h"
#include "shell/navigator.h"
#include "support/app_fixture.h"
#include "support/view_harness.h"

#include <QJSValue>

#include <vector>

namespace vexa::test {

class CallbackRecorder : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void record(const vexa::MediaItem &item) { items.append(item); }
    QList<MediaItem> items;
};

struct DetailsViewFixture
{
    AppFixture app;
    Navigator navigator{ nullptr };
    ViewHarness harness;
    CallbackRecorder played;
    CallbackRecorder details;
    std::vector<QCoro::Task<QVariant>> running;

    explicit DetailsViewFixture(QSize size = QSize(1280, 800))
        : harness(size)
    {
        Navigator::setInstance(&navigator);
        harness.load(QStringLiteral("NavigatorStack"));
        harness.engine.globalObject().setProperty(
            QStringLiteral("played"), harness.engine.newQObject(&played));
        harness.engine.globalObject().setProperty(
            QStringLiteral("details"), harness.engine.newQObject(&details));
        QQmlEngine::setObjectOwnership(&played, QQmlEngine::CppOwnership);
        QQmlEngine::setObjectOwnership(&details, QQmlEngine::CppOwnership);
    }

    ~DetailsViewFixture() { Navigator::setInstance(nullptr); }

    // A JS function that records the item it is called with.
    QJSValue handler(const QString &recorder)
    {
        return harness.engine.evaluate(
            QStringLiteral("(function(item) { %1.record(item) })").arg(recorder));
    }

    QQuickItem *push(const QString &name, QVariantMap properties)
    {
        properties.insert(QStringLiteral("app"), QVariant::fromValue(app.app.get()));
        running.push_back(navigator.push(name, properties));
        return navigator.currentPage();
    }
};

} // namespace vexa::test
