#pragma once

#include <QString>

namespace vexa {

// The id of an item or a source: lower-case hex SHA-256 of the UTF-8 bytes of
// the address exactly as given (no trimming, no parsing, no case folding).
QString contentId(const QString &address);

} // namespace vexa
