#pragma once

#include <QString>

#include <optional>

namespace vexa {

// Prepares the media engine for the run and proves that its library works.
// Answers the reason when it cannot start.
std::optional<QString> startMediaEngine();

} // namespace vexa
