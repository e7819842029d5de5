#pragma once

#include "core/app_error.h"

namespace vexa {

// Input that does not have the shape the program expects: a playlist, a
// guide, an address typed by the viewer. Screens show its message as it is;
// other failures (network, storage) get a general text of their own.
class FormatError : public AppError
{
public:
    using AppError::AppError;
};

} // namespace vexa
