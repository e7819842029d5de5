#pragma once

#include <QThreadPool>

#include <memory>

namespace vexa {

// Drops `garbage` on Qt's shared thread pool: for values whose destruction
// alone would stall the caller.
template <typename Garbage> void dropInBackground(Garbage garbage)
{
    // Held through a shared pointer: the pool's task must be copyable.
    auto held = std::make_shared<Garbage>(std::move(garbage));
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

} // namespace vexa
