#pragma once

#include <QFuture>
#include <QString>

#include <thread>

namespace vexa {

// One PIN or recovery-code verifier derivation on a thread of its own, so
// the interface thread never runs the hundreds of thousands of rounds.
//
// The thread is joined when this object is destroyed. By the time the result
// has arrived the thread has nothing left to do but end, so that join is
// immediate; joining (rather than handing the work to a pool of detached
// threads) also guarantees that OpenSSL's per-thread state is released
// before the caller moves on, and never races the end of the process.
class PinDerivation
{
public:
    PinDerivation(QString secret, QString saltBase64, int iterations);
    ~PinDerivation();
    PinDerivation(const PinDerivation &) = delete;
    PinDerivation &operator=(const PinDerivation &) = delete;

    // The base64 verifier; empty when the derivation failed.
    QFuture<QString> result() const { return m_result; }

private:
    QFuture<QString> m_result;
    std::thread m_thread;
};

} // namespace vexa
