// The built program as a whole: its exit codes, the arguments it hands to the
// engine, and the resources it carries.

#include "check.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace vexa::host::test;

namespace {

// Folder of the running test program, without a trailing separator. The host is expected beside
// it.
std::wstring programFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

std::wstring hostProgram()
{
    return programFolder() + L"\\vexa_player.exe";
}

// Runs the host with the given arguments and environment additions; its exit
// code, or -1 when it did not end within the limit.
int runHost(const std::wstring &arguments,
    const std::vector<std::pair<const wchar_t *, std::wstring>> &environment)
{
    // Set in this process because the child inherits its environment, and removed as soon as the
    // child has its copy, so one test's switches do not reach the next. Removal does not restore a
    // value that was set beforehand.
    for (const auto &[name, value] : environment)
        ::SetEnvironmentVariableW(name, value.c_str());
    // CreateProcessW may write to the command line, so it needs a modifiable string. The program
    // path is quoted in case its folder contains spaces.
    std::wstring commandLine = L"\"" + hostProgram() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0,
        nullptr, programFolder().c_str(), &startup, &process);
    for (const auto &[name, value] : environment)
        ::SetEnvironmentVariableW(name, nullptr);
    // A start failure gives -2, apart from the -1 of a timeout.
    if (!started)
        return -2;
    // Stays -1 when the 60 seconds run out; the 99 passed to TerminateProcess is not returned.
    int exitCode = -1;
    if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        exitCode = static_cast<int>(code);
    } else {
        ::TerminateProcess(process.hProcess, 99);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return exitCode;
}

std::string hex(const std::string &bytes)
{
    std::string out;
    char digits[3];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof(digits), "%02x", c);
        out += digits;
    }
    return out;
}

void engineFailureExitsWithOne()
{
    CHECK_EQ(runHost(L"", { { L"VEXA_STANDIN_FAIL_CREATION", L"1" } }), 1);
}

void closedWindowExitsWithZeroAndArgumentsReachTheEngine()
{
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // A report left by an earlier run is deleted first; otherwise it could pass for the output of
    // a host that wrote none.
    const std::wstring report = std::wstring(temp) + L"vexa_host_arguments.txt";
    ::DeleteFileW(report.c_str());

    // "x y", a lone low surrogate, "ğ".
    const std::wstring arguments = L"\"x y\" \xDC00 \x011F";
    CHECK_EQ(
        runHost(arguments,
            { { L"VEXA_STANDIN_CLOSE_AFTER_FRAME", L"1" }, { L"VEXA_STANDIN_REPORT", report } }),
        0);

    std::ifstream file(report.c_str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    // One line per argument, so the quoted "x y" has to arrive as one. The indexing below relies
    // on this count.
    REQUIRE(lines.size() == 3);
    CHECK_EQ(lines[0], hex("x y"));
    CHECK_EQ(lines[1], std::string());
    // The two bytes are the UTF-8 form of "ğ" (U+011F), reported as c49f.
    CHECK_EQ(lines[2], hex("\xC4\x9F"));
    // Closed before deletion, because Windows does not delete a file that is still open without
    // delete sharing.
    file.close();
    ::DeleteFileW(report.c_str());
}

// Looks only in the 040904b0 string table. The value points into info, so it is copied out; a
// missing string comes back as a marker that shows up in the failed check's message.
std::wstring versionString(const std::vector<char> &info, const wchar_t *name)
{
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    void *value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(info.data(), path.c_str(), &value, &length) || !value)
        return L"<missing>";
    return std::wstring(static_cast<const wchar_t *>(value));
}

// Cuts each character to one byte, which is right only for ASCII text such as the strings expected
// here.
std::string narrow(const std::wstring &text)
{
    return std::string(text.begin(), text.end());
}

