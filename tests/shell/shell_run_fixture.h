/*
 * Builds a VexaPlayerRun on the harness's engine and window, so tests drive the real shell with
 * the harness's keys and lookups. Construction only prepares the run, so a test can still change
 * stores and preferences; start() then shows the window, and waitForFrame() waits until the
 * bootstrap is ready.
 */
#pragma once

// A whole run of the shell in a window: temporary stores, shipped legal
// texts from a temporary folder and a media engine that always starts.

#include "legal_fixtures.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "shell/app_language.h"
#include "shell/bootstrap_state.h"
#include "shell/vexa_player_app_state.h"
#include "shell/vexa_player_run.h"
#include "support/view_harness.h"

#include <QTemporaryDir>

namespace vexa::test {

class ShellRunFixture
{
public:
    explicit ShellRunFixture(QSize size = QSize(1280, 720), bool shippedTexts = false)
        : harness(size)
    {
        // With shippedTexts no assets are made and the pointer stays null, so the program's own
        // legal texts are used.
        if (!shippedTexts)
            assets = std::make_unique<LegalAssets>();
        auto store = std::make_unique<MemorySecureStore>();
        // The run takes ownership of the store below. This pointer lets tests change its
        // behaviour, and it is valid only while the run keeps the store.
        secureStore = store.get();
        VexaPlayerRun::Options options{
            .qmlEngine = &harness.engine,
            .window = &harness.window,
            .requestClose = [this] { ++closeRequests; },
            .preferences = std::make_unique<PreferenceStore>(dir.filePath(QStringLiteral("p.ini"))),
            .secureStore = std::move(store),
            .databaseOptions = { .folder = dir.filePath(QStringLiteral("data")) },
            .startMediaEngine = [] { return std::optional<QString>(); },
        };
        run = std::make_unique<VexaPlayerRun>(std::move(options));
    }

    ~ShellRunFixture()
    {
        // The run uses the harness's engine and window, so it goes first; the static language
        // pointer is cleared after it.
        run.reset();
        AppLanguage::setInstance(nullptr);
    }

    bool start(const QLocale &device = QLocale(QStringLiteral("tr_TR")))
    {
        // Set before start(), so that the language does not depend on the machine running the
        // test.
        run->language()->setDeviceLocale([device] { return device; });
        if (!run->start())
            return false;
        harness.root = nullptr;
        harness.window.show();
        harness.window.requestActivate();
        return QTest::qWaitForWindowActive(&harness.window);
    }

    BootstrapState *bootstrap() const { return run->bootstrap(); }

    bool waitForFrame()
    {
        return QTest::qWaitFor(
            [this] { return bootstrap()->phase() == BootstrapState::Phase::Ready; }, 20000);
    }

    QTemporaryDir dir;
    std::unique_ptr<LegalAssets> assets;
    ViewHarness harness;
    MemorySecureStore *secureStore = nullptr;
    std::unique_ptr<VexaPlayerRun> run;
    int closeRequests = 0;
};

} // namespace vexa::test
