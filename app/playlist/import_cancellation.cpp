#include "playlist/import_cancellation.h"

using namespace Qt::StringLiterals;

namespace vexa {

ImportCancelled::ImportCancelled()
    : CancelledError(u"İptal edildi. Önceki liste korundu."_s)
{
}

void ImportCancellation::cancel()
{
    m_cancelled = true;
    // The hook may remove itself while it runs.
    if (std::function<void()> hook = m_closeHook)
        hook();
}

void ImportCancellation::check() const
{
    if (m_cancelled)
        throw ImportCancelled();
}

} // namespace vexa
