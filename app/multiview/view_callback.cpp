/*
 * Calls a JavaScript handler and turns its outcome into something a coroutine can await. A plain
 * result ends the call at once, while a promise-like one gets the completion object's resolve and
 * reject, and the first of these to run decides the outcome.
 */
#include "multiview/view_callback.h"

#include <QCoroSignal>
#include <QJSEngine>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace vexa {

void ViewHandlerCompletion::resolve(const QJSValue &)
{
    if (std::exchange(m_settled, true))
        return;
    Q_EMIT finished();
}

void ViewHandlerCompletion::reject(const QJSValue &error)
{
    if (std::exchange(m_settled, true))
        return;
    m_error = error.isError() ? error.property(u"message"_s).toString() : error.toString();
    // callViewHandler() recognises a rejection by its non-empty text, so an empty one needs a
    // fallback or it would pass as success.
    if (m_error.isEmpty())
        m_error = u"İşlem tamamlanamadı."_s;
    Q_EMIT finished();
}

QCoro::Task<> callViewHandler(QObject *owner, QJSValue handler, QJSValueList arguments)
{
    if (!handler.isCallable())
        co_return;
    QJSEngine *engine = qjsEngine(owner);
    const QJSValue result = handler.call(arguments);
    if (result.isError())
        throw AppError(result.property(u"message"_s).toString());
    const QJSValue then = result.isObject() ? result.property(u"then"_s) : QJSValue();
    if (!engine || !then.isCallable())
        co_return;
    QPointer<ViewHandlerCompletion> completion = new ViewHandlerCompletion();
    const QJSValue wrapper = engine->newQObject(completion.data());
    const QJSValue answer = then.callWithInstance(
        result, { wrapper.property(u"resolve"_s), wrapper.property(u"reject"_s) });
    if (answer.isError())
        completion->reject(answer);
    // then() may settle the completion before returning; waiting for finished() after that would
    // never end.
    if (completion && !completion->settled())
        co_await qCoro(completion.data(), &ViewHandlerCompletion::finished);
    // The engine owns the wrapper and collects it; nobody waits any more.
    if (completion && !completion->error().isEmpty())
        throw AppError(completion->error());
}

} // namespace vexa
