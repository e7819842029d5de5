#pragma once

#include <QThreadPool>

#include <memory>

namespace vexa {

// Hands the pages the allocator keeps after large transient work back to
// the system. glibc keeps what its per-thread arenas freed resident until
// asked; elsewhere this does nothing. Takes milliseconds: never call it on
// the interface thread.
void releaseFreedMemory();

// Drops `garbage` on Qt's shared thread pool, then releases the freed
// memory: for values whose destruction alone would stall the caller.
template <typename Garbage> void dropInBackground(Garbage garbage)
{
    // Held through a shared pointer: the pool's task must be copyable.
    auto held = std::make_shared<Garbage>(std::move(garbage));
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable {
        held.reset();
        releaseFreedMemory();
    });
}

} // namespace vexa
