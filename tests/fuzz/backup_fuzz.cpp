// The backup envelope reader on arbitrary bytes: it never crashes, and input
// it cannot open ends in an AppError, the one kind of failure a screen can
// show. Anything else thrown is a broken promise and aborts.
#include "backup/portable_backup.h"
#include "core/app_error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        // The corpus's one sealed file opens with this password.
        const vexa::Json opened
            = vexa::PortableBackup::open(file, QStringLiteral("yedek parolası"));
        if (!opened.is_object())
            std::abort();
    } catch (const vexa::AppError &error) {
        if (error.message().isEmpty())
            std::abort();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "not an AppError: %s\n", error.what());
        std::abort();
    } catch (...) {
        std::abort();
    }
    return 0;
}
