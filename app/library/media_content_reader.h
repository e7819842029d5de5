#pragma once

#include "models/media_content.h"

#include <QByteArrayView>
#include <QSet>

namespace vexa {

// Reads stored item records straight from their JSON text without building a
// document in between: the same rules as MediaContent::fromJson, several
// times faster, which is what a catalogue of a few hundred thousand rows
// needs. Group texts repeat across a catalogue, so the items one reader makes
// share them.
class MediaContentReader
{
public:
    // Throws RecordFormatError exactly where MediaContent::fromJson would.
    MediaContent read(QByteArrayView text);

private:
    QSet<QString> m_groups;
};

} // namespace vexa
