#pragma once

#include "core/app_error.h"

#include <functional>

namespace vexa {

// The end of an import that the viewer cancelled; carries no data.
class ImportCancelled : public CancelledError
{
public:
    ImportCancelled();
};

// The cancellation token of one running import, created by whoever starts
// the import and passed down to the download and the parser. Interface thread
// only.
class ImportCancellation
{
public:
    // Marks the import cancelled (once, for good) and runs the close hook, so
    // that a running download is aborted at once instead of at its next read.
    void cancel();
    // Throws ImportCancelled once cancel() has been called.
    void check() const;
    bool isCancelled() const { return m_cancelled; }

    // The download installs a hook for as long as it runs and removes it on
    // every way out; an empty function removes it.
    void setCloseHook(std::function<void()> hook) { m_closeHook = std::move(hook); }

private:
    bool m_cancelled = false;
    std::function<void()> m_closeHook;
};

} // namespace vexa
