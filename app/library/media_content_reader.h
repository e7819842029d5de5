#pragma once

#include "models/media_record.h"

#include <QByteArrayView>

#include <optional>

namespace vexa {

// Reads stored item records straight from their JSON text without building a
// document in between: the same answer as MediaContent::fromJson over
// json::parse for every input, several times faster, which is what a
// catalogue of a few hundred thousand rows needs. The items one reader makes
// share blocks of memory.
class MediaContentReader
{
public:
    // Throws RecordFormatError exactly where MediaContent::fromJson would. A
    // given sourceId replaces the record's.
    MediaContent read(QByteArrayView text, const std::optional<QString> &sourceId = std::nullopt);

private:
    MediaRecordBuilder m_builder;
    MediaRecordBlocks m_blocks;
};

} // namespace vexa