void versionResourceCarriesTheProductStrings()
{
    const std::wstring program = hostProgram();
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &handle);
    REQUIRE(size > 0);
    std::vector<char> info(size);
    REQUIRE(::GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
    CHECK_EQ(narrow(versionString(info, L"ProductName")), std::string("VA ZIDA RODAVU"));
    CHECK_EQ(narrow(versionString(info, L"FileDescription")), std::string("VA ZIDA RODAVU"));
    CHECK_EQ(narrow(versionString(info, L"FileVersion")), std::string("1.26.91+4162"));
    CHECK_EQ(narrow(versionString(info, L"ProductVersion")), std::string("1.26.91+4162"));
    CHECK_EQ(narrow(versionString(info, L"InternalName")), std::string("vexa_player"));
    CHECK_EQ(narrow(versionString(info, L"OriginalFilename")), std::string("vexa_player.exe"));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    REQUIRE(
        ::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed);
    // The numeric version packs four 16-bit parts into two words: 1.26 is 65536 + 26 = 65562, and
    // 91.4162 is 5963776 + 4162 = 5967938. It is stored apart from the version strings, so both
    // are checked.
    CHECK_EQ(static_cast<unsigned long>(fixed->dwFileVersionMS), (1ul << 16) | 26ul);
    CHECK_EQ(static_cast<unsigned long>(fixed->dwFileVersionLS), (91ul << 16) | 4162ul);
}

#pragma pack(push, 2)
// Layout of one entry in the icon group resource, 14 bytes. Without the two-byte packing the DWORD
// would pad it to 16, and every entry after the first would be read from the wrong place.
struct IconGroupEntry
{
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    WORD id;
};
struct IconGroupHeader
{
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

void iconAndManifestAreEmbedded()
{
    // Loaded as a data file: the resources can be read, but none of the host's code runs.
    HMODULE program = ::LoadLibraryExW(hostProgram().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    REQUIRE(program);

    // 101 is IDI_APP_ICON in resource.h, so the two have to change together.
    HRSRC group
        = ::FindResourceW(program, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    REQUIRE(group);
    const auto *bytes = static_cast<const BYTE *>(::LockResource(::LoadResource(program, group)));
    REQUIRE(bytes);
    IconGroupHeader header;
    std::memcpy(&header, bytes, sizeof(header));
    REQUIRE(header.count == 7);
    const int sizes[] = { 16, 24, 32, 48, 64, 128, 256 };
    for (int i = 0; i < 7; ++i) {
        IconGroupEntry entry;
        // Entries follow the 6-byte header directly, so entry 2 starts at 6 + 2 * 14 = 34. Copying
        // them out avoids reading through misaligned pointers.
        std::memcpy(&entry, bytes + sizeof(header) + i * sizeof(entry), sizeof(entry));
        // A width of 256 does not fit in a BYTE and is stored as 0. The order of the sizes in the
        // group is checked too.
        CHECK_EQ(entry.width == 0 ? 256 : static_cast<int>(entry.width), sizes[i]);
        CHECK_EQ(static_cast<int>(entry.bitCount), 32);
    }

    HRSRC manifest
        = ::FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    REQUIRE(manifest);
    const auto *text = static_cast<const char *>(::LockResource(::LoadResource(program, manifest)));
    // The resource has no terminating null to rely on, so its length comes from SizeofResource.
    const std::string content(text, ::SizeofResource(program, manifest));
    CHECK(content.find("level=\"asInvoker\" uiAccess=\"false\"") != std::string::npos);
    CHECK(content.find(">PerMonitorV2<") != std::string::npos);
    CHECK(content.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
    ::FreeLibrary(program);
}

} // namespace

// The runner's result is the exit code: 0 when all tests pass, otherwise 1.
int main()
{
    return runTests({
        { "engineFailureExitsWithOne", engineFailureExitsWithOne },
        { "closedWindowExitsWithZeroAndArgumentsReachTheEngine",
            closedWindowExitsWithZeroAndArgumentsReachTheEngine },
        { "versionResourceCarriesTheProductStrings", versionResourceCarriesTheProductStrings },
        { "iconAndManifestAreEmbedded", iconAndManifestAreEmbedded },
    });
}
