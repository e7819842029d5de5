#pragma once

// A navigator over a real page stack in a window, with the run's services:
// for view tests of pages and dialogs that are opened by name.

#include "shell/navigator.h"
#include "support/app_fixture.h"
#include "support/view_harness.h"

namespace vexa::test {

class ScreenFixture
{
public:
    explicit ScreenFixture(QSize size = QSize(1280, 720))
        : harness(size)
    {
        Navigator::setInstance(&navigator);
        harness.load(QStringLiteral("NavigatorStack"));
    }

    ~ScreenFixture()
    {
        running.clear();
        // Closed dialogs delete themselves later; let them go first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete harness.root;
        harness.root = nullptr;
        Navigator::setInstance(nullptr);
    }

    // Opens a page or dialog by name with `app` and the given properties;
    // the await is kept until the fixture goes.
    QCoro::Task<QVariant> *open(const QString &name, QVariantMap properties, bool dialog = false)
    {
        properties.insert(QStringLiteral("app"), QVariant::fromValue(services.app.get()));
        running.push_back(std::make_unique<QCoro::Task<QVariant>>(
            dialog ? navigator.showDialog(name, properties) : navigator.push(name, properties)));
        QCoreApplication::processEvents();
        return running.back().get();
    }

    // Types text into the focused item, one key event per character.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            QTest::sendKeyEvent(
                QTest::Click, &harness.window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QCoreApplication::processEvents();
    }

    AppFixture services;
    Navigator navigator{ nullptr };
    ViewHarness harness;
    std::vector<std::unique_ptr<QCoro::Task<QVariant>>> running;
};

} // namespace vexa::test
