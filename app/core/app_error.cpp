/*
 * Encodes the message once at construction, so what() needs no conversion.
 */
#include "core/app_error.h"

namespace vexa {

AppError::AppError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

} // namespace vexa
