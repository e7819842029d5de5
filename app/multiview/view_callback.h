#pragma once

#include "core/app_error.h"

#include <QCoroTask>
#include <QJSValue>
#include <QObject>

namespace vexa {

// A callback a view handed in (a JavaScript function, may be null) that
// answers a promise-like value (Navigator.open's task, a Promise) or
// nothing. Awaiting it completes when that value settles; a rejection or a
// thrown error becomes an AppError with the error's text. owner must belong
// to the QML engine that made the function.
QCoro::Task<> callViewHandler(QObject *owner, QJSValue handler, QJSValueList arguments);

// Settles the await of one handler's result; the engine calls resolve or
// reject through its then().
class ViewHandlerCompletion : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void resolve(const QJSValue &value = {});
    Q_INVOKABLE void reject(const QJSValue &error = {});

    bool settled() const { return m_settled; }
    const QString &error() const { return m_error; }

Q_SIGNALS:
    void finished();

private:
    bool m_settled = false;
    QString m_error;
};

} // namespace vexa
