#pragma once

#include "core/http_request.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace vexa {

enum class SourceHealth { reachable, invalid, dnsFailed, connectionFailed, missingFile };

// What is wrong with a playback address, in a sentence for the viewer. The
// message never names the address, a user name or a password.
struct SourceDiagnosis
{
    SourceHealth health = SourceHealth::reachable;
    QString message;
    // Set only for 401, 403, 404, 407 and 410.
    std::optional<int> statusCode;

    // The server refused this address for good; retrying is pointless.
    bool accessRejected() const { return statusCode.has_value(); }
};

enum class HostLookupResult { resolved, failed, timedOut };

struct SourceDiagnosisOptions
{
    std::chrono::milliseconds resolveLimit{ 5000 };
    // Connect 7 s, request sent 7 s, response head 8 s.
    HttpTimeLimits limits{ std::chrono::seconds(7), std::chrono::seconds(7),
        std::chrono::seconds(8), std::chrono::seconds(3) };
    // How long a body is drained before it is given up: after the ranged
    // request, and after each of the retries that follow a 405.
    std::chrono::milliseconds drainLimit{ 3000 };
    std::chrono::milliseconds retryDrainLimit{ 2000 };
    // Resolves a host name within the limit; the platform's resolver when
    // empty.
    std::function<QCoro::Task<HostLookupResult>(QString host, std::chrono::milliseconds limit)>
        resolver;
};

// Checks one playback address as stored: a network address gets a name
// look-up and one small ranged GET (two more requests after a 405); a local
// path (also a Windows drive path or a file: address) is checked for an
// existing file. Unclassified failures (a failed TLS handshake, a malformed
// response) are raised as AppErrors. Nothing is stored.
QCoro::Task<SourceDiagnosis> diagnoseSource(QString address, SourceDiagnosisOptions options = {});

} // namespace vexa
