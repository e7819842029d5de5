/*
 * Turns the process's UTF-16 command line into UTF-8 arguments and, separately, gives the program
 * a console for its output. Both argument readers end in ToUtf8, which answers any failure with an
 * empty string, so a bad argument keeps its position in the list.
 */
#include "command_line.h"

#include "vexa_engine.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>

namespace vexa::host {

namespace {

// A longer text is cut here, which also keeps the length within the int that the conversion takes.
constexpr std::size_t kMaxArgumentLength = 32767;

} // namespace

void OpenDebugConsole()
{
    if (!::AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    VexaResyncOutputStreams();
}

std::vector<std::string> ArgumentsUtf8FromCommandLine(const wchar_t *commandLine)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **argv = ::CommandLineToArgvW(commandLine, &count);
    if (!argv)
        return arguments;
    // Starts at 1 because the first entry is the program name.
    for (int i = 1; i < count; ++i)
        arguments.push_back(ToUtf8(argv[i]));
    ::LocalFree(argv);
    return arguments;
}

std::vector<std::string> ReadArgumentsUtf8()
{
    return ArgumentsUtf8FromCommandLine(::GetCommandLineW());
}

std::string ToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    const int length = static_cast<int>(wcsnlen(text, kMaxArgumentLength));
    // The first call only measures: "dünya" has 5 UTF-16 units but needs 6 bytes. As the length is
    // passed explicitly, no terminator is counted.
    const int size = ::WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (size == 0)
        return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    if (::WideCharToMultiByte(
            CP_UTF8, WC_ERR_INVALID_CHARS, text, length, utf8.data(), size, nullptr, nullptr)
        == 0)
        return {};
    return utf8;
}

} // namespace vexa::host
