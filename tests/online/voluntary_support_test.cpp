/*
 * Drives the voluntary support page in a real window and checks its notice, its disabled tiers,
 * how it is left and which texts follow the app language. Each test builds a Host, whose open()
 * creates a NavigatorStack, shows the page over it and returns once the page can be found. The end
 * of the page reaches the test through one shared flag, which a coroutine sets after awaiting the
 * page.
 */
#include "online/voluntary_support.h"

#include "shell/app_language.h"
#include "shell/navigator.h"
#include "support/view_harness.h"

#include <QQmlComponent>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {

const QString kNotice = u"Gönüllü destek ödemeleri henüz kullanıma açılmadı. VA ZIDA RODAVU’ı "
                        u"destek vermeden kullanmaya devam edebilirsiniz."_s;

struct Host
{
    test::ViewHarness harness;
    // Shared with the page's await, which a later host's navigator may end.
    std::shared_ptr<bool> closed = std::make_shared<bool>(false);

    bool open()
    {
        // The created item outlives this local component. If the QML fails to load or its root is
        // no item, the cast gives null and open() returns false.
        QQmlComponent component(&harness.engine);
        component.setData("import QtQuick\nimport Vexa\nNavigatorStack { initialItem: Item {} }\n",
            QUrl(u"qrc:/online-test/Host.qml"_s));
        harness.root = qobject_cast<QQuickItem *>(component.create());
        if (!harness.root)
            return false;
        harness.root->setParentItem(harness.window.contentItem());
        harness.root->setSize(harness.window.size());
        harness.window.show();
        if (!QTest::qWaitForWindowExposed(&harness.window))
            return false;
        harness.root->forceActiveFocus();
        // The returned task is dropped: a QCoro coroutine starts at once and runs on without it,
        // so open() does not wait for the page to close.
        showing(showVoluntarySupport(nullptr), closed);
        return QTest::qWaitFor([this] { return harness.find(u"voluntary-support"_s); });
    }

    // Static, with the flag taken by value, so the coroutine holds its own reference and can
    // resume after its Host is gone.
    static QCoro::Task<> showing(QCoro::Task<> page, std::shared_ptr<bool> closed)
    {
        co_await std::move(page);
        *closed = true;
    }
};

} // namespace

class VoluntarySupportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noticeShowsFromTheFirstFrameOfEveryOpening()
    {
        // Each round destroys its Host before the next begins, so a notice that appeared only on
        // the first opening would fail in round two.
        for (int opening = 0; opening < 2; ++opening) {
            Host host;
            QVERIFY(host.open());
            // No event has run since the page was made.
            QCOMPARE(host.harness.text(u"support-message"_s), kNotice);
            QCOMPARE(VoluntarySupport::instance()->message(), kNotice);
        }
    }

    void tiersAreDisabledAndEnterLeaves()
    {
        Host host;
        QVERIFY(host.open());
        QTRY_VERIFY(host.harness.hasFocus(u"support-continue"_s));
        const QStringList keys{ u"vexa_support_small"_s, u"vexa_support_medium"_s,
            u"vexa_support_large"_s };
        const QStringList names{ u"Küçük destek"_s, u"Orta destek"_s, u"Büyük destek"_s };
        for (int tier = 0; tier < 3; ++tier) {
            QQuickItem *button = host.harness.find(keys[tier]);
            QVERIFY(button);
            QVERIFY(!button->isEnabled());
            QCOMPARE(
                button->property("text").toString(), names[tier] + u" · Henüz kullanılamıyor"_s);
            // A click on a disabled tier must leave the page open; the key is printed on failure
            // to tell which tier closed it.
            host.harness.click(button);
            QVERIFY2(!*host.closed, qPrintable(keys[tier]));
        }
        QVERIFY(!*host.closed);
        // Keyboard focus never lands on a tier.
        for (int step = 0; step < 4; ++step) {
            host.harness.press(Qt::Key_Tab);
            for (const QString &key : keys)
                QVERIFY(!host.harness.hasFocus(key));
        }
        // The Tab presses may have moved the focus, so it is put back before Return is sent.
        host.harness.find(u"support-continue"_s)->forceActiveFocus();
        host.harness.press(Qt::Key_Return);
        QTRY_VERIFY(*host.closed);
    }

    void onlyTheTitleFollowsTheLanguage()
    {
        AppLanguage::instance()->select(u"en"_s);
        Host host;
        QVERIFY(host.open());
        QCOMPARE(host.harness.text(u"app-bar-title"_s), u"Voluntary support"_s);
        QCOMPARE(host.harness.text(u"support-heading"_s),
            u"VA ZIDA RODAVU’ın geliştirilmesine destek olun"_s);
        QCOMPARE(
            host.harness.text(u"vexa_support_small"_s), u"Küçük destek · Henüz kullanılamıyor"_s);
        // The language belongs to a process-wide instance that outlives this test, so Turkish is
        // selected again.
        AppLanguage::instance()->select(u"tr"_s);
    }
};

QTEST_MAIN(VoluntarySupportTest)
#include "voluntary_support_test.moc"
