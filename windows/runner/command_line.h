#pragma once

#include <string>
#include <vector>

namespace vexa::host {

// Opens a console for diagnostics and points the standard streams, and the
// engine's, at it.
void OpenDebugConsole();

// The command-line arguments after the program name, as UTF-8, in order.
std::vector<std::string> ReadArgumentsUtf8();
// The same for a given command line; an argument that is not valid UTF-16
// becomes an empty string in its place.
std::vector<std::string> ArgumentsUtf8FromCommandLine(const wchar_t *commandLine);

// UTF-16 to UTF-8; null, invalid UTF-16 or a failed conversion give "".
// At most 32,767 characters are read.
std::string ToUtf8(const wchar_t *text);

} // namespace vexa::host
