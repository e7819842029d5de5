#pragma once

namespace vexa {

struct ApplicationHost;

// Builds the interface into the host's window and starts the application.
// Runs once on the interface thread; false when the application cannot start.
bool startApplication(const ApplicationHost &host);

} // namespace vexa
