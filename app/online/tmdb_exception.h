#pragma once

#include "core/app_error.h"

namespace vexa {

// A metadata look-up that could not be made; the message is final
// ("Film bilgileri alınamadı: " and the cause).
class TmdbException : public AppError
{
public:
    using AppError::AppError;
};

} // namespace vexa
