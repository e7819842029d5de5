/*
 * Runs one derivation on its own thread and delivers the verifier through a future.
 */
#include "parental/pin_derivation.h"

#include "parental/parental_controls.h"
#include "parental/parental_secrets.h"

#include <QPromise>

#include <memory>
#include <system_error>

using namespace Qt::StringLiterals;

namespace vexa {

PinDerivation::PinDerivation(QString secret, QString saltBase64, int iterations)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    m_result = promise->future();
    try {
        // The promise is shared with the thread, which therefore needs nothing from this object
        // while it works.
        m_thread = std::thread(
            [promise, secret = std::move(secret), salt = std::move(saltBase64), iterations] {
                QString verifier;
                // An exception leaving a thread function ends the process, so it becomes the empty
                // result.
                try {
                    verifier = parental::deriveVerifier(secret, salt, iterations);
                } catch (...) {
                    verifier.clear();
                }
                promise->addResult(verifier);
                promise->finish();
            });
    } catch (const std::system_error &) {
        throw ParentalStateError(u"Verifier derivation failed"_s);
    }
}

PinDerivation::~PinDerivation()
{
    // Destroying a joinable std::thread also ends the process; destruction during a derivation
    // waits for it.
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace vexa
