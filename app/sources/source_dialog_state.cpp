/*
 * Copies the dialog's fields into a record, trimming the copies so the fields keep their typed
 * spaces.
 */
#include "sources/source_dialog_state.h"

namespace vexa {

AddSourceRecord SourceDialogState::record() const
{
    return AddSourceRecord{
        .epgUrl = m_epgUrl.trimmed(),
        .live = m_live,
        .name = m_name.trimmed(),
        .playlist = m_playlist,
        .url = m_url.trimmed(),
    };
}

} // namespace vexa
