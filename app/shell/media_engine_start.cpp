#include "shell/media_engine_start.h"

#include <mpv/client.h>

#include <clocale>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

std::optional<QString> startMediaEngine()
{
    // The engine parses numbers with the C library and refuses to start
    // under a locale whose decimal separator is not a point.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = mpv_create();
    if (!handle)
        return u"Medya motoru oluşturulamadı."_s;
    mpv_set_option_string(handle, "vo", "null");
    mpv_set_option_string(handle, "ao", "null");
    const int status = mpv_initialize(handle);
    mpv_terminate_destroy(handle);
    if (status < 0)
        return u"Medya motoru başlatılamadı: "_s + QString::fromUtf8(mpv_error_string(status));
    return std::nullopt;
}

} // namespace vexa
