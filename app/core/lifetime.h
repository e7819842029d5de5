#pragma once

// The one lifetime rule for services that a coroutine uses across co_await:
// it never keeps a raw pointer or reference to one over a suspension. It
// holds a QPointer, taken before the first co_await, and reaches the object
// through alive() after every co_await; a service that went away meanwhile
// fails the call with the caller's own message instead of being touched.
// Services are therefore QObjects, and a coroutine member holds a QPointer
// to its own object in the same way.

#include "core/app_error.h"

#include <QPointer>

namespace vexa {

template <typename T> T &alive(const QPointer<T> &object, const QString &goneMessage)
{
    if (!object)
        throw AppError(goneMessage);
    return *object;
}

} // namespace vexa
