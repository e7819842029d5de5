/*
 * Gives a test one object that wires a navigator, an application and a QML window together.
 * Construction publishes the navigator and the scripted file dialogs as global instances before
 * the stack loads, and destruction withdraws both. Opened pages and dialogs leave their tasks in a
 * shared list that lives as long as the fixture, so a test can go on interacting while they are
 * open.
 */
#pragma once

// A window with the frame's page stack and navigator over a real library:
// the source pages and dialogs open in it as they do in the program.

#include "library/media_library.h"
#include "models/content_id.h"
#include "shell/navigator.h"
#include "support/app_fixture.h"
#include "support/async_test.h"
#include "support/catalog_generator.h"
#include "support/scripted_source_dialogs.h"
#include "support/view_harness.h"

#include <QStandardPaths>
#include <QTest>

namespace vexa::test {

struct SourcesViewFixture
{
    Navigator navigator{ nullptr };
    AppFixture app;
    ViewHarness harness;
    ScriptedFileDialogs files;
    std::vector<QCoro::Task<QVariant>> running;

    explicit SourcesViewFixture(QSize size = QSize(1280, 720), AppFixture::Options options = {})
        : app(std::move(options))
        , harness(size)
    {
        Navigator::setInstance(&navigator);
        FileDialogs::setInstance(&files);
        harness.load(QStringLiteral("NavigatorStack"));
    }
    ~SourcesViewFixture()
    {
        FileDialogs::setInstance(nullptr);
        Navigator::setInstance(nullptr);
    }

    QVariant appValue() const { return QVariant::fromValue(app.app.get()); }

    QQuickItem *open(const QString &page, QVariantMap properties = {})
    {
        properties.insert(QStringLiteral("app"), appValue());
        running.push_back(navigator.push(QVariant(page), properties));
        return navigator.currentPage();
    }

    // Shows a dialog and answers a handle on its result.
    std::shared_ptr<std::optional<QVariant>> dialog(
        const QString &name, QVariantMap properties = {})
    {
        // Empty while the dialog is open; an invalid QVariant inside means that it closed without
        // a value.
        auto result = std::make_shared<std::optional<QVariant>>();
        // The lambda captures nothing: a coroutine keeps its parameters in its own frame, while
        // captures would go with the temporary closure at the end of this statement.
        auto task = [](Navigator *navigator, QString name, QVariantMap properties,
                        std::shared_ptr<std::optional<QVariant>> result) -> QCoro::Task<QVariant> {
            QVariant value = co_await navigator->showDialog(QVariant(name), properties);
            result->emplace(value);
            co_return value;
        }(&navigator, name, std::move(properties), result);
        running.push_back(std::move(task));
        return result;
    }

    LibrarySource addSource(
        const QString &name, const QString &uri, const QString &kind, int count, quint32 seed = 1)
    {
        LibrarySource source;
        source.id = contentId(uri);
        source.name = name;
        source.uri = uri;
        source.kind = kind;
        test::await(app.library->importItems(generateCatalog(count, seed), source));
        return source;
    }

    void type(const QString &text)
    {
        // Keys go to whatever has focus in the window. toLatin1() yields 0 for characters outside
        // Latin-1, so this suits plain text only.
        for (const QChar c : text)
            QTest::keyClick(&harness.window, c.toLatin1());
        QCoreApplication::processEvents();
    }
};

} // namespace vexa::test
